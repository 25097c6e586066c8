// The terminal's 8-bit texts (Windows-1252: » is BB, « is AB) on a UTF-8 console, and what a
// person types there back into 8-bit text.
//
//   std::string shown = Cp1252ToUtf8("\xBB CMD  \xBB");   // "» CMD  »" in UTF-8
//   std::string typed = Utf8ToCp1252("\"Grüße €\"");       // ü ß € as FC DF 80
#pragma once

#include <string>
#include <string_view>

namespace k72::printterminal {

// Each byte 80-FF as its Windows-1252 character in UTF-8 (the five unassigned bytes as U+FFFD).
std::string Cp1252ToUtf8(std::string_view text);

// Each UTF-8 character that Windows-1252 has as its byte; any other sequence (a character
// outside the code page, a byte that is not UTF-8) is kept as it is.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace k72::printterminal
