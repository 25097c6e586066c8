// The printer's flash memory: 256 sectors of 4096 bytes, erased to FF, kept in memory or, when a
// file is named, in that file mapped into memory (exactly 1 MiB, the sectors in order), so that
// every write is in the file at once and survives the printer being killed or restarted. Beside the
// file, "<file>.state" keeps the version code of the firmware held in flash. The flash also knows
// where things live for that firmware (FlashLayout).
//
//   std::string error;
//   auto flash = k72::vprinter::Flash::Open("printer.flash", 3000, error);  // or Flash(3000)
//   if (!flash) die(error);
//   flash->EraseSector(25);
//   flash->Write(25, 0, glyphs);               // into sector 25 at offset 0
//   std::span<const uint8_t> s = flash->Sector(25);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace k72::vprinter {

inline constexpr size_t kSectorSize = 4096;
inline constexpr size_t kSectorCount = 256;
inline constexpr size_t kFlashSize = kSectorSize * kSectorCount;

// Where the firmware, the character sets and the records sit in flash. It follows the version
// code of the firmware the printer runs: from 3000 on the firmware takes sectors 0 to 24 and
// everything after it moves up by five sectors.
struct FlashLayout {
  uint8_t firmware_sectors;  // 20 or 25, from sector 0
  uint8_t primary_small;     // 8 x 16 set, one sector
  uint8_t primary_large;     // 12 x 24 set, four sectors
  uint8_t secondary_small;
  uint8_t secondary_large;
  uint8_t configuration;
  uint8_t manufacturing;
  uint8_t wide_first;  // the wide character set: sectors 128 to 255
};
FlashLayout LayoutFor(uint16_t version_code);

// "V" followed by the version code as a version number: 3000 gives V3.00, 2010 V2.01, 1310 V1.31.
std::string VersionText(uint16_t version_code);

class Flash {
 public:
  // An erased flash in memory only, holding firmware of version_code.
  explicit Flash(uint16_t version_code);
  // The flash kept in path: an existing file must be exactly kFlashSize bytes; a missing one is
  // created erased. The version code comes from "<path>.state" when that exists, else
  // default_version_code (and the state file is written). Null with error set on failure; an
  // existing file of the wrong size is left untouched.
  static std::unique_ptr<Flash> Open(const std::string &path, uint16_t default_version_code,
                                     std::string &error);
  ~Flash();
  Flash(const Flash &) = delete;
  Flash &operator=(const Flash &) = delete;

  std::span<const uint8_t> Sector(size_t sector) const;
  std::span<const uint8_t> Image() const { return {image_, kFlashSize}; }

  // Sets the sector to FF. False for a sector number beyond the flash.
  bool EraseSector(size_t sector);
  // Writes data at offset within sector; offset + size must stay within the sector.
  bool Write(size_t sector, size_t offset, std::span<const uint8_t> data);

  uint16_t version_code() const { return version_code_; }
  FlashLayout layout() const { return LayoutFor(version_code_); }
  // Records the version of newly installed firmware (and in the state file).
  bool SetVersionCode(uint16_t version_code);

  const std::string &path() const { return path_; }
  const std::string &last_error() const { return last_error_; }

 private:
  bool SaveState();

  std::vector<uint8_t> memory_;  // the image when no file backs it
  uint8_t *image_ = nullptr;     // memory_ or the file's mapping
  uint16_t version_code_;
  std::string path_;  // empty: memory only
  int fd_ = -1;
  std::string last_error_;
};

}  // namespace k72::vprinter
