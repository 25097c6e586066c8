// Bar codes as the printer draws them: the symbol is encoded with the zint library, then every
// bar and space is drawn with the printer's own element widths.
//
//   k72::vprinter::BarCodeSettings settings;        // narrow 2, wide 6, height 64, magnification 1
//   std::string error;
//   auto code = k72::vprinter::RenderBarCode('E', bytes("01234567"), settings, 448, error);
//   if (code) draw(code->bars), print(code->subtitle);
//
// Types (the byte after 1D 6B):
//   41 'A' UPC-A       11 digits (check digit added) or 12
//   42 'B' UPC-E       a UPC-A number of 11 or 12 digits, zero-suppressed, or the UPC-E digits
//                      themselves (6 to 8)
//   43 'C' EAN-13      12 or 13 digits          44 'D' EAN-8   7 or 8 digits
//   45 'E' Code 39     the data with or without its * start and stop characters
//   46 'F' Interleaved 2 of 5                   47 'G' Codabar (start/stop A added when missing)
//   48 'H' Code 93     any ASCII
//   49 'I' Code 128    given as symbol values, one byte each: a start value ('g' = 103 start
//                      A, 'h' start B, 'i' start C), then values up to 102; function values
//                      are left out; the check value and the stop are added
// Element widths: Code 39, Interleaved 2 of 5 and Codabar have narrow and wide elements, drawn
// `narrow` and `wide` dots wide; the other symbologies are drawn with modules `narrow` dots
// wide. Both are multiplied by the magnification. A wide width not above the narrow one is taken
// as three times the narrow one; widths and magnification of 0 count as 1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bitmap.h"

namespace k72::vprinter {

struct BarCodeSettings {
  int narrow = 2;         // 1D 65 a
  int wide = 6;           // 1D 65 b
  int height = 64;        // 1D 68 v, dot rows
  int magnification = 1;  // 1D 77 v
};

struct BarCode {
  Bitmap bars;           // the bars, settings.height rows high
  std::string subtitle;  // the human-readable text (check digits included), one byte a character
};

// The bar code, or nothing with error set when the type is unknown, the data does not fit the
// symbology, or the bars would be wider than max_width dots.
std::optional<BarCode> RenderBarCode(uint8_t type, std::span<const uint8_t> data,
                                     const BarCodeSettings &settings, int max_width,
                                     std::string &error);

}  // namespace k72::vprinter
