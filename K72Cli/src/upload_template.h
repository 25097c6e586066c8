// k72 upload template charset|wide [--large] -o FILE.bmp: an empty picture in exactly the layout
// the character set readers expect, for drawing a font in any paint program.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace k72::cli {

// The picture's layout: glyph and cell sizes in pixels, cells per row, rows.
struct TemplateLayout {
  int glyph_width, glyph_height, cell_width, cell_height, columns, rows;
  int width() const { return cell_width * columns; }
  int height() const { return cell_height * rows; }
};
// kind "charset" (large: 12 x 24, else 8 x 16) or "wide" (large: 24 x 24, else 20 x 20).
TemplateLayout TemplateLayoutOf(const std::string &kind, bool large);
// The template as an uncompressed 8-bit Windows bitmap: white glyph cells, the blank separator
// column and row of every cell light grey (not ink).
std::vector<uint8_t> EncodeTemplate(const TemplateLayout &layout);

void AddUploadTemplateCommand(CLI::App &upload);

}  // namespace k72::cli
