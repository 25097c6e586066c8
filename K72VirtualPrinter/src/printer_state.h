// The printer's conditions (set by the control interface or by what it prints) and the four
// status bytes it answers to 1D 61 02 and 1D 61 16.
//
//   k72::vprinter::PrinterState state;
//   state.conditions.paper_low = true;
//   state.conditions.temperature = 31;
//   std::array<uint8_t, 4> bytes = state.StatusBytes(flags);   // C0 00 1F 00 and so on
//
// Byte 0: bit 7 power on, 6 out of paper, 5 paper low, 4 paper jam, 3 last printout incomplete,
//         2 temperature alert, 1 presenting ticket, 0 fatal error.
// Byte 1: bit 7 cover open, bit 6 busy (print work waiting at the emulated speed), bit 5 always 0,
//         bits 4-0 the number of tickets cut, modulo 32.
// Byte 2: the print-head temperature in degrees Celsius, -42 to 85, as a 7-bit two's complement
//         number (t & 7F).
// Byte 3: bit 0 upload in progress, bit 1 last upload refused, bit 2 flash write-protected,
//         bit 3 firmware verified and waiting for the upload end; bits 7-4 always 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace k72::vprinter {

inline constexpr int kMinTemperature = -42;
inline constexpr int kMaxTemperature = 85;
// At this head temperature and above the printer reports a temperature alert by itself.
inline constexpr int kAlertTemperature = 60;

struct Conditions {
  bool power_on = true;  // off: standby, status answered with bit 7 clear, nothing else done
  bool paper_out = false;
  bool paper_low = false;
  bool jam = false;
  bool cover_open = false;
  bool fatal_error = false;
  bool presenting = false;         // a ticket waits in the presenter to be taken
  bool incomplete = false;         // the last printout lost commands (see PrinterState)
  bool temperature_alert = false;  // forced alert; also set by temperature >= kAlertTemperature
  bool mute = false;               // answers nothing at all (a line that went dead)
  int temperature = 25;
};

// What the flash upload contributes to byte 3.
struct UploadFlags {
  bool active = false;
  bool refused = false;
  bool write_protected = false;
  bool firmware_pending = false;
};

// Byte 2 for a temperature, clamped to -42..85.
uint8_t EncodeTemperature(int celsius);

// A printout is the printing commands from one boundary to the next: a cut (printed or lost), or
// a status request
// 1D 61 02 (answered after everything before it, as hosts ask at the end of a job). A printing
// command lost to a blocking condition sets "incomplete" at once; a printout carried out with
// nothing lost clears it at its boundary, cut or not.
class PrinterState {
 public:
  Conditions conditions;
  unsigned tickets_cut = 0;
  bool busy = false;

  // A printing command was carried out (printed) or lost (blocked).
  void PrintCommandDone(bool printed);
  // The printout ends here (a cut carried out, a 1D 61 02 status request).
  void PrintoutBoundary();

  // Printing stops while the printer is off, out of paper, jammed, open or in fatal error.
  bool PrintingBlocked() const;
  // The first condition that blocks printing, as a word for the journal ("paper-out"), or "".
  std::string BlockReason() const;
  std::array<uint8_t, 4> StatusBytes(const UploadFlags &upload) const;

 private:
  bool printout_printed_ = false;  // since the last boundary
  bool printout_lost_ = false;
};

}  // namespace k72::vprinter
