// What every upload family shares: the session record behind K72UploadSession, the CRC-16, the
// flash upload commands and the writer that lays them into a session's output buffer.
//
//   k72::toolbox::BlockWriter out(session.output);
//   out.SectorStart(0x19);
//   for (size_t at = 0; at < 4096; at += 128) out.DataPiece(sector.subspan(at, 128));
//   *piece = out.data();  *pieceLength = out.size();
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "K72TB.h"
#include "bitmap_reader.h"

// The record behind every upload handle. Each family derives its own; kind lets a get function
// refuse a handle of another family instead of misreading it.
struct K72UploadSession {
  enum class Kind { kFirmware, kCharset, kWideCharset, kPiece, kBinary };
  explicit K72UploadSession(Kind k) : kind(k) {}
  virtual ~K72UploadSession() = default;
  K72UploadSession(const K72UploadSession &) = delete;
  K72UploadSession &operator=(const K72UploadSession &) = delete;
  const Kind kind;
};

namespace k72::toolbox {

inline constexpr size_t kFlashSectorSize = 4096;
inline constexpr size_t kDataPieceSize = 128;
inline constexpr size_t kPiecesPerSector = kFlashSectorSize / kDataPieceSize;
inline constexpr size_t kSectorStartSize = 5;                        // 1B CD 01 F6 n
inline constexpr size_t kDataPieceCommandSize = 4 + kDataPieceSize;  // 1B CD 80 F7 + 128
inline constexpr size_t kRegionCheckSize = 15;                       // 1B CD 0B FA + 11
inline constexpr size_t kUploadEndSize = 4;                          // 1B CD 00 F8
// One sector start and a whole sector of data pieces.
inline constexpr size_t kSectorBlockSize =
    kSectorStartSize + kPiecesPerSector * kDataPieceCommandSize;

// CRC-16 with polynomial 1021, most significant bit first, continuing from crc.
uint16_t Crc16(uint16_t crc, std::span<const uint8_t> data) noexcept;
// The same over count copies of fill.
uint16_t Crc16Fill(uint16_t crc, uint8_t fill, size_t count) noexcept;

// Appends upload commands to a fixed buffer. Callers size the buffer for the largest block they
// build; running past it is a programming error and aborts rather than writing beyond it.
class BlockWriter {
 public:
  explicit BlockWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}

  // 1B CD 01 F6 number: what follows goes to flash sector number.
  void SectorStart(uint8_t number);
  // 1B CD 80 F7 and 128 bytes: data, filled up with FF when shorter than 128 bytes.
  void DataPiece(std::span<const uint8_t> data);
  // 1B CD count F7 and count bytes: a record piece of another length (count below 256).
  void RecordPiece(std::span<const uint8_t> record);
  // 1B CD 0B FA 06 70 00, the region size in three bytes, 00 00 00 and the CRC high byte first.
  void RegionCheck(uint32_t regionSize, uint16_t crc);
  // 1B CD 00 F8.
  void UploadEnd();

  uint8_t *data() const { return buffer_.data(); }
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }

 private:
  uint8_t *Reserve(size_t count);
  std::span<uint8_t> buffer_;
  size_t used_ = 0;
};

// Result of reading a whole file for a session.
enum class FileReadStatus { kOk, kCannotOpen, kReadFailed, kEmpty, kTooLarge };

// Reads a regular file whole. Files whose length does not fit 32 bits are refused (kTooLarge).
FileReadStatus ReadWholeFile(const char *path, std::vector<uint8_t> &bytes);

// Hands out a block by the get-function convention: both outputs cleared first, each one only
// written when its pointer is not null.
template <typename Length>
void ClearOutputs(uint8_t **piece, Length *length) {
  if (piece != nullptr) *piece = nullptr;
  if (length != nullptr) *length = 0;
}
template <typename Length>
void SetOutputs(uint8_t **piece, Length *length, uint8_t *data, size_t size) {
  if (piece != nullptr) *piece = data;
  if (length != nullptr) *length = static_cast<Length>(size);
}

// Glyph data handed out one flash sector per call, numbered from a first sector number; the
// stream of the character set families, which ends without the upload end command.
class SectorStream {
 public:
  SectorStream(std::vector<uint8_t> data, uint8_t firstSector)
      : data_(std::move(data)), first_sector_(firstSector) {}

  // The next sector's block, or false when all sectors have been handed out. restart starts over.
  bool Next(bool restart, uint8_t **piece, uint16_t *pieceLength);
  const std::vector<uint8_t> &data() const { return data_; }

 private:
  std::vector<uint8_t> data_;  // a whole number of sectors
  uint8_t first_sector_;
  size_t next_ = 0;
  uint8_t output_[kSectorBlockSize + 1] = {};
};

// Where the glyphs sit in a character set picture and how they are laid out in the glyph data.
struct GlyphLayout {
  uint32_t glyph_width;  // pixels, at most 24
  uint32_t glyph_height;
  uint32_t cell_width;   // glyph plus the blank column to its right
  uint32_t cell_height;  // glyph plus the blank row below it
  uint32_t columns;      // characters per grid row
  uint32_t grid_rows;
  uint32_t bytes_per_row;  // glyph row bytes, leftmost pixel in the high bit of the first
  uint32_t rows_per_slot;  // glyph rows, then zero rows up to this count
  size_t data_size;        // whole sectors; bytes after the last slot stay zero

  uint32_t picture_width() const { return columns * cell_width; }
  uint32_t picture_height() const { return grid_rows * cell_height; }
  size_t slot_size() const { return size_t{bytes_per_row} * rows_per_slot; }
};

// The glyph data of a picture whose pixels have been read: character n in grid column
// n mod columns and grid row n div columns, a 1 bit for every ink pixel. The picture must be at
// least the layout's size.
std::vector<uint8_t> ConvertGlyphs(const BitmapReader &picture, const GlyphLayout &layout);

// Reads a character set picture for the layouts allowed: headers, bit depth (1, 4, 8 or 24), size
// (the first layout whose picture size matches; its index goes to layout), then the pixels. On
// failure returns the thread error value (2, 11 or 12) and leaves the reason in picture.
uint32_t ReadGlyphPicture(const char *fileName, std::span<const GlyphLayout> layouts,
                          BitmapReader &picture, size_t &layout);

// The session type a handle of the given kind holds, or null for a null handle or another kind.
template <typename Session>
Session *SessionOf(K72UploadSession *handle) {
  if (handle == nullptr || handle->kind != Session::kKind) return nullptr;
  return static_cast<Session *>(handle);
}

}  // namespace k72::toolbox
