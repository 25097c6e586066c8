/*
 * Pins down two decoding helpers against fixed tables. K72Tb_LcGetStatusInfo splits a four-byte
 * status into a little-endian whole word, a signed value from the third byte, bits from the second
 * byte and the fourth byte unchanged. K72Tb_LcGetEstBurnTime is checked only through listed
 * numbers. Refusals must leave every output as it was, and null outputs are skipped.
 */
#include <gtest/gtest.h>

#include "K72TB.h"

namespace {

TEST(StatusInfo, DecodesTheFourBytes) {
  struct Case {
    uint8_t bytes[4];
    uint32_t whole;
    int32_t byte2;
    uint32_t byte1_bits;
    uint8_t byte3;
  };
  // whole is the four bytes read little-endian, so 80 FF 55 12 gives 0x1255FF80. The bits value is
  // the second byte's low five bits, so 0xFF and 0x3F both give 31 and 0x20 gives 0.
  static constexpr Case kCases[] = {
      {{0x80, 0xFF, 0x55, 0x12}, 0x1255FF80u, 85, 31, 0x12},
      {{0x00, 0x3F, 0x56, 0xFF}, 0xFF563F00u, -42, 31, 0xFF},
      {{0x00, 0x20, 0x7F, 0x00}, 0x007F2000u, -1, 0, 0x00},
      {{0x00, 0x00, 0x80, 0x00}, 0x00800000u, -128, 0, 0x00},
      {{0x00, 0x00, 0xD6, 0x00}, 0x00D60000u, -42, 0, 0x00},
      {{0x01, 0x05, 0x00, 0x00}, 0x00000501u, 0, 5, 0x00},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.whole);
    uint32_t whole = 0, bits = 0;
    int32_t byte2 = 0;
    uint8_t byte3 = 0;
    EXPECT_EQ(K72Tb_LcGetStatusInfo(c.bytes, 4, &whole, &byte2, &bits, &byte3), 1);
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(byte2, c.byte2);
    EXPECT_EQ(bits, c.byte1_bits);
    EXPECT_EQ(byte3, c.byte3);
  }
}

TEST(StatusInfo, RefusalsLeaveOutputsAndNullOutputsAreSkipped) {
  const uint8_t bytes[4] = {0x80, 0xFF, 0x55, 0x12};
  uint32_t whole = 7, bits = 7;
  int32_t byte2 = 7;
  uint8_t byte3 = 7;
  // A length of 3, a null input and a negative length are all refused with 0.
  EXPECT_EQ(K72Tb_LcGetStatusInfo(bytes, 3, &whole, &byte2, &bits, &byte3), 0);
  EXPECT_EQ(K72Tb_LcGetStatusInfo(nullptr, 4, &whole, &byte2, &bits, &byte3), 0);
  EXPECT_EQ(K72Tb_LcGetStatusInfo(bytes, -1, &whole, &byte2, &bits, &byte3), 0);
  EXPECT_EQ(whole, 7u);
  EXPECT_EQ(byte2, 7);
  EXPECT_EQ(bits, 7u);
  EXPECT_EQ(byte3, 7);
  // Null output pointers are skipped rather than refused, so asking for byte2 alone fills it and
  // leaves whole at 7.
  EXPECT_EQ(K72Tb_LcGetStatusInfo(bytes, 4, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(K72Tb_LcGetStatusInfo(bytes, 4, nullptr, &byte2, nullptr, nullptr), 1);
  EXPECT_EQ(byte2, 85);
  EXPECT_EQ(whole, 7u);
}

TEST(BurnTime, EstimateIsTheSmallerOfTheTwoLimits) {
  struct Case {
    int32_t extended, a, b, expected;
  };
  // Any non-zero first argument gives the same estimate as 1, as the rows with 7 and -1 show; the
  // last two rows pin the results at the int32 extremes.
  static constexpr Case kCases[] = {
      {1, 53, 25, 350},
      {0, 53, 25, 220},
      {1, 100, 25, 430},
      {1, 60, 26, 371},
      {1, 53, 400, -132},
      {0, 0, 0, 61},
      {7, 53, 25, 350},
      {-1, 53, 25, 350},
      {0, 53, 24, 220},
      {0, 200, 26, 428},
      // Extreme arguments neither overflow nor wrap around.
      {0, INT32_MIN, 0, INT32_MIN},
      {0, INT32_MAX, INT32_MIN, INT32_MAX},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.extended << "," << c.a << "," << c.b);
    EXPECT_EQ(K72Tb_LcGetEstBurnTime(c.extended, c.a, c.b), c.expected);
  }
}

}  // namespace
