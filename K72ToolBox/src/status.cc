// Decoding of the printer's four status bytes and the burn-time estimate.
#include "K72TB.h"

extern "C" int32_t K72Tb_LcGetStatusInfo(const uint8_t *status, int32_t length,
                                         uint32_t *wholeStatus, int32_t *byte2Value,
                                         uint32_t *byte1Bits, uint8_t *byte3) {
  if (status == nullptr || length < 4) return 0;
  if (wholeStatus != nullptr)
    *wholeStatus = static_cast<uint32_t>(status[0]) | static_cast<uint32_t>(status[1]) << 8 |
                   static_cast<uint32_t>(status[2]) << 16 | static_cast<uint32_t>(status[3]) << 24;
  if (byte2Value != nullptr) {
    // Byte 2 is a 7-bit two's-complement number: above 0x55 it is negative.
    const uint8_t raw = status[2];
    *byte2Value = raw <= 0x55 ? raw : static_cast<int8_t>(raw | 0x80);
  }
  if (byte1Bits != nullptr) *byte1Bits = status[1] & 0x1Fu;
  if (byte3 != nullptr) *byte3 = status[3];
  return 1;
}

extern "C" int32_t K72Tb_LcGetEstBurnTime(int32_t extended, int32_t a, int32_t b) {
  // 64-bit intermediates: arguments from anywhere in the 32-bit range must not overflow.
  const int64_t base = extended != 0 ? 350 : 220;
  const int64_t first = base + 3 * (static_cast<int64_t>(a) - 53);
  const double second_exact = 430.0 + 1.5 * (25.0 - static_cast<double>(b));
  const auto second = static_cast<int64_t>(second_exact);  // truncates toward zero
  const int64_t estimate = first < second ? first : second;
  if (estimate < INT32_MIN) return INT32_MIN;
  if (estimate > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(estimate);
}
