// Coded command text for bytes: the notation the print terminal shows and reads.
//
//   FormatCoded({0x1B, 0x40, 'H', 'i', 0x0A})  ->  [1B 40] "Hi" \n
//
// Printable runs (20 to 7E without the double quote) become quoted text, a line feed right after
// such a run becomes \n, every other byte goes into hex groups, and so does the letter right
// after ESC, FS or GS (1B 40 is "[1B 40]", not "[1B] \"@\""). The toolbox's escape-command
// parser reads the result back to the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace k72::tb2 {

std::string FormatCoded(std::span<const uint8_t> bytes);

}  // namespace k72::tb2
