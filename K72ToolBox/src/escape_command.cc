// The escape-command text: a command line a person can type, turned into printer bytes.
//
//   [1B 40] "Hello" \n        ->  1B 40 48 65 6C 6C 6F 0A
//   \x1b40\aAB                ->  1B 40 41 42   (\x starts hex mode, \a ends it)
//   abc // a comment          ->  61 62 63
//
// Brackets enclose hex bytes, double quotes enclose text taken as it stands, a backslash escapes
// the next character (\b \t \n \f \r give the control codes), blanks and line ends between the
// pieces are dropped, and two slashes start a comment. Every character gives at most one byte,
// so the bytes never outnumber the characters of the text.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "K72TB.h"

namespace k72::toolbox {

// Encodes text into out and returns the bytes written; stops when out is full.
size_t EncodeEscapeText(std::string_view text, std::span<uint8_t> out);

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<uint8_t> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

size_t EncodeEscapeText(std::string_view text, std::span<uint8_t> out) {
  bool quoted = false;
  bool escape_pending = false;
  bool hex_mode = false;
  int high_digit = -1;  // the first digit of a hex pair while the second is awaited, else -1
  size_t written = 0;
  const auto put = [&](uint8_t byte) { out[written++] = byte; };

  for (size_t i = 0; i < text.size() && written < out.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<uint8_t>(c);
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        put(byte);
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      break;  // the rest of the line is a comment
    } else if (IsSeparator(c)) {
      // Dropped, also inside brackets and between a backslash and the character it escapes.
    } else if (escape_pending) {
      escape_pending = false;
      switch (c) {
        case 'A':
        case 'a':
          hex_mode = false;
          high_digit = -1;
          break;
        case 'X':
        case 'x':
          hex_mode = true;
          high_digit = -1;
          break;
        case 'b':
          put(0x08);
          break;
        case 't':
          put(0x09);
          break;
        case 'n':
          put(0x0A);
          break;
        case 'f':
          put(0x0C);
          break;
        case 'r':
          put(0x0D);
          break;
        default:
          put(byte);
          break;
      }
    } else if (c == '\\') {
      escape_pending = true;
    } else if (c == '"') {
      quoted = true;
    } else if (hex_mode) {
      // Escapes and quoted parts above leave hex mode and a half-entered byte as they are.
      if (const auto digit = HexDigitValue(c)) {
        if (high_digit >= 0) {
          put(static_cast<uint8_t>(high_digit << 4 | *digit));
          high_digit = -1;
        } else {
          high_digit = *digit;
        }
      } else {
        hex_mode = false;  // normally the closing bracket; it is dropped with a half-entered digit
        high_digit = -1;
      }
    } else if (c == '[') {
      hex_mode = true;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      put(byte);
    }
    // Any other character (control codes, bytes above 7E) is dropped.
  }
  return written;
}

}  // namespace k72::toolbox

extern "C" uint32_t K72Tb_LcSetEscapeCmd(uint8_t *buffer, uint32_t size, const char *text) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  if (length >= UINT32_MAX) return 0;
  // The text's length plus one is an upper bound of the bytes: no character gives two.
  const auto need = static_cast<uint32_t>(length + 1);
  if (buffer == nullptr) return need;
  if (size < need || length == 0) return 0;
  return static_cast<uint32_t>(k72::toolbox::EncodeEscapeText(std::string_view(text, length),
                                                              std::span<uint8_t>(buffer, size)));
}
