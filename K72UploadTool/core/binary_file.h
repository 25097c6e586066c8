// Saving an upload's block stream to a binary upload file (.K72BIN): exactly the bytes the
// upload would send, written beside the target and moved into place only when complete, so a
// failure never leaves a half-written file and never loses an older one.
//
//   UploadSource source{UploadKind::kCharset, 3000, "/data/latin.12X24.K72CS", 1, 1};
//   SaveResult result = SaveUploadToBinary(source, "/data/latin.K72BIN");
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace k72::uploadtool {

enum class UploadKind { kFirmware, kCharset, kWideCharset };

struct UploadSource {
  UploadKind kind;
  uint16_t firmwareVersion;
  std::string path;
  int32_t slot = 0;  // character sets: 0 primary, 1 secondary
  int32_t font = 0;  // character sets: 0 08X16, 1 12X24
};

struct SaveResult {
  enum class Status { kSaved, kNoSession, kCannotWrite } status;
  size_t bytes = 0;
  size_t blocks = 0;
  std::string reason;  // for kCannotWrite: what the file system said
};

SaveResult SaveUploadToBinary(const UploadSource &source, const std::string &output);

// name with ".K72BIN" added when its file name has no extension.
std::string WithBinaryExtension(const std::string &name);

}  // namespace k72::uploadtool
