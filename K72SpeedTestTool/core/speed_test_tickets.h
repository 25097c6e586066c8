// The bytes a speed test sends, built with the toolbox encoders (K72TB.h): the set-up block sent
// once, and the 10 cm test tickets with their running metre counter.
//
//   namespace st = k72::speedtest;
//   std::vector<uint8_t> setup = st::BuildSetupBlock(240);
//   std::tm now = ...;                                      // the typical ticket's date and time
//   std::vector<uint8_t> ticket = st::BuildTicket(st::TicketType::kFull, 240, 100, &now);
//   // ticket 10 of a run: counter " 0001.00 METERS " printed reversed
//
// Every ticket starts with the printing set-up (registered set off, extended speed, rotation
// "0" 0, quality 1, energy correction 90, 12 x 24 print mode, line pitch 0), then the body of its
// type, then a 10-row paper feed. A ticket whose printed length is a whole number of metres
// prints its counter white on black.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace k72::speedtest {

enum class TicketType : int32_t { kStandard = 0, kTypical = 1, kFull = 2 };

// Each ticket is this long; a run prints length / 10 tickets.
inline constexpr int32_t kTicketCm = 10;
// Commands are built into a block of this size, as the printer takes them in one write.
inline constexpr size_t kCommandBlockBytes = 2000;

// speed limited to 30 ... 240 mm/s.
int32_t ClampSpeed(int32_t speed);
// The time the printer needs for one ticket's 10 cm at speed (30 ... 240).
uint32_t TicketPaperMs(int32_t speed);
// The pause after the first ticket at speed: the time the printer needs for 10 cm, less 200 ms,
// so that the next ticket is there 200 ms before the paper needs it (216 ms at 240 mm/s,
// 3133 ms at 30 mm/s).
uint32_t PauseAfterTicketMs(int32_t speed);
// The pause after tickets_written tickets, ms_since_first after the first one was written: each
// ticket goes out 200 ms before the printer, printing since the first one arrived, needs it.
// Counting from the first ticket keeps the run from drifting ahead of the paper where a write
// returns before the printer took the bytes (a buffering line), and from falling behind where a
// write waits for the printer. 0 when the next ticket is already due.
uint32_t PauseBeforeNextTicketMs(int32_t speed, int32_t tickets_written, uint32_t ms_since_first);

// " 0001.00 METERS " for printed = 100 cm.
std::string CounterText(int32_t printed_cm);

// The block sent once before the tickets: the set-up with the basic print speed (96) as well.
std::vector<uint8_t> BuildSetupBlock(int32_t speed);
// One ticket of type for speed, the counter showing printed_cm. local_time is the typical
// ticket's date and time (null: printed as empty texts). Empty when the commands do not fit
// kCommandBlockBytes (they always do for the listed speeds and lengths) or the type is unknown.
std::vector<uint8_t> BuildTicket(TicketType type, int32_t speed, int32_t printed_cm,
                                 const std::tm *local_time);

}  // namespace k72::speedtest
