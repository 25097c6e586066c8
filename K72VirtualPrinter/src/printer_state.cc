/*
 * Derives the printer's reports from its conditions: which condition stops printing, the four
 * status bytes, and the bookkeeping behind the incomplete-printout bit. Printing commands report
 * through PrintCommandDone and boundaries through PrintoutBoundary, and StatusBytes then reads the
 * flag they leave.
 */
#include "printer_state.h"

#include <algorithm>

namespace k72::vprinter {

uint8_t EncodeTemperature(int celsius) {
  const int clamped = std::clamp(celsius, kMinTemperature, kMaxTemperature);
  // Clamping first keeps the value inside what seven bits of two's complement can hold, and the
  // mask keeps those seven bits: -1 gives 0x7F and -42 (0xD6) gives 0x56.
  return static_cast<uint8_t>(clamped & 0x7F);
}

void PrinterState::PrintCommandDone(bool printed) {
  if (printed) {
    printout_printed_ = true;
  } else {
    printout_lost_ = true;
    // One lost command marks the printout incomplete at once, without waiting for its boundary.
    conditions.incomplete = true;
  }
}

void PrinterState::PrintoutBoundary() {
  // The flag clears only when something printed and nothing was lost, so a boundary after an empty
  // printout leaves it as it was.
  if (printout_printed_ && !printout_lost_) conditions.incomplete = false;
  printout_printed_ = false;
  printout_lost_ = false;
}

bool PrinterState::PrintingBlocked() const {
  return !BlockReason().empty();
}

std::string PrinterState::BlockReason() const {
  // The first match is the one reported, so power-off wins over a jam or an open cover.
  if (!conditions.power_on) return "power-off";
  if (conditions.fatal_error) return "fatal-error";
  if (conditions.cover_open) return "cover-open";
  if (conditions.jam) return "jam";
  if (conditions.paper_out) return "paper-out";
  return "";
}

std::array<uint8_t, 4> PrinterState::StatusBytes(const UploadFlags &upload) const {
  const Conditions &c = conditions;
  const bool alert = c.temperature_alert || c.temperature >= kAlertTemperature;
  std::array<uint8_t, 4> bytes{};
  bytes[0] = static_cast<uint8_t>((c.power_on ? 0x80 : 0) | (c.paper_out ? 0x40 : 0) |
                                  (c.paper_low ? 0x20 : 0) | (c.jam ? 0x10 : 0) |
                                  (c.incomplete ? 0x08 : 0) | (alert ? 0x04 : 0) |
                                  (c.presenting ? 0x02 : 0) | (c.fatal_error ? 0x01 : 0));
  bytes[1] =
      static_cast<uint8_t>((c.cover_open ? 0x80 : 0) | (busy ? 0x40 : 0) | (tickets_cut & 0x1F));
  bytes[2] = EncodeTemperature(c.temperature);
  bytes[3] = static_cast<uint8_t>((upload.active ? 0x01 : 0) | (upload.refused ? 0x02 : 0) |
                                  (upload.write_protected ? 0x04 : 0) |
                                  (upload.firmware_pending ? 0x08 : 0));
  return bytes;
}

}  // namespace k72::vprinter
