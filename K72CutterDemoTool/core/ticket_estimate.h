// The status line of an automatic run: which ticket prints, how many follow and how long the
// rest of the run takes at the interval.
//
//   EstimateText(1, 3, 2000) == "PRINTING TICKET 2\n2 TICKETS TO PRINT\nESTIMATED TIME TO GO
//   00:00:06"
#pragma once

#include <cstdint>
#include <string>

namespace k72::cutterdemo {

// ticket_number: the run's ticket number before this ticket (the line counts it up by one);
// remaining: tickets still to print, this one included (at least 1); interval_ms: 0 counts as
// 1. The time to go is remaining × interval in whole seconds.
std::string EstimateText(uint32_t ticket_number, uint32_t remaining, uint32_t interval_ms);

}  // namespace k72::cutterdemo
