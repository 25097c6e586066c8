// A tool's application profile ($XDG_CONFIG_HOME/VOLKENROD/<program>.ini) with the platform's
// private-profile rules (K72Platform/profile.h), so a tool names its program once.
//
//   k72::toolwindow::ApplicationProfile profile("K72CutterDemoTool");
//   int interval = profile.ReadInt("CK72CutterDemoToolDlgMain", "IntervalMs", 2000);
//   profile.WriteInt("CK72CutterDemoToolDlgMain", "IntervalMs", interval);
//   if (auto block = profile.ReadBinary("SpeedToolData", "Block-00")) ...
//
// Reads give the default (or nothing) when the file, the section or the key is missing; writes
// return false when the profile cannot be written (the thread's last error tells why).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72::toolwindow {

class ApplicationProfile {
 public:
  explicit ApplicationProfile(std::string_view program);
  // A profile at an explicit file (tests, or a tool given a profile on its command line).
  static ApplicationProfile AtFile(std::filesystem::path file);

  const std::filesystem::path &path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value = {}) const;
  int32_t ReadInt(std::string_view section, std::string_view key, int32_t default_value) const;
  std::optional<std::vector<uint8_t>> ReadBinary(std::string_view section,
                                                 std::string_view key) const;

  bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
  bool WriteInt(std::string_view section, std::string_view key, int32_t value) const;
  bool WriteBinary(std::string_view section, std::string_view key,
                   const std::vector<uint8_t> &bytes) const;

 private:
  struct FileTag {};
  ApplicationProfile(FileTag, std::filesystem::path file) : path_(std::move(file)) {}
  std::filesystem::path path_;
};

}  // namespace k72::toolwindow
