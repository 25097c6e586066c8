// Firmware uploads: an Intel HEX file becomes a stream of flash sectors, one sector per block.
//
// The version code decides the protected region at the start of flash: none below 2999, sectors
// 0 to 19 for 2999, sectors 0 to 24 from 3000 on. Protected sectors are always sent (numbered
// i + 103), even without data, and are followed by the region check: right after sector 24 from
// 3000 on, together with the upload end for 2999. Other sectors are sent only when they hold a
// byte other than FF, numbered by their index.
#include <algorithm>
#include <new>
#include <string_view>

#include "intel_hex.h"
#include "upload_session.h"

namespace k72::toolbox {
namespace {

constexpr uint8_t kProtectedSectorBase = 103;

struct VersionClass {
  size_t minimum_sectors;    // the stream covers at least this many sectors
  size_t protected_sectors;  // sectors 0 .. protected_sectors - 1
  bool check_after_region;   // region check right after the last protected sector
  bool check_at_end;         // region check just before the upload end
};

VersionClass ClassOf(uint16_t versionCode) {
  if (versionCode < 2999) return {20, 0, false, false};
  if (versionCode == 2999) return {20, 20, false, true};
  return {25, 25, true, false};
}

class FirmwareSession : public K72UploadSession {
 public:
  static constexpr Kind kKind = Kind::kFirmware;

  FirmwareSession(uint16_t versionCode, std::vector<uint8_t> image)
      : K72UploadSession(kKind), class_(ClassOf(versionCode)), image_(std::move(image)) {
    const size_t filled = (image_.size() + kFlashSectorSize - 1) / kFlashSectorSize;
    total_sectors_ = std::max(filled, class_.minimum_sectors);
  }

  bool Next(bool first, uint8_t **piece, uint16_t *pieceLength) {
    if (first) {
      next_sector_ = 0;
      crc_ = 0;
    }
    BlockWriter out(std::span<uint8_t>(output_, sizeof output_));
    while (out.empty() && next_sector_ <= total_sectors_) {
      const size_t i = next_sector_;
      if (i < total_sectors_) {
        EmitSector(i, out);
      } else {
        if (class_.check_at_end) out.RegionCheck(RegionSize(), crc_);
        out.UploadEnd();
      }
      next_sector_ = i + 1;
    }
    if (out.empty()) {
      next_sector_ = total_sectors_ + 1;
      return false;
    }
    SetOutputs(piece, pieceLength, out.data(), out.size());
    return true;
  }

 private:
  uint32_t RegionSize() const {
    return static_cast<uint32_t>(std::min(total_sectors_, class_.protected_sectors) *
                                 kFlashSectorSize);
  }

  void EmitSector(size_t i, BlockWriter &out) {
    const size_t begin = std::min(i * kFlashSectorSize, image_.size());
    const size_t end = std::min((i + 1) * kFlashSectorSize, image_.size());
    const std::span<const uint8_t> data(image_.data() + begin, end - begin);
    const bool has_data =
        std::any_of(data.begin(), data.end(), [](uint8_t byte) { return byte != 0xFF; });
    const bool is_protected = i < class_.protected_sectors;
    if (!has_data && !is_protected) return;

    // Sector numbers are one byte: beyond sector 255 only the low 8 bits are sent.
    out.SectorStart(static_cast<uint8_t>(is_protected ? i + kProtectedSectorBase : i));
    if (has_data) {
      for (size_t at = 0; at < data.size(); at += kDataPieceSize)
        out.DataPiece(data.subspan(at, std::min(kDataPieceSize, data.size() - at)));
    }
    if (is_protected) {
      // The printer checks the region as its flash holds it: a sector is erased to FF before it
      // is written, so whatever the pieces leave of the sector counts as FF.
      crc_ = Crc16(crc_, data);
      crc_ = Crc16Fill(crc_, 0xFF, kFlashSectorSize - data.size());
      if (class_.check_after_region && i + 1 == class_.protected_sectors)
        out.RegionCheck(RegionSize(), crc_);
    }
  }

  VersionClass class_;
  std::vector<uint8_t> image_;
  size_t total_sectors_ = 0;
  size_t next_sector_ = 0;
  uint16_t crc_ = 0;
  // One sector with the region check is the longest block; the end with the check the shortest.
  uint8_t output_[4329] = {};
};

static_assert(kSectorBlockSize + kRegionCheckSize <= 4329);

}  // namespace
}  // namespace k72::toolbox

using k72::toolbox::FirmwareSession;

extern "C" K72UploadSession *K72Tb_UfStartFirmwareUpload(uint16_t versionCode,
                                                         const char *fileName) {
  try {
    std::vector<uint8_t> text;
    if (k72::toolbox::ReadWholeFile(fileName, text) != k72::toolbox::FileReadStatus::kOk)
      return nullptr;
    k72::toolbox::IntelHexImage image = k72::toolbox::ReadIntelHex(
        std::string_view(reinterpret_cast<const char *>(text.data()), text.size()));
    if (image.error != k72::toolbox::IntelHexImage::Error::kNone) return nullptr;
    return new FirmwareSession(versionCode, std::move(image.bytes));
  } catch (...) {
    return nullptr;  // out of memory
  }
}

extern "C" int32_t K72Tb_UfGetFirmwareData(K72UploadSession *session, int32_t first,
                                           uint8_t **piece, uint16_t *pieceLength) {
  k72::toolbox::ClearOutputs(piece, pieceLength);
  auto *firmware = k72::toolbox::SessionOf<FirmwareSession>(session);
  if (firmware == nullptr) return 0;
  return firmware->Next(first != 0, piece, pieceLength) ? 1 : 0;
}

extern "C" void K72Tb_UfEndFirmwareUpload(K72UploadSession *session) {
  delete session;
}
