// The speed test tool's settings: the record that survives between runs (printer, speed, length,
// ticket type), its 216-byte stored form in the application profile, and the choices the window
// lists for speed, length and ticket type.
//
//   namespace st = k72::speedtest;
//   st::SpeedTestSettings settings = st::LoadSettings(profile);     // defaults when unusable
//   int row = st::SelectionFor(st::SpeedChoices(), settings.speed);  // 165 selects 170
//   settings.speed = 240;
//   st::StoreSettings(profile, settings);
//
// The stored value is section "SpeedToolData", key "Block-00": a 204-byte zero-terminated
// printer name, then speed, length and ticket type as 32-bit little-endian integers. A stored
// value of any other length than 216 bytes is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace k72::speedtest {

inline constexpr int32_t kDefaultSpeed = 160;     // mm/s
inline constexpr int32_t kDefaultLength = 500;    // cm
inline constexpr int32_t kDefaultTicketType = 0;  // standard
inline constexpr int32_t kSlowestSpeed = 30;
inline constexpr int32_t kFastestSpeed = 240;

inline constexpr size_t kPrinterNameBytes = 204;
inline constexpr size_t kSettingsRecordBytes = kPrinterNameBytes + 3 * 4;  // 216
inline constexpr const char *kSettingsSection = "SpeedToolData";
inline constexpr const char *kSettingsKey = "Block-00";

struct SpeedTestSettings {
  std::string printer;  // at most kPrinterNameBytes - 1 bytes are kept
  int32_t speed = kDefaultSpeed;
  int32_t length = kDefaultLength;
  int32_t ticket_type = kDefaultTicketType;

  bool operator==(const SpeedTestSettings &) const = default;
};

// The record's stored bytes. A longer printer name is cut to 203 bytes.
std::vector<uint8_t> EncodeSettingsRecord(const SpeedTestSettings &settings);
// The settings in bytes, or nothing unless they are exactly kSettingsRecordBytes long. The name
// ends at its first zero byte (or after 204 bytes).
std::optional<SpeedTestSettings> DecodeSettingsRecord(std::span<const uint8_t> bytes);

// The stored settings of the profile file, or the defaults when there are none or the stored
// value has the wrong length.
SpeedTestSettings LoadSettings(const std::filesystem::path &profile);
// Stores the record; false when the profile cannot be written (the thread's last error says why).
bool StoreSettings(const std::filesystem::path &profile, const SpeedTestSettings &settings);

// The listed speeds (30 to 240 mm/s in steps of 10) and lengths (100 to 1000 cm in steps of 100,
// 1500 to 10000 in steps of 500, 15000 to 100000 in steps of 5000).
const std::vector<int32_t> &SpeedChoices();
const std::vector<int32_t> &LengthChoices();
// List texts: "060 MM/SEC ", "1500 CM ", and the ticket types by number.
std::string SpeedItemText(int32_t speed);
std::string LengthItemText(int32_t length);
inline constexpr std::array<const char *, 3> kTicketTypeNames = {"STANDARD", "TYPICAL", "FULL"};

// The row a stored value selects: the number of choices below it (so a value between two
// choices selects the higher one); -1 (no selection) when every choice is below it.
int SelectionFor(const std::vector<int32_t> &choices, int32_t stored);

// The decimal number at the start of a list text ("170 MM/SEC " gives 170), or fallback when the
// text starts with no digits.
int32_t LeadingNumber(const std::string &text, int32_t fallback);

}  // namespace k72::speedtest
