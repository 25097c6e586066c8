// Mixed 8-bit texts for the screen.
#include "screen_text.h"

#include <cstdint>

namespace k72::uploadtool {
namespace {

// Windows-1252 bytes 80 to 9F (0 where the code page has no character).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The length of a valid UTF-8 sequence at text[at], or 0.
size_t Utf8Length(const std::string &text, size_t at) {
  const auto byte = static_cast<uint8_t>(text[at]);
  size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                  : byte >= 0xE0 && byte <= 0xEF ? 3
                  : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<uint8_t>(text[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

QString ScreenText(const std::string &bytes) {
  QString out;
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    if (byte < 0x80) {
      out += QChar(byte);
      ++at;
    } else if (const size_t length = Utf8Length(bytes, at)) {
      out += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
      at += length;
    } else {
      const char16_t mapped = byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t{byte};
      out += QChar(mapped != 0 ? mapped : u'?');
      ++at;
    }
  }
  return out;
}

}  // namespace k72::uploadtool
