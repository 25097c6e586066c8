// Writes an upload session's blocks to a binary upload file.
#include "binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "K72TB.h"

namespace k72::uploadtool {
namespace {

using GetBlock = int32_t (*)(K72UploadSession *, int32_t, uint8_t **, uint16_t *);
using EndSession = void (*)(K72UploadSession *);

// Loops until every byte is written and retries writes interrupted by EINTR. Any other short
// failure or zero return gives false, with errno left for the caller.
bool WriteAll(int fd, const uint8_t *data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string WithBinaryExtension(const std::string &name) {
  return std::filesystem::path(name).extension().empty() ? name + ".K72BIN" : name;
}

SaveResult SaveUploadToBinary(const UploadSource &source, const std::string &output) {
  K72UploadSession *session = nullptr;
  GetBlock get = nullptr;
  EndSession end = nullptr;
  // Each kind supplies its own start, get and end functions. A null session means nothing was
  // started, so there is nothing to end.
  switch (source.kind) {
    case UploadKind::kFirmware:
      session = K72Tb_UfStartFirmwareUpload(source.firmwareVersion, source.path.c_str());
      get = K72Tb_UfGetFirmwareData;
      end = K72Tb_UfEndFirmwareUpload;
      break;
    case UploadKind::kCharset:
      session = K72Tb_UcStartCharsetUpload(source.firmwareVersion, source.path.c_str(), source.slot,
                                           source.font);
      get = K72Tb_UcGetCharsetData;
      end = K72Tb_UcEndCharsetUpload;
      break;
    case UploadKind::kWideCharset:
      session = K72Tb_UwcStartWideCharsetUpload(source.firmwareVersion, source.path.c_str());
      get = K72Tb_UwcGetWideCharsetData;
      end = K72Tb_UwcEndWideCharsetUpload;
      break;
  }
  if (session == nullptr) return {SaveResult::Status::kNoSession, 0, 0, {}};

  SaveResult result{SaveResult::Status::kSaved, 0, 0, {}};
  // mkstemp replaces the six X characters with a unique suffix. This keeps the temporary file
  // beside the target, so the final rename stays on one file system and an older output survives
  // any failure.
  std::string temporary = output + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    // The session is ended even when no file could be created.
    end(session);
    return {SaveResult::Status::kCannotWrite, 0, 0, std::strerror(errno)};
  }
  bool ok = true;
  uint8_t *block = nullptr;
  uint16_t length = 0;
  // get is told first = 1 on its first call and 0 after that. The loop stops when get returns 0 or
  // a write fails.
  for (int32_t first = 1; ok && get(session, first, &block, &length); first = 0) {
    ok = WriteAll(fd, block, length);
    result.bytes += length;
    ++result.blocks;
  }
  end(session);
  int error = ok ? 0 : errno;
  // Each later step runs only while everything before it succeeded, and error keeps the first
  // failure. Mode 0644 replaces the 0600 that mkstemp creates.
  if (ok && ::fchmod(fd, 0644) != 0) error = errno, ok = false;
  // The descriptor is always closed, but a close error only counts if nothing failed before it.
  if (::close(fd) != 0 && ok) error = errno, ok = false;
  if (ok && std::rename(temporary.c_str(), output.c_str()) != 0) error = errno, ok = false;
  // On failure the temporary file is removed and the block and byte counts are reported as 0.
  if (!ok) {
    ::unlink(temporary.c_str());
    return {SaveResult::Status::kCannotWrite, 0, 0, std::strerror(error)};
  }
  return result;
}

}  // namespace k72::uploadtool
