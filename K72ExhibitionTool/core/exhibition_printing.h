// What the exhibition prints: the speed and density labels, the ticket files, and the limits
// and energy correction behind them. Each function prints one document on a printer and says
// whether it was handed to the spooler.
//
//   const int speed = LimitSpeed(150 + 50);                  // 200
//   PrintSpeedLabel("K-72 Left", speed, /*density=*/0);      // "    200 mm/sec"
//   TicketResult r = PrintTicketFile("K-72 Left", dir / "K72TicketNr01.prn", speed, 0);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace k72::exhibition {

inline constexpr int kStartSpeed = 150;
inline constexpr int kStartDensity = 0;

// Speeds in mm/s, 50 to 250; densities in percent, -100 to 100.
int LimitSpeed(int speed);
int LimitDensity(int density);
// The energy correction for a density: 0 at -100 %, 80 at 0 %, 160 at +100 %.
uint8_t EnergyCorrection(int density);

// The panel texts: "150 mm/sec", "+010 %", "EMPTY" / "03 jobs" / "UNDEFINED" (count -1).
std::string SpeedText(int speed);
std::string DensityText(int density);
std::string SpoolerText(int job_count);

bool PrintSpeedLabel(const std::string &printer, int speed, int density);
bool PrintDensityLabel(const std::string &printer, int speed, int density);

enum class TicketResult { kPrinted, kMissing, kUnreadable, kEmpty, kNotPrinted };
TicketResult PrintTicketFile(const std::string &printer, const std::filesystem::path &file,
                             int speed, int density);
// What went wrong, for the window: "" for kPrinted.
std::string TicketProblem(TicketResult result, const std::filesystem::path &file);

// The ticket file of ticket 1 to 3: "K72TicketNr01.prn" ...
std::string TicketFileName(int ticket);

}  // namespace k72::exhibition
