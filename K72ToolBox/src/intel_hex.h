// Reader of firmware files in Intel HEX form: validates the text and builds the firmware image.
//
// Lines end with CR LF. Every CR LF-terminated line must be empty or a colon followed by hex
// digits (either case), otherwise the file is refused. Data records (type 00) whose line length is
// exactly 2 x count + 11 put their bytes at base + address, the data running on linearly across
// 64 KiB boundaries; records may carry up to 255 bytes. The base is set by an extended linear
// address record (type 04: the low byte of its value times 65536) or by an extended segment
// address record (type 02: its value times 16). Other records are ignored; checksums are not
// verified. The image starts at address 0, ends one past the highest byte written and holds FF
// where no record writes.
//
//   k72::toolbox::IntelHexImage image = k72::toolbox::ReadIntelHex(text);
//   if (image.error == k72::toolbox::IntelHexImage::Error::kNone) Flash(image.bytes);
//
// Allocation failures throw std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace k72::toolbox {

struct IntelHexImage {
  enum class Error {
    kNone,
    kNotARecord,  // a CR LF-terminated line is neither empty nor a record; see line
    kNoData,      // no byte of the image differs from FF (or there is no data at all)
  };
  Error error = Error::kNone;
  size_t line = 0;             // 1-based number of the first line that is not a record
  std::vector<uint8_t> bytes;  // the image, empty unless error is kNone
};

IntelHexImage ReadIntelHex(std::string_view text);

}  // namespace k72::toolbox
