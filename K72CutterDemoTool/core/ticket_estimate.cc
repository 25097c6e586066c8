#include "ticket_estimate.h"

#include <cstdio>

namespace k72::cutterdemo {

std::string EstimateText(uint32_t ticket_number, uint32_t remaining, uint32_t interval_ms) {
  // 64 bits: a long run at a long interval must not wrap to a short estimate.
  const uint64_t seconds = uint64_t{remaining} * (interval_ms == 0 ? 1u : interval_ms) / 1000;
  char text[160];
  std::snprintf(
      text, sizeof text,
      "PRINTING TICKET %lu\n%lu TICKETS TO PRINT\nESTIMATED TIME TO GO "
      "%2.2lu:%2.2lu:%2.2lu",
      static_cast<unsigned long>(ticket_number + 1u), static_cast<unsigned long>(remaining - 1u),
      static_cast<unsigned long>(seconds / 3600), static_cast<unsigned long>((seconds % 3600) / 60),
      static_cast<unsigned long>(seconds % 60));
  return text;
}

}  // namespace k72::cutterdemo
