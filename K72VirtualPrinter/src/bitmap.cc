/*
 * Keeps a one-bit-per-dot picture in a flat byte vector, one stride of whole bytes per row with
 * the leftmost dot in the high bit. Every operation that can put ink into the unused low bits of a
 * row's last byte masks them back to zero. That keeps operator== and Blank, which compare raw
 * bytes, true to the visible dots. Glyphs and bar codes are built with FromRows or Fill, enlarged
 * with Scaled, ORed into a line with Draw, then turned or cut with Rotate180, Rotated90, Rows,
 * Resize and DropTop.
 */
#include "bitmap.h"

#include <algorithm>

namespace k72::vprinter {
namespace {

// Dots past the width in a row's last byte are kept blank so that rows compare and invert cleanly.
uint8_t LastByteMask(int width) {
  // The width taken modulo 8 is the number of real dots in the last byte; for example, width 12
  // leaves 4, so the mask is 0xF0 and the four padding bits are cleared.
  const int used = width % 8;
  return used == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - used));
}

// The byte with its bits in the reverse order.
uint8_t Mirrored(uint8_t byte) {
  // Swaps the nibbles, then bit pairs, then single bits, so 0x01 becomes 0x80 and 0xC0 becomes
  // 0x03.
  byte = static_cast<uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
  byte = static_cast<uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
  return static_cast<uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

}  // namespace

// Negative sizes become 0; the stride rounds up to whole bytes, so a width of 12 gives 2 bytes a
// row.
Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_((static_cast<size_t>(width_) + 7) / 8),
      bits_(stride_ * static_cast<size_t>(height_), 0) {}

Bitmap Bitmap::FromRows(int width, int height, size_t bytes_per_row,
                        std::span<const uint8_t> bytes) {
  Bitmap bitmap(width, height);
  // A source row wider than the stride is cut to the stride, and a narrower one leaves the rest of
  // the row blank.
  const size_t copy = std::min(bitmap.stride_, bytes_per_row);
  for (int y = 0; y < bitmap.height_; ++y) {
    const size_t from = static_cast<size_t>(y) * bytes_per_row;
    if (from >= bytes.size()) break;
    const size_t n = std::min(copy, bytes.size() - from);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), n,
                bitmap.bits_.begin() + static_cast<std::ptrdiff_t>(y * bitmap.stride_));
    // The mask is only needed when the last byte was copied, since an uncopied last byte is still
    // zero.
    if (n == bitmap.stride_ && bitmap.stride_ > 0)
      bitmap.bits_[y * bitmap.stride_ + bitmap.stride_ - 1] &= LastByteMask(bitmap.width_);
  }
  return bitmap;
}

bool Bitmap::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  // Dot x sits in byte x / 8 at bit 7 - x % 8, so x 9 is byte 1, bit 6.
  return (bits_[static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

void Bitmap::Set(int x, int y, bool ink) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t &byte = bits_[static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) / 8];
  const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  byte = ink ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

void Bitmap::Fill(int x, int y, int width, int height) {
  // The rectangle is clipped first, so a negative or oversized width or height only fills the part
  // inside the bitmap.
  const int x0 = std::max(x, 0), x1 = std::min(x + width, width_);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, height_);
  for (int row = y0; row < y1; ++row)
    for (int column = x0; column < x1; ++column) Set(column, row);
}

void Bitmap::Draw(const Bitmap &picture, int x, int y) {
  const int y0 = std::max(y, 0), y1 = std::min(y + picture.height_, height_);
  const int x0 = std::max(x, 0), x1 = std::min(x + picture.width_, width_);
  if (x0 >= x1) return;
  // The shift is the dot offset within a byte; the byte-wise path below only uses it when x is not
  // negative.
  const int shift = x % 8 < 0 ? x % 8 + 8 : x % 8;
  for (int row = y0; row < y1; ++row) {
    const uint8_t *from = picture.bits_.data() + static_cast<size_t>(row - y) * picture.stride_;
    uint8_t *to = bits_.data() + static_cast<size_t>(row) * stride_;
    if (x >= 0) {
      // Byte-wise: each source byte lands across two destination bytes.
      for (size_t i = 0; i < picture.stride_; ++i) {
        if (from[i] == 0) continue;
        // At x 12 the shift is 4, so a source byte 0xFF at i 0 puts 0x0F into byte 1 and 0xF0 into
        // byte 2.
        const size_t at = static_cast<size_t>(x) / 8 + i;
        if (at < stride_) to[at] |= static_cast<uint8_t>(from[i] >> shift);
        if (shift != 0 && at + 1 < stride_)
          to[at + 1] |= static_cast<uint8_t>(from[i] << (8 - shift));
      }
      // Shifted ink can land in the padding bits of the last byte, so they are masked again
      // whenever the picture was clipped at the right or the width is not a multiple of 8.
      if (x1 < x + picture.width_ || (width_ % 8) != 0) {
        // Clear what fell past the right edge.
        to[stride_ - 1] &= LastByteMask(width_);
      }
    } else {
      // With x negative, whole bytes cannot be shifted left into place, so dots are copied one at
      // a time through Get and Set, which clip.
      for (int column = x0; column < x1; ++column)
        if (picture.Get(column - x, row - y)) Set(column, row);
    }
  }
}

