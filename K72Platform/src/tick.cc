/*
 * Supplies a 32-bit millisecond tick from the monotonic clock, with an offset tests can set, and a
 * sleep that resumes after signals.
 */
#include "K72Platform/tick.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace k72::platform {
namespace {
std::atomic<uint32_t> g_tick_shift{0};
}  // namespace

uint32_t TickCount() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // Truncating to 32 bits and adding the shift wraps modulo 2^32, about every 49.7 days.
  return static_cast<uint32_t>(ms) + g_tick_shift.load(std::memory_order_relaxed);
}

void SleepMs(uint32_t ms) noexcept {
  timespec rest{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  // nanosleep writes the unslept remainder back into rest, so each retry after EINTR sleeps only
  // what is left.
  while (nanosleep(&rest, &rest) == -1 && errno == EINTR) {
  }
}

void SetTickShiftForTesting(uint32_t shift) noexcept {
  g_tick_shift.store(shift, std::memory_order_relaxed);
}

}  // namespace k72::platform
