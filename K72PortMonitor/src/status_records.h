// The port monitor's share of the printers' status records ("K72-STATUS", K72PrinterStatus in
// K72TB.h): the printer's status word with the tick stamp of its reading, the firmware version
// text, and the job bits printing (0x04), printed (0x08) and confirmed (0x10) with the number of
// the last confirmed job. Every change is a read-modify-write under the global lock
// "Global\K72GblMutex", like the applications' own changes.
//
//   const uint8_t status[4] = {0x80, 0x00, 0x19, 0x00};
//   k72::monitor::StoreStatus({"K-72 Receipt"}, status);
//   k72::monitor::AddJobBits("K-72 Receipt", 7, 0x04);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k72::monitor {

inline constexpr uint32_t kJobPrinting = 0x04;
inline constexpr uint32_t kJobPrinted = 0x08;
inline constexpr uint32_t kJobConfirmed = 0x10;

// Stores the four status bytes (byte 0 in the low byte of the word) and the current tick count
// as their stamp in the record of every printer named. False when a record could not be
// written (the rest are still written).
bool StoreStatus(const std::vector<std::string> &printers, std::span<const uint8_t, 4> status);

// Stores the firmware version text (cut to 13 characters) in every printer's record.
bool StoreFirmwareVersion(const std::vector<std::string> &printers, std::string_view text);

// ORs bits into the job's entry; with kJobConfirmed the job also becomes the last confirmed job.
bool AddJobBits(const std::string &printer, uint8_t job, uint32_t bits);

}  // namespace k72::monitor
