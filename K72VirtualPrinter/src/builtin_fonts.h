// The printer's built-in character sets, used where flash holds none. They are made at build time
// (tools/builtin_fonts_generator.cc) from the system's bitmap fonts: Terminus 8 x 16 and 12 x 24
// for the one-byte sets (Windows-1252 characters) and GNU Unifont 16 x 16 for the wide sets.
//
//   std::span<const uint8_t> set = k72::vprinter::BuiltinSmallSet();
//   std::span<const uint8_t> glyph_a = set.subspan(0x41 * 16, 16);   // as flash would hold it
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace k72::vprinter {

// 4096 bytes: 256 glyphs of 8 x 16 dots, one byte a row, in the layout of a flash character set.
std::span<const uint8_t> BuiltinSmallSet();
// 16384 bytes: 256 glyphs of 12 x 24 dots, 64 bytes each (two bytes a row, 24 rows, 8 empty
// rows), in the layout of a flash character set.
std::span<const uint8_t> BuiltinLargeSet();
// The 16 x 16 glyph (32 bytes, two a row) of the character numbered index in the wide character
// set selection (1 to 4); empty when the built-in fonts have none.
std::span<const uint8_t> BuiltinWideGlyph(int selection, size_t index);

}  // namespace k72::vprinter
