/*
 * Reads a print-mode byte as scale factors and cell sizes, fetches a glyph from the character sets
 * and shapes it into a cell. Shape scales first, then turns, then inverts, so reverse printing
 * inks the whole turned cell. The cell sizes come from the mode and rotation alone, without
 * drawing a glyph.
 */
#include "text_renderer.h"

namespace k72::vprinter {
namespace {

bool Large(uint8_t mode) {
  return (mode & 0x01) != 0;
}
int WidthFactor(uint8_t mode) {
  // Bits 4-5 double both ways and multiply with bit 1: mode 0x32 gives a width factor of 2 * 2 =
  // 4.
  return ((mode & 0x02) != 0 ? 2 : 1) * ((mode & 0x30) != 0 ? 2 : 1);
}
int HeightFactor(uint8_t mode) {
  return (mode & 0x30) != 0 ? 2 : 1;
}
int WideEnlargement(uint8_t mode) {
  // Bits 2-3 read as a count: mode 0x08 gives 1 + 2 = 3.
  return 1 + ((mode >> 2) & 0x03);
}
int UprightWidth(uint8_t mode) {
  return (Large(mode) ? kLargeGlyphWidth : kSmallGlyphWidth) * WidthFactor(mode);
}
int UprightHeight(uint8_t mode) {
  return (Large(mode) ? kLargeGlyphHeight : kSmallGlyphHeight) * HeightFactor(mode);
}

}  // namespace

Bitmap TextRenderer::Shape(Bitmap glyph, int sx, int sy, const TextStyle &style) {
  Bitmap cell = glyph.Scaled(sx, sy);
  // Only the low two bits count, so rotation 4 draws like 0 and 5 like 1.
  switch (style.rotation & 3) {
    case 1:
      cell = cell.Rotated90(true);
      break;
    case 2:
      cell.Rotate180();
      break;
    case 3:
      cell = cell.Rotated90(false);
      break;
    default:
      break;
  }
  if (style.reverse) cell.Invert();
  return cell;
}

Bitmap TextRenderer::Character(uint8_t code, const TextStyle &style) {
  const Bitmap glyph = sets_.SingleByte(code, Large(style.mode), style.registered);
  return Shape(glyph, WidthFactor(style.mode), HeightFactor(style.mode), style);
}

Bitmap TextRenderer::WideCharacter(uint8_t high, uint8_t low, const TextStyle &style) {
  const Bitmap glyph = sets_.Wide(style.wide_selection, high, low);
  const int enlargement = WideEnlargement(style.mode);
  return Shape(glyph, WidthFactor(style.mode) * enlargement, HeightFactor(style.mode) * enlargement,
               style);
}

int TextRenderer::CellWidth(const TextStyle &style) {
  // Odd rotations swap the sides, so with rotation 1 the cell is UprightHeight wide. Wide
  // enlargement (bits 2-3) is not counted here.
  return (style.rotation & 1) != 0 ? UprightHeight(style.mode) : UprightWidth(style.mode);
}

int TextRenderer::CellHeight(const TextStyle &style) {
  return (style.rotation & 1) != 0 ? UprightWidth(style.mode) : UprightHeight(style.mode);
}

}  // namespace k72::vprinter
