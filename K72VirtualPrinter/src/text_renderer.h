// Characters as the print modes shape them: the glyph from the character sets, enlarged, turned
// and reversed into the cell that the printer puts on the line.
//
//   k72::vprinter::TextRenderer text(sets);
//   k72::vprinter::TextStyle style;
//   style.mode = 0x31;                                  // 24x48
//   Bitmap cell = text.Character('A', style);           // 24 x 48 dots
//   style.wide_selection = 1;
//   Bitmap kanji = text.WideCharacter(0xE0, 0x41, style);
//
// Print mode bits (1B 21 v):
//   bit 0      the 12 x 24 font (else 8 x 16)
//   bit 1      double width
//   bit 4 or 5 double width and double height
//   bits 2-3   wide characters only: enlarged 1 + (bits 2-3) times both ways (4: 2x, 8: 3x, 12: 4x)
// So the eight sizes: 0 08x16, 2 16x16, 1 12x24, 3 24x24, 30 16x32, 32 32x32, 31 24x48, 33 48x48.
// Rotation (1B 56 a b, a = 0..3 or '0'..'3') turns each character a quarter turn clockwise per
// step within its own cell; the cell then is as wide as the character was high.
// Reverse printing inks the cell and leaves the character's dots white.
#pragma once

#include <cstdint>

#include "bitmap.h"
#include "character_sets.h"

namespace k72::vprinter {

struct TextStyle {
  uint8_t mode = 0;
  int rotation = 0;  // quarter turns clockwise, 0 to 3
  bool reverse = false;
  bool registered = false;  // registered characters and the secondary set
  int wide_selection = 0;   // 1 to 4 while a wide character set is selected, else 0
};

class TextRenderer {
 public:
  explicit TextRenderer(CharacterSets &sets) : sets_(sets) {}

  Bitmap Character(uint8_t code, const TextStyle &style);
  Bitmap WideCharacter(uint8_t high, uint8_t low, const TextStyle &style);

  // The width and height of a one-byte character's cell in style (what a tab column is wide).
  static int CellWidth(const TextStyle &style);
  static int CellHeight(const TextStyle &style);

 private:
  static Bitmap Shape(Bitmap glyph, int sx, int sy, const TextStyle &style);

  CharacterSets &sets_;
};

}  // namespace k72::vprinter
