// Binary uploads: a file that already holds a block stream (saved from a firmware or character
// set upload) is handed out whole, unchanged.
#include "upload_session.h"

namespace k72::toolbox {
namespace {

class BinarySession : public K72UploadSession {
 public:
  static constexpr Kind kKind = Kind::kBinary;
  explicit BinarySession(std::vector<uint8_t> bytes)
      : K72UploadSession(kKind), data(std::move(bytes)) {
    size = data.size();
    data.push_back(0);  // a zero byte after the data, not counted
  }
  std::vector<uint8_t> data;
  size_t size = 0;
};

}  // namespace
}  // namespace k72::toolbox

using k72::toolbox::BinarySession;

extern "C" K72UploadSession *K72Tb_UbStartBinaryUpload(const char *fileName) {
  try {
    std::vector<uint8_t> bytes;
    if (k72::toolbox::ReadWholeFile(fileName, bytes) != k72::toolbox::FileReadStatus::kOk)
      return nullptr;
    return new BinarySession(std::move(bytes));
  } catch (...) {
    return nullptr;  // out of memory
  }
}

extern "C" int32_t K72Tb_UbGetBinaryData(K72UploadSession *session, uint8_t **data,
                                         uint32_t *length) {
  k72::toolbox::ClearOutputs(data, length);
  auto *binary = k72::toolbox::SessionOf<BinarySession>(session);
  if (binary == nullptr) return 0;
  k72::toolbox::SetOutputs(data, length, binary->data.data(), binary->size);
  return 1;
}

extern "C" void K72Tb_UbEndBinaryUpload(K72UploadSession *session) {
  delete session;
}
