// Upload commands, whole-file reading and the sector stream shared by the upload families.
#include "upload_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "K72Platform/last_error.h"

namespace k72::toolbox {

// Returns a pointer to count fresh bytes at the end of the block. The test is written as count >
// size - used so it cannot wrap around.
uint8_t *BlockWriter::Reserve(size_t count) {
  // Every caller sizes its buffer for its largest block; getting here past the end is a bug in
  // the caller, and stopping is safer than corrupting the session.
  if (count > buffer_.size() - used_) std::abort();
  uint8_t *at = buffer_.data() + used_;
  used_ += count;
  return at;
}

// Writes five bytes: a fixed four-byte prefix, then the sector number.
void BlockWriter::SectorStart(uint8_t number) {
  uint8_t *at = Reserve(kSectorStartSize);
  at[0] = 0x1B;
  at[1] = 0xCD;
  at[2] = 0x01;
  at[3] = 0xF6;
  at[4] = number;
}

// Always reserves a full data piece. Up to kDataPieceSize bytes are copied and the rest is filled
// with FF, the value of erased flash, so a short tail still sends a whole piece.
void BlockWriter::DataPiece(std::span<const uint8_t> data) {
  const size_t n = data.size() < kDataPieceSize ? data.size() : kDataPieceSize;
  uint8_t *at = Reserve(kDataPieceCommandSize);
  at[0] = 0x1B;
  at[1] = 0xCD;
  at[2] = 0x80;
  at[3] = 0xF7;
  // An empty span may carry a null pointer, which memcpy must not be given.
  if (n != 0) std::memcpy(at + 4, data.data(), n);
  std::memset(at + 4 + n, 0xFF, kDataPieceSize - n);
}

void BlockWriter::RecordPiece(std::span<const uint8_t> record) {
  // The record length travels in a single byte, so 255 is the limit. The 94-byte format 2 record
  // gives a 98-byte piece.
  if (record.size() > 0xFF) std::abort();
  uint8_t *at = Reserve(4 + record.size());
  at[0] = 0x1B;
  at[1] = 0xCD;
  at[2] = static_cast<uint8_t>(record.size());
  at[3] = 0xF7;
  std::memcpy(at + 4, record.data(), record.size());
}

void BlockWriter::RegionCheck(uint32_t regionSize, uint16_t crc) {
  uint8_t *at = Reserve(kRegionCheckSize);
  // The region size goes out as three bytes, high byte first, and the CRC also goes out high byte
  // first, unlike the little-endian record fields. Bits of regionSize above bit 23 are dropped. A
  // region of 0x019000 bytes is sent as 01 90 00.
  const uint8_t bytes[kRegionCheckSize] = {0x1B,
                                           0xCD,
                                           0x0B,
                                           0xFA,
                                           0x06,
                                           0x70,
                                           0x00,
                                           static_cast<uint8_t>(regionSize >> 16),
                                           static_cast<uint8_t>(regionSize >> 8),
                                           static_cast<uint8_t>(regionSize),
                                           0x00,
                                           0x00,
                                           0x00,
                                           static_cast<uint8_t>(crc >> 8),
                                           static_cast<uint8_t>(crc)};
  std::memcpy(at, bytes, sizeof bytes);
}

void BlockWriter::UploadEnd() {
  // The same bytes as the hard reset command: the printer restarts into what it received.
  uint8_t *at = Reserve(kUploadEndSize);
  at[0] = 0x1B;
  at[1] = 0xCD;
  at[2] = 0x00;
  at[3] = 0xF8;
}

namespace {

// Closes the descriptor on every return path of ReadWholeFile, and skips a negative value from a
// failed open. Copying is deleted so the descriptor cannot be closed twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

FileReadStatus ReadWholeFile(const char *path, std::vector<uint8_t> &bytes) {
  // bytes is emptied first, so every failure leaves it empty.
  bytes.clear();
  if (path == nullptr) return FileReadStatus::kCannotOpen;
  FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return FileReadStatus::kCannotOpen;
  struct stat info {};
  // Directories, devices and pipes are refused as unopenable, since their size cannot be known in
  // advance.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileReadStatus::kCannotOpen;
  if (info.st_size == 0) return FileReadStatus::kEmpty;
  // Lengths are 32-bit throughout the upload interfaces, and a terminator byte follows the text.
  if (static_cast<uint64_t>(info.st_size) >= UINT32_MAX) return FileReadStatus::kTooLarge;
  const auto length = static_cast<size_t>(info.st_size);
  bytes.resize(length);
  size_t done = 0;
  // Reads until the size fstat reported, because read may return fewer bytes; an interrupted call
  // is retried. A file that grows meanwhile is cut at that size.
  while (done < length) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, length - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      bytes.clear();
      return FileReadStatus::kReadFailed;  // an error, or the file shrank under us
    }
    done += static_cast<size_t>(got);
  }
  return FileReadStatus::kOk;
}

