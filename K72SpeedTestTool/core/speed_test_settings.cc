/*
 * Converts the tool's settings between the struct and the fixed 216-byte record kept in the
 * profile, loads and stores that record, and builds the speed and length lists the window shows,
 * with their item texts. EncodeSettingsRecord and DecodeSettingsRecord undo each other for names
 * under 204 bytes, and LoadSettings and StoreSettings wrap them around the profile calls.
 * SelectionFor turns a stored value into a list row, and LeadingNumber reads the value back from
 * the selected row's text, so a value goes number, item text, number.
 */
#include "speed_test_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "K72Platform/profile.h"

namespace k72::speedtest {
namespace {

// Writes the four bytes least significant first whatever the host's byte order; 240 gives F0 00 00
// 00.
void PutLe32(uint8_t *at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Reassembles through uint32_t, so a negative value such as -1 (FF FF FF FF) comes back unchanged.
int32_t GetLe32(const uint8_t *at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// Ascending, with growing steps: 10 values up to 1000, 18 up to 10000, 18 up to 100000, 46 in all.
// SelectionFor's count of smaller choices is a row index only because the list ascends.
std::vector<int32_t> MakeLengthChoices() {
  std::vector<int32_t> lengths;
  for (int32_t cm = 100; cm <= 1000; cm += 100) lengths.push_back(cm);
  for (int32_t cm = 1500; cm <= 10000; cm += 500) lengths.push_back(cm);
  for (int32_t cm = 15000; cm <= 100000; cm += 5000) lengths.push_back(cm);
  return lengths;
}

}  // namespace

std::vector<uint8_t> EncodeSettingsRecord(const SpeedTestSettings &settings) {
  // The record starts all zero, so the name's terminator and the unused name bytes are zeros.
  std::vector<uint8_t> record(kSettingsRecordBytes, 0);
  // At most 203 bytes are copied, so at least one zero byte always stays before the numbers.
  const size_t name_bytes = std::min(settings.printer.size(), kPrinterNameBytes - 1);
  std::memcpy(record.data(), settings.printer.data(), name_bytes);
  PutLe32(record.data() + kPrinterNameBytes, settings.speed);
  PutLe32(record.data() + kPrinterNameBytes + 4, settings.length);
  PutLe32(record.data() + kPrinterNameBytes + 8, settings.ticket_type);
  return record;
}

std::optional<SpeedTestSettings> DecodeSettingsRecord(std::span<const uint8_t> bytes) {
  if (bytes.size() != kSettingsRecordBytes) return std::nullopt;
  SpeedTestSettings settings;
  const auto *name = reinterpret_cast<const char *>(bytes.data());
  // strnlen stops at the first zero or after 204 bytes, so a name that fills the field without a
  // terminator is still read without running into the speed.
  settings.printer.assign(name, strnlen(name, kPrinterNameBytes));
  settings.speed = GetLe32(bytes.data() + kPrinterNameBytes);
  settings.length = GetLe32(bytes.data() + kPrinterNameBytes + 4);
  settings.ticket_type = GetLe32(bytes.data() + kPrinterNameBytes + 8);
  return settings;
}

SpeedTestSettings LoadSettings(const std::filesystem::path &profile) {
  const std::optional<std::vector<uint8_t>> stored =
      k72::platform::GetProfileBinary(profile, kSettingsSection, kSettingsKey);
  if (!stored) return SpeedTestSettings{};
  return DecodeSettingsRecord(*stored).value_or(SpeedTestSettings{});
}

bool StoreSettings(const std::filesystem::path &profile, const SpeedTestSettings &settings) {
  return k72::platform::WriteProfileBinary(profile, kSettingsSection, kSettingsKey,
                                           EncodeSettingsRecord(settings));
}

const std::vector<int32_t> &SpeedChoices() {
  // Built once, on the first call; 30, 40, ... 240 gives 22 entries.
  static const std::vector<int32_t> speeds = [] {
    std::vector<int32_t> list;
    for (int32_t speed = kSlowestSpeed; speed <= kFastestSpeed; speed += 10) list.push_back(speed);
    return list;
  }();
  return speeds;
}

const std::vector<int32_t> &LengthChoices() {
  static const std::vector<int32_t> lengths = MakeLengthChoices();
  return lengths;
}

std::string SpeedItemText(int32_t speed) {
  char text[32];
  // The precision pads to at least three digits: 60 gives "060 MM/SEC ".
  std::snprintf(text, sizeof text, "%3.3d MM/SEC ", speed);
  return text;
}

std::string LengthItemText(int32_t length) {
  char text[32];
  std::snprintf(text, sizeof text, "%d CM ", length);
  return text;
}

// Example: stored 165 has 30 ... 160 below it, 14 choices, so row 14 ("170") is chosen. Stored 250
// has all 22 below it and gives -1. A value at or below the first choice gives 0.
int SelectionFor(const std::vector<int32_t> &choices, int32_t stored) {
  const auto below = std::count_if(choices.begin(), choices.end(),
                                   [stored](int32_t choice) { return choice < stored; });
  return below < static_cast<std::ptrdiff_t>(choices.size()) ? static_cast<int>(below) : -1;
}

// Skips spaces and tabs and takes one optional sign. "-5 CM" gives -5, while "-" or "MM" gives
// fallback.
int32_t LeadingNumber(const std::string &text, int32_t fallback) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return fallback;
  int64_t value = 0;
  // Stops adding digits once the value reaches 0x7FFFFFFF, so the int64_t never overflows;
  // "99999999999" gives 2147483647.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 0x7FFFFFFF)
    value = value * 10 + (text[at++] - '0');
  value = std::min<int64_t>(value, 0x7FFFFFFF);
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace k72::speedtest
