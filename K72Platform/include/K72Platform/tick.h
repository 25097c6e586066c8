// Millisecond tick count and sleeping.
//
// TickCount() is CLOCK_MONOTONIC in milliseconds, truncated to 32 bits, so it wraps to 0
// after about 49.7 days like the counter the suite's time stamps were designed for. Tests
// move it close to the wrap with SetTickShiftForTesting() instead of waiting.
//
//   uint32_t start = k72::platform::TickCount();
//   k72::platform::SleepMs(20);
//   uint32_t elapsed = k72::platform::TickCount() - start;
#pragma once

#include <cstdint>

namespace k72::platform {

// Milliseconds since an arbitrary start, plus the test shift, modulo 2^32.
uint32_t TickCount() noexcept;

// Blocks the calling thread for at least ms milliseconds (restarted after signals).
void SleepMs(uint32_t ms) noexcept;

// Adds shift to every later TickCount() of this process (0 restores the plain clock).
void SetTickShiftForTesting(uint32_t shift) noexcept;

}  // namespace k72::platform
