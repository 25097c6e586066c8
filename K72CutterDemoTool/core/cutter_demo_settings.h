// The cutter demo's own settings, kept in its application profile under
// [CK72CutterDemoToolDlgMain].
//
//   const auto ini = k72::platform::ApplicationProfilePath("K72CutterDemoTool");
//   CutterDemoSettings settings = LoadCutterDemoSettings(ini);   // defaults where missing
//   settings.cut_option = 2;
//   StoreCutterDemoSettings(ini, settings);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace k72::cutterdemo {

inline constexpr char kProgramName[] = "K72CutterDemoTool";
inline constexpr char kSettingsSection[] = "CK72CutterDemoToolDlgMain";

struct CutterDemoSettings {
  std::string printer;          // "PrinterDriver": the selected printer's name
  int32_t ticket_number = 1;    // "TicketNr": printed on the next automatic ticket
  int32_t tickets_left = 1000;  // "NrOfTickets": automatic tickets still to print
  int32_t interval_ms = 2000;   // "IntervalMs": time between automatic tickets
  uint32_t cut_option = 0;      // "CutOption": 0 none, 1 full, 2 full + present, 3 partial,
                                // 4 partial + present
};

// The stored settings, with the defaults where an entry is missing; the cut option is taken
// modulo 5 as an unsigned number.
CutterDemoSettings LoadCutterDemoSettings(const std::filesystem::path &profile);
// Writes all five entries; false when the profile could not be written.
bool StoreCutterDemoSettings(const std::filesystem::path &profile,
                             const CutterDemoSettings &settings);

}  // namespace k72::cutterdemo
