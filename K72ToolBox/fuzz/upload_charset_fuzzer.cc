// Fuzzes the character set upload on arbitrary file contents, for both glyph sizes: a start
// either fails with a documented error value or gives 1 or 4 complete sectors.
#include <cstdlib>

#include "K72Platform/last_error.h"
#include "K72TB.h"
#include "upload_fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static k72::fuzz::ScratchFile file;
  const char *name = file.Write(data, size);
  for (const int32_t large : {0, 1}) {
    k72::platform::SetLastError(0);
    K72UploadSession *session = K72Tb_UcStartCharsetUpload(3000, name, 1, large);
    if (session == nullptr) {
      const uint32_t error = k72::platform::LastError();
      if (error != 11 && error != 12 && error != 8) std::abort();
      continue;
    }
    uint8_t *piece = nullptr;
    uint16_t length = 0;
    int blocks = 0;
    for (int32_t first = 1; K72Tb_UcGetCharsetData(session, first, &piece, &length); first = 0) {
      if (length != 4229 || piece[4] != 30 + large + blocks) std::abort();
      ++blocks;
    }
    if (blocks != (large ? 4 : 1)) std::abort();
    K72Tb_UcEndCharsetUpload(session);
  }
  return 0;
}