void Bitmap::Invert() {
  for (int y = 0; y < height_; ++y) {
    uint8_t *row = bits_.data() + static_cast<size_t>(y) * stride_;
    for (size_t i = 0; i < stride_; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    // Inverting also inks the padding bits, so they are masked back to keep comparisons and Blank
    // correct.
    if (stride_ > 0) row[stride_ - 1] &= LastByteMask(width_);
  }
}

Bitmap Bitmap::Scaled(int sx, int sy) const {
  sx = std::max(sx, 1);
  sy = std::max(sy, 1);
  // A factor below 1 counts as 1, and the 1 x 1 case returns a copy.
  if (sx == 1 && sy == 1) return *this;
  Bitmap scaled(width_ * sx, height_ * sy);
  for (int y = 0; y < height_; ++y) {
    // Only the first of the sy output rows is built dot by dot; with sx 2, dot x 3 sets columns 6
    // and 7. The row is then copied sy - 1 times below itself.
    uint8_t *first = scaled.bits_.data() + static_cast<size_t>(y * sy) * scaled.stride_;
    for (int x = 0; x < width_; ++x) {
      if (!Get(x, y)) continue;
      for (int i = 0; i < sx; ++i) {
        const int column = x * sx + i;
        first[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
      }
    }
    for (int i = 1; i < sy; ++i)
      std::copy_n(first, scaled.stride_, first + static_cast<size_t>(i) * scaled.stride_);
  }
  return scaled;
}

void Bitmap::Rotate180() {
  // With no padding bits, reversing all the bytes and mirroring each one is exactly a half turn.
  // With padding, the blank bits would end up at the left of each row, so the other case works dot
  // by dot.
  if (width_ % 8 == 0) {
    // Whole bytes: rows in the reverse order, bytes in the reverse order, bits mirrored.
    std::reverse(bits_.begin(), bits_.end());
    for (uint8_t &byte : bits_) byte = Mirrored(byte);
    return;
  }
  Bitmap turned(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (Get(x, y)) turned.Set(width_ - 1 - x, height_ - 1 - y);
  *this = std::move(turned);
}

Bitmap Bitmap::Rotated90(bool clockwise) const {
  // The output swaps width and height. Turning clockwise sends (x, y) to (height - 1 - y, x), and
  // turning counter-clockwise sends it to (y, width - 1 - x).
  Bitmap turned(height_, width_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (Get(x, y)) {
        if (clockwise)
          turned.Set(height_ - 1 - y, x);
        else
          turned.Set(y, width_ - 1 - x);
      }
  return turned;
}

Bitmap Bitmap::Rows(int first, int count) const {
  // Both values are clamped into the picture, so first 5 and count 10 on 8 rows give rows 5 to 7.
  first = std::clamp(first, 0, height_);
  count = std::clamp(count, 0, height_ - first);
  Bitmap part(width_, count);
  std::copy_n(bits_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(first) * stride_),
              static_cast<size_t>(count) * stride_, part.bits_.begin());
  return part;
}

void Bitmap::Resize(int height) {
  height_ = std::max(height, 0);
  // Growing appends zero bytes as blank rows at the bottom; shrinking cuts rows from the end
  // because rows are stored top first.
  bits_.resize(stride_ * static_cast<size_t>(height_), 0);
}

void Bitmap::DropTop(int count) {
  // Clamped, so a count above the height empties the bitmap and a negative count drops nothing.
  count = std::clamp(count, 0, height_);
  bits_.erase(bits_.begin(),
              bits_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(count) * stride_));
  height_ -= count;
}

bool Bitmap::Blank() const {
  // Checking raw bytes works only because the padding bits are always kept zero.
  return std::all_of(bits_.begin(), bits_.end(), [](uint8_t byte) { return byte == 0; });
}

}  // namespace k72::vprinter