// Each call yields one block: the sector start, numbered first_sector_ plus the index and cut to 8
// bits, then the whole sector as data pieces. Passing restart rewinds to the first sector.
bool SectorStream::Next(bool restart, uint8_t **piece, uint16_t *pieceLength) {
  if (restart) next_ = 0;
  // Only whole sectors are sent; a trailing part-sector of data is left out.
  const size_t sectors = data_.size() / kFlashSectorSize;
  if (next_ >= sectors) {
    // Past the end, the position stays beyond the last sector, so later calls keep returning false
    // until a restart.
    next_ = sectors + 1;
    return false;
  }
  BlockWriter out(std::span<uint8_t>(output_, sizeof output_));
  out.SectorStart(static_cast<uint8_t>(first_sector_ + next_));
  const std::span<const uint8_t> sector(data_.data() + next_ * kFlashSectorSize, kFlashSectorSize);
  for (size_t at = 0; at < kFlashSectorSize; at += kDataPieceSize)
    out.DataPiece(sector.subspan(at, kDataPieceSize));
  ++next_;
  SetOutputs(piece, pieceLength, out.data(), out.size());
  return true;
}

// Glyph n comes from grid row n / columns and column n % columns, so with 32 columns character 65
// is read from row 2, column 1. The rows of the blank separator lines are never read.
std::vector<uint8_t> ConvertGlyphs(const BitmapReader &picture, const GlyphLayout &layout) {
  // The data starts zeroed, so glyphs without ink need no writes.
  std::vector<uint8_t> data(layout.data_size, 0);
  // Four spare bytes let every glyph row be fetched with one 32-bit read.
  const size_t row_bytes = (size_t{layout.picture_width()} + 7) / 8;
  std::vector<uint8_t> ink((picture.InkRowBytes() > row_bytes ? picture.InkRowBytes() : row_bytes) +
                           4);
  const size_t slot = layout.slot_size();
  // Keeps the top glyph_width bits: a width of 8 gives 0xFF000000, and 12 gives 0xFFF00000.
  const uint32_t glyph_mask = ~uint32_t{0} << (32 - layout.glyph_width);
  for (uint32_t grid_row = 0; grid_row < layout.grid_rows; ++grid_row) {
    for (uint32_t j = 0; j < layout.glyph_height; ++j) {
      // Each picture row is fetched once and sliced for every column of the grid row.
      picture.InkRow(grid_row * layout.cell_height + j, ink.data());
      for (uint32_t column = 0; column < layout.columns; ++column) {
        const size_t n = size_t{grid_row} * layout.columns + column;
        const size_t x = size_t{column} * layout.cell_width;
        const uint8_t *at = ink.data() + x / 8;
        uint32_t bits = static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
                        static_cast<uint32_t>(at[2]) << 8 | at[3];
        // For the small layout, column 5 starts at x = 45: the read begins at byte 5, and a shift
        // of 5 moves pixel 45 into the top bit.
        bits = (bits << (x % 8)) & glyph_mask;
        if (bits == 0) continue;
        uint8_t *out = data.data() + n * slot + size_t{j} * layout.bytes_per_row;
        // Bytes are taken from the top of bits, so with two bytes per row the second byte holds
        // pixels 8 to 11 in its high half.
        for (uint32_t b = 0; b < layout.bytes_per_row; ++b)
          out[b] = static_cast<uint8_t>(bits >> (24 - 8 * b));
      }
    }
  }
  return data;
}

uint32_t ReadGlyphPicture(const char *fileName, std::span<const GlyphLayout> layouts,
                          BitmapReader &picture, size_t &layout) {
  // Open failures map to platform errors. Any open status other than the three named ones counts
  // as a bad format.
  switch (picture.Open(fileName)) {
    case BitmapReader::Status::kOk:
      break;
    case BitmapReader::Status::kCannotOpen:
      return platform::kErrorFileNotFound;
    case BitmapReader::Status::kHeadersUnreadable:
      return platform::kErrorInvalidAccess;
    default:
      return platform::kErrorBadFormat;
  }
  const uint16_t bits = picture.bits_per_pixel();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return platform::kErrorBadFormat;
  // layout starts one past the end to mark no match. The first layout whose width and height both
  // equal the picture's wins.
  layout = layouts.size();
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (picture.width() == static_cast<int32_t>(layouts[i].picture_width()) &&
        picture.height() == static_cast<int32_t>(layouts[i].picture_height())) {
      layout = i;
      break;
    }
  }
  if (layout == layouts.size()) return platform::kErrorBadFormat;
  // Pixels are read only after the picture's size has matched a layout.
  if (picture.ReadPixels() != BitmapReader::Status::kOk) return platform::kErrorBadFormat;
  return platform::kErrorSuccess;
}

}  // namespace k72::toolbox
