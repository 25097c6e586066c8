// Fuzzes the wide character set upload on arbitrary file contents: a start either fails with a
// documented error value or gives the 128 sectors 80 to FF.
#include <cstdlib>

#include "K72Platform/last_error.h"
#include "K72TB.h"
#include "upload_fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static k72::fuzz::ScratchFile file;
  const char *name = file.Write(data, size);
  k72::platform::SetLastError(0);
  K72UploadSession *session = K72Tb_UwcStartWideCharsetUpload(3000, name);
  if (session == nullptr) {
    const uint32_t error = k72::platform::LastError();
    if (error != 11 && error != 12 && error != 8) std::abort();
    return 0;
  }
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  int blocks = 0;
  for (int32_t first = 1; K72Tb_UwcGetWideCharsetData(session, first, &piece, &length); first = 0) {
    if (length != 4229 || piece[4] != 0x80 + blocks) std::abort();
    ++blocks;
  }
  if (blocks != 128) std::abort();
  K72Tb_UwcEndWideCharsetUpload(session);
  return 0;
}
