// The settings record and its three profile entries.
#include "upload_tool_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "K72Platform/profile.h"

namespace k72::uploadtool {
namespace {

// Printer name fills bytes 0-299 and the version code bytes 302-303; no accessor here touches
// bytes 300-301, but they are still saved and loaded with the blocks.
constexpr size_t kPrinterNameOffset = 0;
constexpr size_t kFirmwareVersionOffset = 302;
constexpr size_t kFirstPathOffset = 304;
// Offset and length of each profile entry; 1000 + 1000 + 124 covers the 2124-byte record with no
// gap or overlap.
constexpr size_t kSlices[3][2] = {{0, 1000}, {1000, 1000}, {2000, 124}};
// Seven 260-byte paths from 304 end exactly at the record's end: 304 + 7 * 260 = 2124.
static_assert(kFirstPathOffset + kFileGroupCount * kPathSize == kSettingsSize);

size_t PathOffset(FileGroup group) {
  // Example: kBinary (6) starts at 304 + 6 * 260 = 1864 and ends at byte 2123.
  return kFirstPathOffset + static_cast<size_t>(group) * kPathSize;
}

}  // namespace

UploadToolSettings::UploadToolSettings() {
  // All other bytes start as zero, so the name and every path read as empty.
  setFirmwareVersion(3000);
}

std::string UploadToolSettings::Text(size_t offset, size_t size) const {
  const auto *start = reinterpret_cast<const char *>(bytes_.data() + offset);
  // strnlen stops at the field's size, so a field with no zero byte yields exactly size bytes and
  // never runs into the next field.
  return std::string(start, strnlen(start, size));
}

void UploadToolSettings::SetText(size_t offset, size_t size, std::string_view text) {
  // The whole field is zeroed first and at most size - 1 bytes are copied, so its last byte always
  // stays zero; a 300-byte path keeps 259.
  std::fill_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), size, uint8_t{0});
  std::memcpy(bytes_.data() + offset, text.data(), std::min(text.size(), size - 1));
}

std::string UploadToolSettings::printerName() const {
  return Text(kPrinterNameOffset, kPrinterNameSize);
}

void UploadToolSettings::setPrinterName(std::string_view name) {
  SetText(kPrinterNameOffset, kPrinterNameSize, name);
}

uint16_t UploadToolSettings::firmwareVersion() const {
  // Little-endian: low byte first, so 3000 (0x0BB8) is stored as 0xB8 then 0x0B.
  return static_cast<uint16_t>(bytes_[kFirmwareVersionOffset] | bytes_[kFirmwareVersionOffset + 1]
                                                                    << 8);
}

void UploadToolSettings::setFirmwareVersion(uint16_t code) {
  bytes_[kFirmwareVersionOffset] = static_cast<uint8_t>(code);
  bytes_[kFirmwareVersionOffset + 1] = static_cast<uint8_t>(code >> 8);
}

std::string UploadToolSettings::path(FileGroup group) const {
  return Text(PathOffset(group), kPathSize);
}

void UploadToolSettings::setPath(FileGroup group, std::string_view path) {
  SetText(PathOffset(group), kPathSize, path);
}

std::string BlockName(int block) {
  char name[16];
  // Two digits with a leading zero: block 1 gives "Block-01".
  std::snprintf(name, sizeof name, "Block-%2.2d", block);
  return name;
}

void LoadSettings(SettingsStore &store, UploadToolSettings &settings) {
  for (int block = 0; block < 3; ++block) {
    const auto [offset, size] = kSlices[block];
    const std::optional<std::vector<uint8_t>> stored = store.Read(BlockName(block));
    // A missing entry or one of another length is skipped, leaving that slice as it was, so a
    // partial profile still loads the good blocks.
    if (!stored || stored->size() != size) continue;
    std::copy(stored->begin(), stored->end(),
              settings.bytes().begin() + static_cast<ptrdiff_t>(offset));
  }
}

bool SaveSettings(SettingsStore &store, const UploadToolSettings &settings) {
  bool ok = true;
  for (int block = 0; block < 3; ++block) {
    const auto [offset, size] = kSlices[block];
    const auto begin = settings.bytes().begin() + static_cast<ptrdiff_t>(offset);
    // Write is evaluated before ok, so all three entries are attempted even after a failure.
    ok = store.Write(BlockName(block),
                     std::vector<uint8_t>(begin, begin + static_cast<ptrdiff_t>(size))) &&
         ok;
  }
  return ok;
}

std::optional<std::vector<uint8_t>> ProfileSettingsStore::Read(const std::string &key) {
  return platform::GetProfileBinary(path_, kSettingsSection, key);
}

bool ProfileSettingsStore::Write(const std::string &key, const std::vector<uint8_t> &bytes) {
  return platform::WriteProfileBinary(path_, kSettingsSection, key, bytes);
}

}  // namespace k72::uploadtool
