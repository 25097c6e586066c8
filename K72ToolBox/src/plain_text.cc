/*
 * Converts text to printer bytes one character at a time. In UTF-8 mode DecodeUtf8 gives each code
 * point and its length; in Windows-1252 mode each byte is its own character. Line ends, tabs and,
 * for Windows-1252 input, bytes 80 and up are written through directly. Every other character goes
 * through Cp1252Byte, and becomes '?' with a count where it answers 0. The first invalid UTF-8
 * sequence ends the conversion and nothing is kept.
 */
#include "plain_text.h"

#include <array>
#include <tuple>
#include <utility>

namespace k72::toolbox {
namespace {

// Code points of the bytes 80-9F in Windows-1252; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kHighControlsRow = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 sequence at input[at]; the code point and its length, or length 0 when the
// bytes there are not UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::pair<char32_t, size_t> DecodeUtf8(std::string_view input, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(input[at + i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  // This is checked before any continuation byte is read, so a sequence cut off by the end of the
  // input is refused instead of read past.
  if (at + length > input.size()) return {0, 0};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    // Each continuation byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // least refuses overlong forms: C0 80 decodes to 0, which is below 0x80, so it is not UTF-8.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
  return {value, length};
}

}  // namespace

uint8_t Cp1252Byte(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x80) return static_cast<uint8_t>(code_point);
  if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<uint8_t>(code_point);
  for (size_t i = 0; i < kHighControlsRow.size(); ++i)
    if (kHighControlsRow[i] != 0 && kHighControlsRow[i] == code_point)
      return static_cast<uint8_t>(0x80 + i);
  return 0;
}

PlainText ConvertPlainText(std::string_view input, TextEncoding encoding) {
  PlainText result;
  // Each character read takes at least one input byte and writes one output byte, so the output
  // never outgrows this reservation.
  result.bytes.reserve(input.size());
  size_t at = 0;
  if (encoding == TextEncoding::kUtf8 && input.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  while (at < input.size()) {
    char32_t code_point = 0;
    size_t length = 1;
    if (encoding == TextEncoding::kUtf8) {
      std::tie(code_point, length) = DecodeUtf8(input, at);
      if (length == 0) {
        result.valid = false;
        result.bad_offset = at;
        result.bytes.clear();
        result.replaced = 0;
        return result;
      }
    } else {
      code_point = static_cast<uint8_t>(input[at]);
    }
    at += length;
    // CR LF counts as one line end, so "\r\r\n" gives two line feeds.
    if (code_point == '\r') {
      if (at < input.size() && input[at] == '\n') ++at;
      result.bytes += '\n';
    } else if (code_point == '\n' || code_point == '\t') {
      result.bytes += static_cast<char>(code_point);
    } else if (encoding == TextEncoding::kCp1252 && code_point >= 0x80) {
      result.bytes += static_cast<char>(code_point);  // already the printer's code page
    } else if (const uint8_t byte = Cp1252Byte(code_point); byte != 0) {
      result.bytes += static_cast<char>(byte);
    } else {
      result.bytes += '?';
      ++result.replaced;
    }
  }
  return result;
}

}  // namespace k72::toolbox
