// Millisecond time stamps on the platform's 32-bit tick count.
#include "K72Platform/tick.h"
#include "K72TB.h"

extern "C" uint32_t K72Tb_LtTimGetStampMs(void) {
  return k72::platform::TickCount();
}

extern "C" uint32_t K72Tb_LtTimGetAgeMs(uint32_t stamp) {
  const uint32_t now = k72::platform::TickCount();
  if (now >= stamp) return now - stamp;
  // The counter wrapped since stamp. Callers compare ages against this exact value, which is one
  // millisecond less than the modular difference.
  return (0xFFFFFFFFu - stamp) + now;
}

extern "C" int32_t K72Tb_LtTimIsTimeOutMs(uint32_t stamp, uint32_t timeout) {
  return K72Tb_LtTimGetAgeMs(stamp) >= timeout ? 1 : 0;
}
