/*
 * Tests K72Tb_CsmCalcCrc16Bit against fixed check values and against itself. A call takes a
 * starting CRC, then either a data pointer or, when that pointer is null, a fill byte repeated
 * length times. A fill run must give the same CRC as the same bytes passed as data, and a CRC
 * carried from one piece into the next must match the CRC of the whole region.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72TB.h"

namespace {

const uint8_t *Text(const char *text) {
  return reinterpret_cast<const uint8_t *>(text);
}

TEST(Crc16Test, CheckValues) {
  struct Case {
    const char *name;
    uint16_t crc;
    // When data is null, the fill byte stands in for each of the length bytes.
    const char *data;  // null: fill
    uint8_t fill;
    uint32_t length;
    uint16_t expected;
  };
  // A length of 0 returns the starting CRC unchanged, whether from data or fill. One zero byte
  // from a start of 0 stays 0.
  static constexpr Case kCases[] = {
      {"the nine digits", 0, "123456789", 0, 9, 0x31C3},
      {"4096 x FF", 0, nullptr, 0xFF, 4096, 0xE03E},
      {"nothing keeps the value", 0xBEEF, "123", 0, 0, 0xBEEF},
      {"nothing from fill keeps the value", 0x1234, nullptr, 0xFF, 0, 0x1234},
      {"one zero byte from 0", 0, "\0", 0, 1, 0x0000},
      {"one A", 0, "A", 0, 1, 0x58E5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The ternary passes a real nullptr, so the null-data cases take the fill path.
    EXPECT_EQ(K72Tb_CsmCalcCrc16Bit(c.crc, c.data ? Text(c.data) : nullptr, c.fill, c.length),
              c.expected);
  }
}

TEST(Crc16Test, FillEqualsTheSameBytesAsData) {
  // Fill 0x31 three times must equal the three bytes of the text "111".
  EXPECT_EQ(K72Tb_CsmCalcCrc16Bit(0, nullptr, 0x31, 3),
            K72Tb_CsmCalcCrc16Bit(0, Text("111"), 0, 3));
  const std::vector<uint8_t> ff(4096, 0xFF);
  // The nonzero start value shows the fill path keeps the caller's starting CRC, not just a zero
  // start.
  EXPECT_EQ(K72Tb_CsmCalcCrc16Bit(0x1D0F, nullptr, 0xFF, 4096),
            K72Tb_CsmCalcCrc16Bit(0x1D0F, ff.data(), 0, 4096));
}

// Callers run the CRC over a region piece by piece; the pieces must give the whole's value.
TEST(Crc16Test, ContinuesFromTheCallersValue) {
  std::vector<uint8_t> data(1000);
  // i * 7 + 3, cut to a byte, gives varied data with no runs. For example, i = 40 gives 283, kept
  // as 27.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint16_t whole = K72Tb_CsmCalcCrc16Bit(0, data.data(), 0, 1000);
  // The splits at 1 and 999 leave a single byte on one side; 128 splits in the middle.
  for (uint32_t split : {1u, 128u, 999u}) {
    const uint16_t first = K72Tb_CsmCalcCrc16Bit(0, data.data(), 0, split);
    EXPECT_EQ(K72Tb_CsmCalcCrc16Bit(first, data.data() + split, 0, 1000 - split), whole) << split;
  }
}

}  // namespace
