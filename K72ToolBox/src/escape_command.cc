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

// The first fault of a command text that a strict reader refuses.
struct EscapeTextFault {
  size_t position = 0;      // offset of the offending character
  const char *reason = "";  // short English reason, a static text
};

// Encodes text into out and returns the bytes written; stops when out is full. With fault
// given, stops at the first fault instead of passing over it and records it there.
size_t EncodeEscapeText(std::string_view text, std::span<uint8_t> out,
                        EscapeTextFault *fault = nullptr);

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

size_t EncodeEscapeText(std::string_view text, std::span<uint8_t> out, EscapeTextFault *fault) {
  bool quoted = false;
  bool escape_pending = false;
  bool hex_mode = false;
  bool bracket = false;  // hex mode was opened by a bracket (and not by \x)
  int high_digit = -1;   // the first digit of a hex pair while the second is awaited, else -1
  size_t quote_at = 0, bracket_at = 0, digit_at = 0, escape_at = 0;
  size_t written = 0;
  const auto put = [&](uint8_t byte) { out[written++] = byte; };
  // Records the first fault when a strict reader asked for it; true when the caller stops.
  const auto refuse = [&](size_t position, const char *reason) {
    if (fault == nullptr) return false;
    *fault = EscapeTextFault{position, reason};
    return true;
  };

  size_t i = 0;
  for (; i < text.size() && written < out.size(); ++i) {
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
          bracket = false;
          high_digit = -1;
          break;
        case 'X':
        case 'x':
          hex_mode = true;
          bracket = false;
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
      escape_at = i;
    } else if (c == '"') {
      quoted = true;
      quote_at = i;
    } else if (hex_mode) {
      // Escapes and quoted parts above leave hex mode and a half-entered byte as they are.
      if (const auto digit = HexDigitValue(c)) {
        if (high_digit >= 0) {
          put(static_cast<uint8_t>(high_digit << 4 | *digit));
          high_digit = -1;
        } else {
          high_digit = *digit;
          digit_at = i;
        }
      } else {
        // Normally the closing bracket; it is dropped with a half-entered digit.
        if (high_digit >= 0 && refuse(digit_at, "half a hex byte")) return written;
        if (!(bracket && c == ']') && refuse(i, "not a hex digit")) return written;
        hex_mode = false;
        bracket = false;
        high_digit = -1;
      }
    } else if (c == '[') {
      hex_mode = true;
      bracket = true;
      bracket_at = i;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      put(byte);
    } else if (refuse(i, "not a printable character (put it in quotes or brackets)")) {
      return written;
    }
    // Any other character (control codes, bytes above 7E) is dropped.
  }
  if (fault != nullptr && i == text.size()) {
    if (quoted)
      refuse(quote_at, "unclosed quote");
    else if (escape_pending)
      refuse(escape_at, "backslash at the end");
    else if (high_digit >= 0)
      refuse(digit_at, "half a hex byte");
    else if (bracket)
      refuse(bracket_at, "unclosed bracket");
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

extern "C" int32_t K72Tb_LcParseEscapeCmd(const char *text, uint32_t length, uint8_t *buffer,
                                          uint32_t size, uint32_t *written, uint32_t *faultPosition,
                                          const char **faultReason) {
  k72::toolbox::EscapeTextFault fault{length, ""};
  uint32_t count = 0;
  bool ok = false;
  if (text == nullptr || (buffer == nullptr && size != 0)) {
    fault = {0, "no text or no buffer"};
  } else if (size < length) {
    fault = {0, "buffer too small"};
  } else {
    fault.position = SIZE_MAX;
    count = static_cast<uint32_t>(k72::toolbox::EncodeEscapeText(
        std::string_view(text, length), std::span<uint8_t>(buffer, size), &fault));
    ok = fault.position == SIZE_MAX;
    if (ok) fault = {0, ""};
  }
  if (written != nullptr) *written = ok ? count : 0;
  if (faultPosition != nullptr) *faultPosition = static_cast<uint32_t>(fault.position);
  if (faultReason != nullptr) *faultReason = fault.reason;
  return ok ? 1 : 0;
}
