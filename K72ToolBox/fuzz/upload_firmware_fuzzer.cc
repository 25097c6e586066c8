// Fuzzes the firmware upload on arbitrary file contents: start for every version code class,
// then the whole block stream, which must stay well-formed.
#include <cstdlib>

#include "K72TB.h"
#include "upload_fuzz_file.h"

namespace {

// Every block is one sector (with the region check after the protected region) or the end.
void CheckStream(K72UploadSession *session) {
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  size_t blocks = 0;
  for (int32_t first = 1; K72Tb_UfGetFirmwareData(session, first, &piece, &length); first = 0) {
    if (piece == nullptr || length < 4 || length > 4244 || piece[0] != 0x1B || piece[1] != 0xCD)
      std::abort();
    if (++blocks > 5000) std::abort();  // images end below 17 MB: at most 4200 sectors
  }
  if (piece != nullptr || length != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static k72::fuzz::ScratchFile file;
  const char *name = file.Write(data, size);
  for (const uint16_t code : {1300, 2999, 3000}) {
    K72UploadSession *session = K72Tb_UfStartFirmwareUpload(code, name);
    if (session == nullptr) return 0;  // the file is refused whatever the code
    CheckStream(session);
    K72Tb_UfEndFirmwareUpload(session);
  }
  return 0;
}
