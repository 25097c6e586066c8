// A picture of dots, one bit each (1 = ink): a glyph, a bar code, a printed line, a whole ticket.
// Rows are bytes with the leftmost dot in the high bit, as the printer's glyphs and graphics
// lines hold them.
//
//   k72::vprinter::Bitmap glyph = k72::vprinter::Bitmap::FromRows(8, 16, 1, slot_bytes);
//   k72::vprinter::Bitmap line(448, 24);
//   line.Draw(glyph.Scaled(2, 1), 12, 8);   // ORs the doubled glyph in at x 12, y 8
//   line.Rotate180();
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace k72::vprinter {

class Bitmap {
 public:
  Bitmap() = default;
  // Blank (no ink), width x height dots.
  Bitmap(int width, int height);
  // width x height dots read from rows of bytes_per_row bytes (leftmost dot in the high bit);
  // rows or dots the bytes do not reach stay blank.
  static Bitmap FromRows(int width, int height, size_t bytes_per_row,
                         std::span<const uint8_t> bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  size_t stride() const { return stride_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::span<const uint8_t> Row(int y) const {
    return std::span<const uint8_t>(bits_).subspan(static_cast<size_t>(y) * stride_, stride_);
  }
  std::span<const uint8_t> bytes() const { return bits_; }

  bool Get(int x, int y) const;
  void Set(int x, int y, bool ink = true);
  // Sets every dot of the rectangle, clipped to the bitmap.
  void Fill(int x, int y, int width, int height);
  // ORs the ink of picture in with its top-left dot at (x, y); what falls outside is dropped.
  void Draw(const Bitmap &picture, int x, int y);
  // Ink becomes paper and paper ink.
  void Invert();
  // Every dot repeated sx times across and sy times down.
  Bitmap Scaled(int sx, int sy) const;
  // Turned half round in place (what is at the top left goes to the bottom right).
  void Rotate180();
  // A quarter turn clockwise (clockwise = true) or counter-clockwise: height x width dots.
  Bitmap Rotated90(bool clockwise) const;
  // Rows first..first+count-1 as a bitmap of their own (clipped to the bitmap).
  Bitmap Rows(int first, int count) const;
  // Makes the bitmap height rows high: rows are dropped at the bottom or blank rows added.
  void Resize(int height);
  // Drops the first count rows; the rest move up.
  void DropTop(int count);
  // True when no dot is inked.
  bool Blank() const;

  bool operator==(const Bitmap &other) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t> bits_;
};

}  // namespace k72::vprinter
