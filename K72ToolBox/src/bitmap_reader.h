// Reader of Windows bitmap files (uncompressed, 1, 4, 8 or 24 bits per pixel) for the character
// set pictures: reads the headers and the colour table, then the pixel rows, and answers which
// pixels are ink (pure black: red, green and blue all 0).
//
//   k72::toolbox::BitmapReader picture;
//   if (picture.Open(path) != BitmapReader::Status::kOk) return Fail(picture.reason());
//   if (picture.width() != 288 || picture.height() != 136) return Fail("size");
//   if (picture.ReadPixels() != BitmapReader::Status::kOk) return Fail(picture.reason());
//   std::vector<uint8_t> ink(picture.InkRowBytes());
//   picture.InkRow(0, ink.data());  // top row, leftmost pixel in the high bit of ink[0]
//
// Every size and offset in the file is checked against the file's length before it is used, so
// no header value can make the reader allocate more than the file holds or read outside it. A
// colour table shorter than the bit depth allows has only the entries present; a pixel whose
// index has no entry is paper. Allocation failures throw std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace k72::toolbox {

class BitmapReader {
 public:
  BitmapReader() = default;
  ~BitmapReader();
  BitmapReader(const BitmapReader &) = delete;
  BitmapReader &operator=(const BitmapReader &) = delete;

  enum class Status {
    kOk,
    kCannotOpen,         // no such file, or not a regular file
    kBadFormat,          // not a Windows bitmap, or one this reader does not handle
    kHeadersUnreadable,  // the information header or colour table runs past the end of the file
    kTruncated,          // the pixel rows run past the end of the file
  };

  // Reads the 14-byte file header, the information header and the colour table of path.
  Status Open(const std::string &path);
  // Reads the pixel rows; the picture must be uncompressed with 1, 4, 8 or 24 bits per pixel and
  // a positive width and height (a negative height, top row first, is refused).
  Status ReadPixels();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  uint16_t bits_per_pixel() const { return bits_per_pixel_; }
  uint32_t compression() const { return compression_; }
  size_t palette_entries() const { return palette_entries_; }
  // What went wrong in the last failing call, for people: "the file does not begin with BM".
  const std::string &reason() const { return reason_; }

  // Bytes InkRow writes: one bit per pixel, rounded up to whole bytes.
  size_t InkRowBytes() const { return (static_cast<size_t>(width_) + 7) / 8; }
  // The ink bits of picture row y counted from the top (after ReadPixels); bits past the width
  // are 0.
  void InkRow(uint32_t y, uint8_t *out) const;
  // Whether pixel x of picture row y (from the top) is ink.
  bool IsInk(uint32_t x, uint32_t y) const;

 private:
  Status Fail(Status status, std::string reason);
  const uint8_t *StoredRow(uint32_t y) const;

  void Close();

  int fd_ = -1;  // open from Open until ReadPixels has read the rows
  uint64_t file_size_ = 0;
  uint32_t pixel_offset_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint16_t bits_per_pixel_ = 0;
  uint32_t compression_ = 0;
  size_t palette_entries_ = 0;
  bool palette_ink_[256] = {};  // entry i is pure black
  size_t row_bytes_ = 0;
  std::vector<uint8_t> pixels_;  // stored rows, bottom row first, as in the file
  std::string reason_;
};

}  // namespace k72::toolbox
