// How the printer takes an upload into its flash: sector starts, data pieces, the region check and
// the upload end, as the toolbox's upload sessions send them.
//
//   k72::vprinter::Flash flash(3000);
//   k72::vprinter::FlashUpload upload(flash);
//   upload.SectorStart(25);                 // erases sector 25, pieces follow
//   upload.DataPiece(piece_bytes);          // 128 bytes each, in order
//   ...
//   auto end = upload.UploadEnd();          // a verified firmware takes effect here
//
// - Sector numbers 0x67 to 0x7F are the protected firmware sectors 0 to 24. They are collected
//   aside and reach flash only when a region check over them passes: its CRC-16 must equal the
//   CRC over the first N sectors of the collected region as flash would hold them (4096 bytes
//   each, FF where nothing was written), N being the region size / 4096, 20 or 25. A differing
//   CRC refuses the region: flash keeps the old firmware.
// - Any other sector number is erased at its sector start and written piece by piece.
// - The configuration and manufacturing sectors of the printer's layout take one record: it is
//   collected until its length field is complete and written only when format, length and CRC
//   are right; a wrong record leaves the old one in place.
// - The upload end (1B CD 00 F8) installs firmware sent in this upload: a passed region check of
//   25 sectors gives version code 3000 and up, of 20 sectors 2999, plain sectors below 20 a code
//   below 2999. The exact code is taken from a stamp "K72FWVER" + four digits inside the new
//   firmware when it fits the class, else 3000, 2999 or 2010.
// Every step returns what it did as journal text; a refused step sets refused() until the next
// upload begins.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "flash.h"

namespace k72::vprinter {

inline constexpr uint8_t kProtectedSectorBase = 0x67;
inline constexpr size_t kMaxProtectedSectors = 25;

class FlashUpload {
 public:
  struct Step {
    bool refused = false;
    std::string text;  // key=value words for the journal
  };

  explicit FlashUpload(Flash &flash) : flash_(flash) {}

  Step SectorStart(uint8_t number);
  Step DataPiece(std::span<const uint8_t> data);
  Step RegionCheck(std::span<const uint8_t> values);  // the 11 bytes after 1B CD 0B FA
  Step UploadEnd();
  // Flash write protection (1B CD 01 EA 'E'/'D'): while on, every upload step is refused.
  Step SetWriteProtect(bool on);
  // Another command came: an upload without its end is over. Protected sectors and firmware that
  // did not reach their upload end are dropped (plain sectors stay written). Returns what was
  // dropped, or empty text.
  Step Interrupt();

  bool active() const { return active_; }
  bool refused() const { return refused_; }
  bool write_protected() const { return write_protected_; }
  // A region check passed and the firmware waits for the upload end.
  bool firmware_pending() const { return verified_sectors_ != 0 || plain_firmware_; }

 private:
  enum class Target { kNone, kPlain, kRecord, kProtected };

  void Begin();
  Step Refuse(std::string text);
  Step Close();
  Step CheckRecord();
  uint16_t FirmwareVersionCode(size_t sectors, uint16_t minimum, uint16_t maximum,
                               uint16_t fallback) const;

  Flash &flash_;
  bool active_ = false;
  bool refused_ = false;
  bool write_protected_ = false;

  Target target_ = Target::kNone;
  uint8_t sector_ = 0;  // flash sector, or protected slot for kProtected
  size_t offset_ = 0;   // bytes written into the open sector
  bool record_written_ = false;

  std::vector<uint8_t> record_;  // a record sector being collected
  std::vector<uint8_t> region_;  // protected sectors collected, 25 x 4096
  std::array<bool, kMaxProtectedSectors> started_{};
  size_t verified_sectors_ = 0;  // a passed region check in this upload
  bool plain_firmware_ = false;  // firmware sectors written without a check
};

}  // namespace k72::vprinter
