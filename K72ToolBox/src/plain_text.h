// Text files as printer text: UTF-8 (or 8-bit Windows-1252) turned into the printer's 8-bit code
// page, Windows-1252. Line ends (CR LF, CR, LF) become the line feed 0A and tabs stay 09; every
// other control character would be a printer command, so it is printed as '?' like a character
// the code page lacks. A byte-order mark at the start is dropped.
//
//   k72::toolbox::PlainText text = k72::toolbox::ConvertPlainText("Caf\xC3\xA9 5 \xE2\x82\xAC\n",
//                                                                 TextEncoding::kUtf8);
//   if (!text.valid) complain("not UTF-8 at byte", text.bad_offset);
//   // text.bytes == "Caf\xE9 5 \x80\n", text.replaced == 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace k72::toolbox {

enum class TextEncoding { kUtf8, kCp1252 };

struct PlainText {
  bool valid = true;      // false: the input is not UTF-8 (bytes is then empty)
  size_t bad_offset = 0;  // when not valid: the first byte that is not UTF-8
  std::string bytes;      // the printer's bytes
  size_t replaced = 0;    // characters printed as '?'
};

PlainText ConvertPlainText(std::string_view input, TextEncoding encoding);

// The Windows-1252 byte of a Unicode code point, or 0 when the code page lacks it (and for the
// control characters, which are not text).
uint8_t Cp1252Byte(char32_t code_point);

}  // namespace k72::toolbox
