// Windows-1252 and UTF-8.
#include "console_text.h"

#include <cstdint>

namespace k72::printterminal {
namespace {

// The characters of the bytes 80 to 9F (0: unassigned).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes c as one to three UTF-8 bytes, which covers every value this file passes (at most
// U+FFFF); for example 0xBB gives C2 BB and 0x20AC gives E2 82 AC.
void AppendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The byte of c in Windows-1252, or -1.
int ByteOf(char32_t c) {
  // Bytes 00-7F and A0-FF have the Unicode value of the byte itself, so only 80-9F needs the
  // table; U+0080 to U+009F match no entry and give -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] != 0 && kHighControls[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x80) {
      out += ch;
    } else if (byte < 0xA0) {
      // Example: byte 80 is table entry 0, U+20AC, appended as E2 82 AC; the five zero entries
      // become U+FFFD.
      const char32_t c = kHighControls[byte - 0x80];
      AppendUtf8(out, c != 0 ? c : 0xFFFD);
    } else {
      AppendUtf8(out, byte);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The lead byte gives the length: 1 for ASCII, 2 for 110xxxxx, 3 for 1110xxxx, and 0 for
    // anything else (a stray continuation byte or a four-byte lead), which is never valid.
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      // Example: E2 82 AC starts with c = 2, becomes 0x82, then 0x20AC, which ByteOf maps to 80.
      c = (c << 6) | (next & 0x3F);
    }
    const int byte = valid ? ByteOf(c) : -1;
    if (byte >= 0) {
      out += static_cast<char>(byte);
      i += length;
    } else {
      // Not a character of the code page: kept, so the command's parser names it.
      const size_t keep = valid ? length : 1;
      out.append(text.substr(i, keep));
      i += keep;
    }
  }
  return out;
}

}  // namespace k72::printterminal
