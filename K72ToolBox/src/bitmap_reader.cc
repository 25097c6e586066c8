// Windows bitmap reading: file header (14 bytes), information header (40 bytes or longer), colour
// table of 4-byte entries (blue, green, red, reserved), pixel rows bottom row first, each row
// padded to a multiple of 4 bytes.
#include "bitmap_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace k72::toolbox {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// Rows are read in pieces of this size, so a huge picture never needs one huge read.
constexpr size_t kReadPiece = 25600;

uint16_t U16(const uint8_t *at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}
uint32_t U32(const uint8_t *at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Reads exactly count bytes at offset; false on an error or an early end of file.
bool ReadAt(int fd, uint64_t offset, uint8_t *out, size_t count) {
  while (count > 0) {
    // pread leaves the descriptor's file position alone, so the offset is tracked here and
    // advanced by each partial read until all count bytes have arrived.
    const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 is the end of the file, so a short file fails here instead of looping forever.
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

BitmapReader::~BitmapReader() {
  Close();
}

void BitmapReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Fail closes the file, so after any failed call ReadPixels reports kCannotOpen until Open
// succeeds again.
BitmapReader::Status BitmapReader::Fail(Status status, std::string reason) {
  reason_ = std::move(reason);
  Close();
  return status;
}

BitmapReader::Status BitmapReader::Open(const std::string &path) {
  // Reopening drops the previous file and its rows, so IsInk and InkRow answer paper until
  // ReadPixels succeeds for the new file.
  Close();
  pixels_.clear();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return Fail(Status::kCannotOpen, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
    return Fail(Status::kCannotOpen, "not a regular file");
  file_size_ = static_cast<uint64_t>(info.st_size);

  uint8_t file_header[kFileHeaderSize];
  // Only two bytes are read first, so a short file that is not a bitmap still gets the "BM" reason
  // rather than the truncation reason.
  if (!ReadAt(fd_, 0, file_header, 2) || file_header[0] != 'B' || file_header[1] != 'M')
    return Fail(Status::kBadFormat, "the file does not begin with the letters BM");
  if (!ReadAt(fd_, 0, file_header, sizeof file_header))
    return Fail(Status::kBadFormat, "the file ends inside its 14-byte file header");
  pixel_offset_ = U32(file_header + 10);

  // The headers and the colour table lie between the file header and the pixel data.
  if (pixel_offset_ > file_size_)
    return Fail(Status::kHeadersUnreadable, "the pixel data offset " +
                                                std::to_string(pixel_offset_) +
                                                " lies past the end of the file");
  uint8_t header[kInfoHeaderSize];
  if (!ReadAt(fd_, kFileHeaderSize, header, sizeof header))
    return Fail(Status::kHeadersUnreadable, "the information header is cut short");
  const uint32_t header_size = U32(header);
  if (header_size < kInfoHeaderSize)
    return Fail(Status::kBadFormat, "the information header of " + std::to_string(header_size) +
                                        " bytes is not a Windows bitmap header");
  // This is written as a subtraction so that a huge header_size cannot wrap the 32-bit sum. The
  // check also guarantees that the room computed for the colour table below cannot go negative.
  if (pixel_offset_ < kFileHeaderSize || pixel_offset_ - kFileHeaderSize < header_size)
    return Fail(Status::kBadFormat, "the pixel data offset " + std::to_string(pixel_offset_) +
                                        " lies inside the headers");

  // The width and height are taken as signed values; a negative height (rows stored top first)
  // survives Open and is refused by ReadPixels.
  width_ = static_cast<int32_t>(U32(header + 4));
  height_ = static_cast<int32_t>(U32(header + 8));
  bits_per_pixel_ = U16(header + 14);
  compression_ = U32(header + 16);
  const uint32_t colours_used = U32(header + 32);

  // The colour table follows the information header; it has as many entries as the bit depth
  // allows, fewer when the header says so, and never more than fit before the pixel data.
  palette_entries_ = 0;
  std::memset(palette_ink_, 0, sizeof palette_ink_);
  if (bits_per_pixel_ == 1 || bits_per_pixel_ == 4 || bits_per_pixel_ == 8) {
    // For depths 1, 4 and 8 this gives 2, 16 or 256 entries, so it never exceeds the 256-entry
    // table or palette_ink_. A colours_used of 0 keeps the full count.
    size_t entries = size_t{1} << bits_per_pixel_;
    if (colours_used != 0 && colours_used < entries) entries = colours_used;
    const size_t room = (pixel_offset_ - kFileHeaderSize - header_size) / 4;
    if (room < entries) entries = room;
    uint8_t table[256 * 4];
    // If room is 0, entries is 0 and ReadAt returns true without reading anything. Entries that
    // are not read stay false in palette_ink_, so their pixels are paper.
    if (!ReadAt(fd_, uint64_t{kFileHeaderSize} + header_size, table, entries * 4))
      return Fail(Status::kHeadersUnreadable, "the colour table is cut short");
    for (size_t i = 0; i < entries; ++i)
      palette_ink_[i] = table[4 * i] == 0 && table[4 * i + 1] == 0 && table[4 * i + 2] == 0;
    palette_entries_ = entries;
  }
  reason_.clear();
  return Status::kOk;
}

BitmapReader::Status BitmapReader::ReadPixels() {
  if (fd_ < 0) return Fail(Status::kCannotOpen, "the file is not open");
  if (bits_per_pixel_ != 1 && bits_per_pixel_ != 4 && bits_per_pixel_ != 8 && bits_per_pixel_ != 24)
    return Fail(Status::kBadFormat,
                std::to_string(bits_per_pixel_) + " bits per pixel (1, 4, 8 or 24 are read)");
  if (compression_ != 0)
    return Fail(Status::kBadFormat,
                "the pixels are compressed (only uncompressed bitmaps are read)");
  if (width_ <= 0 || height_ <= 0)
    return Fail(Status::kBadFormat, "the picture is " + std::to_string(width_) + " x " +
                                        std::to_string(height_) + " pixels");

  // Sizes in 64 bits: width x bits fits, and the product with the height is checked.
  const uint64_t row_bits = uint64_t{static_cast<uint32_t>(width_)} * bits_per_pixel_;
  // Each row is rounded up to whole 32-bit words. For example, 10 pixels at 24 bits give 240 bits,
  // (240 + 31) / 32 = 8 words, which is 32 bytes for 30 bytes of pixels.
  const uint64_t row_bytes = (row_bits + 31) / 32 * 4;
  uint64_t total = 0;
  // The subtraction cannot wrap because Open refused any pixel_offset_ beyond file_size_, so the
  // allocation below is bounded by the file's length.
  if (__builtin_mul_overflow(row_bytes, uint64_t{static_cast<uint32_t>(height_)}, &total) ||
      total > file_size_ - pixel_offset_)
    return Fail(Status::kTruncated, "the pixel rows run past the end of the file");

  row_bytes_ = static_cast<size_t>(row_bytes);
  pixels_.resize(static_cast<size_t>(total));
  for (uint64_t done = 0; done < total;) {
    // Each piece is at most kReadPiece bytes; the last piece takes whatever remains.
    const size_t piece = total - done < kReadPiece ? static_cast<size_t>(total - done) : kReadPiece;
    if (!ReadAt(fd_, pixel_offset_ + done, pixels_.data() + done, piece)) {
      // The rows are cleared so that a partial read never leaves half-filled rows for IsInk or
      // InkRow.
      pixels_.clear();
      return Fail(Status::kTruncated, "the pixel rows could not be read");
    }
    done += piece;
  }
  Close();
  reason_.clear();
  return Status::kOk;
}

const uint8_t *BitmapReader::StoredRow(uint32_t y) const {
  // Rows are stored bottom first, so top row y lies at stored index height - 1 - y. With a height
  // of 136, y = 0 reads stored row 135. Callers check that y is below the height before calling
  // this.
  return pixels_.data() + (static_cast<size_t>(height_) - 1 - y) * row_bytes_;
}

bool BitmapReader::IsInk(uint32_t x, uint32_t y) const {
  if (pixels_.empty() || x >= static_cast<uint32_t>(width_) || y >= static_cast<uint32_t>(height_))
    return false;
  const uint8_t *row = StoredRow(y);
  switch (bits_per_pixel_) {
    case 1:
      // The leftmost pixel sits in the high bit; for example, x = 9 is byte 1 shifted right by 6.
      return palette_ink_[(row[x / 8] >> (7 - x % 8)) & 1];
    case 4:
      // Even x takes the high nibble and odd x the low nibble.
      return palette_ink_[x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F];
    case 8:
      return palette_ink_[row[x]];
    default:
      // The 24-bit case has no colour table, so the three stored bytes are tested for zero
      // directly.
      return row[3 * x] == 0 && row[3 * x + 1] == 0 && row[3 * x + 2] == 0;
  }
}

void BitmapReader::InkRow(uint32_t y, uint8_t *out) const {
  const size_t bytes = InkRowBytes();
  // The output is zeroed first, so an unread picture or an out-of-range row comes out as all
  // paper.
  std::memset(out, 0, bytes);
  if (pixels_.empty() || y >= static_cast<uint32_t>(height_)) return;
  const uint8_t *row = StoredRow(y);
  const auto width = static_cast<size_t>(width_);
  switch (bits_per_pixel_) {
    case 1: {
      // Index 1 is ink where its bit is set, index 0 where it is clear.
      const uint8_t ones = palette_ink_[1] ? 0xFF : 0x00;
      const uint8_t zeros = palette_ink_[0] ? 0xFF : 0x00;
      for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>((row[i] & ones) | (~row[i] & zeros));
      break;
    }
    case 4:
      for (size_t x = 0; x < width; ++x) {
        const uint8_t index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        if (palette_ink_[index]) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      break;
    case 8:
      for (size_t x = 0; x < width; ++x)
        if (palette_ink_[row[x]]) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      break;
    default:
      for (size_t x = 0; x < width; ++x) {
        const uint8_t *pixel = row + 3 * x;
        if ((pixel[0] | pixel[1] | pixel[2]) == 0)
          out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      break;
  }
  // This clears the row-padding bits past the width, which the 1-bit copy carries over. For
  // example, a width of 10 keeps 0xFF << 6, which is 0xC0 in the last byte.
  if (width % 8 != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
}

}  // namespace k72::toolbox
