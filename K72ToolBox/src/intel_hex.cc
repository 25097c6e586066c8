// Intel HEX reading in two steps: the CR LF-terminated part of the text is checked line by line,
// then every line up to the last carriage return is interpreted.
#include "intel_hex.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace k72::toolbox {
namespace {

constexpr std::array<int8_t, 256> MakeHexTable() {
  std::array<int8_t, 256> table{};
  for (auto &value : table) value = -1;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<int8_t>(c - 'a' + 10);
  return table;
}
constexpr std::array<int8_t, 256> kHex = MakeHexTable();

inline bool IsHex(char c) {
  return kHex[static_cast<uint8_t>(c)] >= 0;
}

// Two hex digits at text[at]; the caller has checked that they are digits.
inline uint8_t ByteAt(std::string_view text, size_t at) {
  return static_cast<uint8_t>(kHex[static_cast<uint8_t>(text[at])] << 4 |
                              kHex[static_cast<uint8_t>(text[at + 1])]);
}

bool IsRecordText(std::string_view line) {
  if (line.size() < 2 || line[0] != ':') return false;
  for (size_t i = 1; i < line.size(); ++i)
    if (!IsHex(line[i])) return false;
  return true;
}

// Checks every line that a CR LF ends; text after the last CR LF is not looked at. Returns 0 when
// all are empty or records, else the 1-based number of the first offending line.
size_t FirstBadLine(std::string_view text) {
  size_t line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const void *found = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (found == nullptr) break;
    const size_t lf = static_cast<size_t>(static_cast<const char *>(found) - text.data());
    if (lf == pos || text[lf - 1] != '\r') {
      // A line feed without a carriage return belongs to a longer line; that line is bad when a
      // CR LF ends it later, and is not looked at when none does.
      const size_t crlf = text.find("\r\n", lf);
      if (crlf == std::string_view::npos) break;
      return line + 1;
    }
    ++line;
    const std::string_view piece = text.substr(pos, lf - 1 - pos);
    if (!piece.empty() && !IsRecordText(piece)) return line;
    pos = lf + 1;
  }
  return 0;
}

struct DataRecord {
  size_t text_offset;  // of the first data digit
  uint32_t count;
  uint32_t address;  // absolute
};

class Interpreter {
 public:
  // One line, without its carriage return. Lines that are not well-formed records can only come
  // after the last CR LF, where nothing was checked; they are skipped.
  void Line(std::string_view text, size_t offset, size_t length) {
    const std::string_view line = text.substr(offset, length);
    if (line.size() < 9 || !IsRecordText(line)) return;
    const uint32_t count = ByteAt(line, 1);
    const uint32_t address = static_cast<uint32_t>(ByteAt(line, 3)) << 8 | ByteAt(line, 5);
    switch (ByteAt(line, 7)) {
      case 0x00:
        if (line.size() != 2 * count + 11) return;
        records_.push_back({offset + 9, count, base_ + address});
        size_ = std::max<size_t>(size_, size_t{base_} + address + count);
        break;
      case 0x02:  // extended segment address: value x 16
        if (line.size() < 13) return;
        base_ = (static_cast<uint32_t>(ByteAt(line, 9)) << 8 | ByteAt(line, 11)) << 4;
        break;
      case 0x04:  // extended linear address: only the low byte of the value counts
        if (line.size() < 13) return;
        base_ = static_cast<uint32_t>(ByteAt(line, 11)) << 16;
        break;
      default:
        break;
    }
  }

  size_t size() const { return size_; }
  const std::vector<DataRecord> &records() const { return records_; }

 private:
  uint32_t base_ = 0;
  size_t size_ = 0;
  std::vector<DataRecord> records_;
};

}  // namespace

IntelHexImage ReadIntelHex(std::string_view text) {
  IntelHexImage result;
  if (const size_t bad = FirstBadLine(text); bad != 0) {
    result.error = IntelHexImage::Error::kNotARecord;
    result.line = bad;
    return result;
  }

  // Lines end at each carriage return, and the character after it (the line feed) is skipped;
  // text after the last carriage return is not read.
  Interpreter interpreter;
  size_t pos = 0;
  while (pos < text.size()) {
    const void *found = std::memchr(text.data() + pos, '\r', text.size() - pos);
    if (found == nullptr) break;
    const size_t cr = static_cast<size_t>(static_cast<const char *>(found) - text.data());
    interpreter.Line(text, pos, cr - pos);
    pos = cr + 2;
  }

  std::vector<uint8_t> image(interpreter.size(), 0xFF);
  for (const DataRecord &record : interpreter.records()) {
    uint8_t *out = image.data() + record.address;
    for (uint32_t i = 0; i < record.count; ++i) out[i] = ByteAt(text, record.text_offset + 2 * i);
  }
  const bool has_data =
      std::any_of(image.begin(), image.end(), [](uint8_t byte) { return byte != 0xFF; });
  if (!has_data) {
    result.error = IntelHexImage::Error::kNoData;
    return result;
  }
  result.bytes = std::move(image);
  return result;
}

}  // namespace k72::toolbox
