/*
 * Maps CutterDemoSettings to and from five named entries of one profile section. Loading starts
 * from the struct's defaults and lets each stored entry replace one field; storing writes every
 * field back under the same key.
 */
#include "cutter_demo_settings.h"

#include "K72Platform/profile.h"

namespace k72::cutterdemo {

namespace kp = k72::platform;

CutterDemoSettings LoadCutterDemoSettings(const std::filesystem::path &profile) {
  CutterDemoSettings settings;
  settings.printer = kp::ReadProfileString(profile, kSettingsSection, "PrinterDriver", "");
  settings.ticket_number =
      kp::GetProfileInt(profile, kSettingsSection, "TicketNr", settings.ticket_number);
  settings.tickets_left =
      kp::GetProfileInt(profile, kSettingsSection, "NrOfTickets", settings.tickets_left);
  settings.interval_ms =
      kp::GetProfileInt(profile, kSettingsSection, "IntervalMs", settings.interval_ms);
  // For example, a stored -1 becomes 4294967295 as uint32_t, and 4294967295 % 5 gives 0; a stored
  // 7 gives 2.
  settings.cut_option =
      static_cast<uint32_t>(kp::GetProfileInt(profile, kSettingsSection, "CutOption", 0)) % 5;
  return settings;
}

bool StoreCutterDemoSettings(const std::filesystem::path &profile,
                             const CutterDemoSettings &settings) {
  // &= keeps every later write running after one fails, and the result is false if any write
  // failed.
  bool ok = kp::WriteProfileString(profile, kSettingsSection, "PrinterDriver", settings.printer);
  ok &= kp::WriteProfileInt(profile, kSettingsSection, "TicketNr", settings.ticket_number);
  ok &= kp::WriteProfileInt(profile, kSettingsSection, "NrOfTickets", settings.tickets_left);
  ok &= kp::WriteProfileInt(profile, kSettingsSection, "IntervalMs", settings.interval_ms);
  ok &= kp::WriteProfileInt(profile, kSettingsSection, "CutOption",
                            static_cast<int32_t>(settings.cut_option));
  return ok;
}

}  // namespace k72::cutterdemo
