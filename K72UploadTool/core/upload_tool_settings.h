// The upload tool's settings record: 2124 bytes, little-endian, kept in the application profile
// section "UploadToolData" as three binary entries Block-00 (bytes 0-999), Block-01 (1000-1999)
// and Block-02 (2000-2123). An entry is taken only when its length is exactly its slice's.
//
//   UploadToolSettings settings;                       // start values: code 3000, no paths
//   LoadSettings(store, settings);
//   settings.SetPath(FileGroup::kFirmware, "/data/main.K72FW");
//   SaveSettings(store, settings);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72::uploadtool {

inline constexpr size_t kSettingsSize = 2124;
inline constexpr size_t kPrinterNameSize = 300;
inline constexpr size_t kPathSize = 260;
inline constexpr const char *kSettingsSection = "UploadToolData";

// The seven file groups in the record's order.
enum class FileGroup {
  kFirmware,
  kPrimary08x16,
  kPrimary12x24,
  kSecondary08x16,
  kSecondary12x24,
  kWideCharset,
  kBinary,
};
inline constexpr int kFileGroupCount = 7;

// The record byte for byte; text fields are zero-terminated 8-bit texts.
class UploadToolSettings {
 public:
  UploadToolSettings();

  std::string printerName() const;
  void setPrinterName(std::string_view name);
  uint16_t firmwareVersion() const;
  void setFirmwareVersion(uint16_t code);
  std::string path(FileGroup group) const;
  // Stores path cut to 259 bytes.
  void setPath(FileGroup group, std::string_view path);

  const std::array<uint8_t, kSettingsSize> &bytes() const { return bytes_; }
  std::array<uint8_t, kSettingsSize> &bytes() { return bytes_; }

 private:
  std::string Text(size_t offset, size_t size) const;
  void SetText(size_t offset, size_t size, std::string_view text);

  std::array<uint8_t, kSettingsSize> bytes_{};
};

// Where the entries live: the application profile, or a map in tests.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::optional<std::vector<uint8_t>> Read(const std::string &key) = 0;
  virtual bool Write(const std::string &key, const std::vector<uint8_t> &bytes) = 0;
};

// "Block-00", "Block-01", "Block-02".
std::string BlockName(int block);
// Copies each stored entry of the right length over its slice; others keep their values.
void LoadSettings(SettingsStore &store, UploadToolSettings &settings);
// Writes the three entries; false when one could not be written.
bool SaveSettings(SettingsStore &store, const UploadToolSettings &settings);

// The application profile of a program (K72Platform profiles), section "UploadToolData".
class ProfileSettingsStore : public SettingsStore {
 public:
  explicit ProfileSettingsStore(std::string profilePath) : path_(std::move(profilePath)) {}
  std::optional<std::vector<uint8_t>> Read(const std::string &key) override;
  bool Write(const std::string &key, const std::vector<uint8_t> &bytes) override;

 private:
  std::string path_;
};

}  // namespace k72::uploadtool
