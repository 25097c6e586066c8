/*
 * Drives an upload into flash as a small state machine. Begin opens an upload lazily on the first
 * step. SectorStart picks a target: a protected slot, a record sector or a plain sector. DataPiece
 * then routes each piece to that target at a running offset. Protected sectors are collected in
 * region_, a copy of flash sectors 0 to 24, and reach flash only in UploadEnd after RegionCheck
 * has matched their CRC; records are buffered and written by CheckRecord once complete and
 * correct, while plain sectors are erased and written at once. Close and Interrupt end the upload
 * and report what was dropped, and refused_ stays set until the next Begin.
 */
#include "flash_upload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "K72TB.h"

namespace k72::vprinter {
namespace {

// The first occurrence of this marker in new firmware is followed by four decimal digits that give
// its version code.
constexpr std::string_view kVersionStamp = "K72FWVER";
constexpr uint8_t kRegionDescriptor[3] = {0x06, 0x70, 0x00};
// A plain sector start below 20 counts as firmware sent without a region check.
constexpr size_t kPlainFirmwareSectors = 20;

// Four uppercase hex digits, zero padded; 0x2F3 gives "02F3".
std::string Hex16(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

uint16_t Crc16(std::span<const uint8_t> data) {
  return K72Tb_CsmCalcCrc16Bit(0, data.data(), 0, static_cast<uint32_t>(data.size()));
}

}  // namespace

// Returns at once while an upload is active, so every step can call it without losing collected
// state; write_protected_ is not touched and carries over between uploads.
void FlashUpload::Begin() {
  if (active_) return;
  active_ = true;
  refused_ = false;
  target_ = Target::kNone;
  verified_sectors_ = 0;
  plain_firmware_ = false;
  started_.fill(false);
  // The protected region is collected over a copy of what flash holds now: a protected sector
  // that is not sent keeps its content.
  const auto image = flash_.Image().first(kMaxProtectedSectors * kSectorSize);
  region_.assign(image.begin(), image.end());
}

FlashUpload::Step FlashUpload::Refuse(std::string text) {
  refused_ = true;
  return Step{true, std::move(text)};
}

// A new sector start ends the previous target. A record sector left without a complete, correct
// record marks the upload refused and adds a note to this step's text. Example: 0x69 opens
// protected slot 2, the layout's configuration number collects a record, and any other number
// erases that sector.
FlashUpload::Step FlashUpload::SectorStart(uint8_t number) {
  Begin();
  if (write_protected_) return Refuse("refused=write-protected");
  std::string note;
  if (target_ == Target::kRecord && !record_written_) {
    refused_ = true;
    note = " dropped=incomplete-record";
  }
  target_ = Target::kNone;
  offset_ = 0;
  record_written_ = false;
  record_.clear();

  // Numbers 0x67 to 0x7F map to slots 0 to 24. The slot is reset to FF first, so bytes past the
  // last piece read as erased flash would.
  if (number >= kProtectedSectorBase && number < kProtectedSectorBase + kMaxProtectedSectors) {
    sector_ = static_cast<uint8_t>(number - kProtectedSectorBase);
    std::fill_n(region_.begin() + static_cast<std::ptrdiff_t>(sector_ * kSectorSize), kSectorSize,
                uint8_t{0xFF});
    started_[sector_] = true;
    target_ = Target::kProtected;
    return Step{refused_ && !note.empty(), "protected-sector=" + std::to_string(sector_) + note};
  }
  // Record sector numbers follow the layout of the version now installed, not of firmware arriving
  // in this upload.
  const FlashLayout layout = flash_.layout();
  sector_ = number;
  if (number == layout.configuration || number == layout.manufacturing) {
    target_ = Target::kRecord;
    return Step{!note.empty(),
                std::string("record=") +
                    (number == layout.configuration ? "configuration" : "manufacturing") + note};
  }
  if (!flash_.EraseSector(number)) return Refuse("refused=flash-file " + flash_.last_error());
  target_ = Target::kPlain;
  // UploadEnd later reads the version stamp from these sectors.
  if (number < kPlainFirmwareSectors) plain_firmware_ = true;
  return Step{!note.empty(), "erased=" + std::to_string(number) + note};
}

// Pieces are placed one after another at offset_. A piece that would pass 4096 bytes closes the
// sector, so later pieces are refused as no-open-sector. Example: after 32 pieces of 128 bytes
// offset_ is 4096, and a 33rd overflows.
FlashUpload::Step FlashUpload::DataPiece(std::span<const uint8_t> data) {
  if (write_protected_) {
    Begin();
    return Refuse("refused=write-protected");
  }
  if (!active_ || target_ == Target::kNone) {
    Begin();
    return Refuse("refused=no-open-sector");
  }
  if (offset_ + data.size() > kSectorSize) {
    target_ = Target::kNone;
    return Refuse("refused=sector-overflow");
  }
  const std::string at = "at=" + std::to_string(offset_);
  switch (target_) {
    case Target::kProtected:
      std::copy(data.begin(), data.end(),
                region_.begin() + static_cast<std::ptrdiff_t>(sector_ * kSectorSize + offset_));
      offset_ += data.size();
      return Step{false, "protected-sector=" + std::to_string(sector_) + " " + at};
    // After CheckRecord has written the record, further pieces go straight to flash at offset_,
    // which then equals the number of bytes collected.
    case Target::kRecord:
      if (!record_written_) {
        record_.insert(record_.end(), data.begin(), data.end());
        offset_ += data.size();
        return CheckRecord();
      }
      [[fallthrough]];
    case Target::kPlain:
      if (!flash_.Write(sector_, offset_, data)) {
        target_ = Target::kNone;
        return Refuse("refused=flash-file " + flash_.last_error());
      }
      offset_ += data.size();
      return Step{false, "sector=" + std::to_string(sector_) + " " + at};
    case Target::kNone:
      break;
  }
  return Refuse("refused=no-open-sector");
}

// The header is little-endian: format in bytes 0-1, and in bytes 2-3 a length that counts the
// whole record including its trailing CRC. Example: configuration 01 00 0C 00 is followed by 6
// value bytes and a CRC in bytes 10-11, taken over bytes 0-9.
FlashUpload::Step FlashUpload::CheckRecord() {
  const bool configuration = sector_ == flash_.layout().configuration;
  const std::string name = configuration ? "configuration" : "manufacturing";
  if (record_.size() < 4) return Step{false, "record=" + name + " pending"};
  const uint16_t format = static_cast<uint16_t>(record_[0] | record_[1] << 8);
  const size_t length = record_[2] | size_t{record_[3]} << 8;
  const bool known = configuration ? (format == 1 && length == 12) || (format == 2 && length == 94)
                                   : format == 2 && length == 90;
  if (!known) {
    target_ = Target::kNone;
    return Refuse("refused=record-format record=" + name + " format=" + std::to_string(format) +
                  " length=" + std::to_string(length));
  }
  // An unknown header is refused as soon as four bytes are in; a known one stays pending until
  // length bytes have arrived.
  if (record_.size() < length) return Step{false, "record=" + name + " pending"};
  const uint16_t stored = static_cast<uint16_t>(record_[length - 2] | record_[length - 1] << 8);
  const uint16_t computed = Crc16(std::span<const uint8_t>(record_).first(length - 2));
  if (stored != computed) {
    target_ = Target::kNone;
    return Refuse("refused=record-crc record=" + name + " sent=" + Hex16(stored) +
                  " computed=" + Hex16(computed));
  }
  // All of record_ is written, including any bytes past length from the last piece.
  if (!flash_.EraseSector(sector_) || !flash_.Write(sector_, 0, record_)) {
    target_ = Target::kNone;
    return Refuse("refused=flash-file " + flash_.last_error());
  }
  record_written_ = true;
  return Step{false, "record=" + name + " written sector=" + std::to_string(sector_)};
}

// Bytes 0-2 must equal kRegionDescriptor and bytes 6-8 must be zero. The size is in bytes 3-5 and
// the CRC in bytes 9-10, both big-endian, unlike records. Example: size 01 90 00 gives 102400,
// which is 25 sectors; 01 40 00 gives 81920, which is 20.
FlashUpload::Step FlashUpload::RegionCheck(std::span<const uint8_t> values) {
  Begin();
  if (write_protected_) return Refuse("refused=write-protected");
  target_ = Target::kNone;
  if (values.size() != 11 || !std::equal(values.begin(), values.begin() + 3, kRegionDescriptor) ||
      values[6] != 0 || values[7] != 0 || values[8] != 0)
    return Refuse("refused=region-descriptor");
  const size_t size = size_t{values[3]} << 16 | size_t{values[4]} << 8 | values[5];
  const size_t sectors = size / kSectorSize;
  if (size % kSectorSize != 0 || (sectors != 20 && sectors != kMaxProtectedSectors))
    return Refuse("refused=region-size size=" + std::to_string(size));
  const uint16_t sent = static_cast<uint16_t>(values[9] << 8 | values[10]);
  // Slots not sent still hold current flash, so the CRC covers the sectors as flash would hold
  // them after installation.
  const uint16_t computed = Crc16(std::span<const uint8_t>(region_).first(size));
  if (sent != computed) {
    // A mismatch discards every collected protected sector by copying flash again, so a retry
    // starts from the old firmware.
    started_.fill(false);
    const auto image = flash_.Image().first(kMaxProtectedSectors * kSectorSize);
    region_.assign(image.begin(), image.end());
    return Refuse("refused=region-crc sectors=" + std::to_string(sectors) + " sent=" + Hex16(sent) +
                  " computed=" + Hex16(computed));
  }
  verified_sectors_ = sectors;
  return Step{false, "region=verified sectors=" + std::to_string(sectors) + " crc=" + Hex16(sent)};
}

// Reads the first stamp within the first sectors of flash as now written. A missing stamp, fewer
// than four bytes after it, a non-digit or a code outside minimum..maximum gives fallback.
// Example: "K72FWVER3105" with range 3000-9999 gives 3105, and "K72FWVER2500" there gives the
// fallback 3000.
uint16_t FlashUpload::FirmwareVersionCode(size_t sectors, uint16_t minimum, uint16_t maximum,
                                          uint16_t fallback) const {
  const auto image = flash_.Image().first(sectors * kSectorSize);
  const std::string_view text(reinterpret_cast<const char *>(image.data()), image.size());
  const size_t at = text.find(kVersionStamp);
  if (at == std::string_view::npos || at + kVersionStamp.size() + 4 > text.size()) return fallback;
  unsigned code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const char digit = text[at + kVersionStamp.size() + i];
    if (digit < '0' || digit > '9') return fallback;
    code = code * 10 + static_cast<unsigned>(digit - '0');
  }
  return code >= minimum && code <= maximum ? static_cast<uint16_t>(code) : fallback;
}

// Ends through Close, and installs nothing if any step of the upload was refused. Otherwise
// verified slots are copied to flash from sector 0. A 25-slot check reads the stamp in range
// 3000-9999; a 20-slot check gives 2999. Plain firmware, considered only without a check, reads
// 1000-2998 with fallback 2010.
FlashUpload::Step FlashUpload::UploadEnd() {
  if (!active_) return Step{false, "upload=none"};
  const Step closed = Close();
  if (closed.refused || refused_) {
    verified_sectors_ = 0;
    plain_firmware_ = false;
    return Step{true, (closed.text.empty() ? "" : closed.text + " ") + "firmware=not-installed"};
  }
  std::string text = "upload=ended";
  uint16_t code = 0;
  if (verified_sectors_ != 0) {
    for (size_t sector = 0; sector < verified_sectors_; ++sector) {
      const auto content =
          std::span<const uint8_t>(region_).subspan(sector * kSectorSize, kSectorSize);
      if (!flash_.EraseSector(sector) || !flash_.Write(sector, 0, content)) {
        verified_sectors_ = 0;
        plain_firmware_ = false;
        refused_ = true;
        return Step{true, "refused=flash-file " + flash_.last_error()};
      }
    }
    code = verified_sectors_ == kMaxProtectedSectors
               ? FirmwareVersionCode(verified_sectors_, 3000, 9999, 3000)
               : 2999;
  } else if (plain_firmware_) {
    code = FirmwareVersionCode(kPlainFirmwareSectors, 1000, 2998, 2010);
  }
  verified_sectors_ = 0;
  plain_firmware_ = false;
  // A code of 0 means no firmware was sent, so the version code stays as it was.
  if (code != 0) {
    if (!flash_.SetVersionCode(code)) {
      refused_ = true;
      return Step{true, "refused=flash-file " + flash_.last_error()};
    }
    text += " firmware=installed version-code=" + std::to_string(code) +
            " version=" + VersionText(code);
  }
  return Step{false, text};
}

// Close is shared by UploadEnd and Interrupt. It reports an unfinished record and any protected
// slot started beyond the verified count, and any drop sets refused_. verified_sectors_ and
// plain_firmware_ are kept for the caller to act on.
FlashUpload::Step FlashUpload::Close() {
  if (!active_) return Step{};
  std::string text;
  if (target_ == Target::kRecord && !record_written_) text += " dropped=incomplete-record";
  target_ = Target::kNone;
  record_.clear();
  // Protected sectors collected after the last passed check were never confirmed.
  for (size_t slot = 0; slot < kMaxProtectedSectors; ++slot) {
    // Example: after a 20-sector check, a started slot 22 is reported.
    if (started_[slot] && slot >= verified_sectors_) {
      text += " dropped=unchecked-protected-sectors";
      break;
    }
  }
  started_.fill(false);
  active_ = false;
  if (!text.empty()) refused_ = true;
  return Step{!text.empty(), text.empty() ? text : text.substr(1)};
}

// Never copies the region to flash or sets the version; pending firmware is only reported and
// discarded.
FlashUpload::Step FlashUpload::Interrupt() {
  if (!active_) return Step{};
  Step step = Close();
  // Firmware takes effect only with the upload end; without it the old firmware stays.
  if (verified_sectors_ != 0 || plain_firmware_) {
    step.text += std::string(step.text.empty() ? "" : " ") +
                 (verified_sectors_ != 0 ? "dropped=firmware-without-upload-end"
                                         : "firmware=not-installed reason=no-upload-end");
    step.refused = true;
    refused_ = true;
  }
  verified_sectors_ = 0;
  plain_firmware_ = false;
  return step;
}

// Only sets the flag. An active upload keeps its state, but every following step is refused.
FlashUpload::Step FlashUpload::SetWriteProtect(bool on) {
  write_protected_ = on;
  return Step{false, on ? "write-protect=on" : "write-protect=off"};
}

}  // namespace k72::vprinter
