/*
 * Checks the toolbox's bounded memory, string and hex helpers, most of which take an explicit
 * destination size and refuse null pointers and non-positive sizes. Destinations are first filled
 * with marker bytes, so any write past the reported count shows up. The cases pin what each
 * function returns: bytes copied, bytes used including the terminator, or characters written
 * without it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "K72TB.h"

namespace {

TEST(MemCpy, CopiesTheSmallerSizeAndRefusesBadArguments) {
  const uint8_t source[5] = {1, 2, 3, 4, 5};
  struct Case {
    bool null_destination, null_source;
    int32_t destination_size, source_size, expected;
  };
  // Copies min(destination_size, source_size) bytes and returns that count; any non-positive size
  // or null pointer returns 0 with the 0xEE markers intact.
  static constexpr Case kCases[] = {
      {false, false, 2, 5, 2}, {false, false, 8, 5, 5},  {false, false, 8, 0, 0},
      {false, false, 0, 5, 0}, {false, false, -1, 5, 0}, {false, false, 8, -3, 0},
      {true, false, 8, 5, 0},  {false, true, 8, 5, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.destination_size << "/" << c.source_size);
    uint8_t destination[8];
    std::memset(destination, 0xEE, sizeof destination);
    int32_t copied = K72Tb_LsMemCpy(c.null_destination ? nullptr : destination, c.destination_size,
                                    c.null_source ? nullptr : source, c.source_size);
    EXPECT_EQ(copied, c.expected);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(destination[i], i < copied ? source[i] : 0xEE) << "byte " << i;
  }
}

TEST(StrCpy, TruncatesTerminatesAndCounts) {
  struct Case {
    const char *source;
    int32_t size, source_length;
    const char *expected;
    int32_t result;
  };
  // result counts the bytes written including the terminator. Size 4 keeps "abc" plus terminator,
  // giving 4; source_length 3 stops at "abc" though the source is longer, and -1 reads to the
  // source's terminator.
  static constexpr Case kCases[] = {
      {"abcdef", 4, -1, "abc", 4}, {"abcdef", 1, -1, "", 1},        {"abcdef", 10, 3, "abc", 4},
      {"abcdef", 10, 0, "", 1},    {"abcdef", 10, -1, "abcdef", 7},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.source << " size " << c.size << " len " << c.source_length);
    char destination[10];
    std::memset(destination, 'Z', sizeof destination);
    EXPECT_EQ(K72Tb_LsStrCpy(destination, c.size, c.source, c.source_length), c.result);
    EXPECT_STREQ(destination, c.expected);
    // Bytes from the given size on keep their 'Z' marker, so a truncated copy writes no more than
    // size bytes.
    for (int i = c.size; i < 10; ++i) EXPECT_EQ(destination[i], 'Z') << "wrote past the size";
  }
}

TEST(StrCpy, AShortSourceIsZeroFilledToTheCountAsked) {
  char destination[10];
  std::memset(destination, 'Z', sizeof destination);
  // Asking for 6 characters from the 2-character "ab" writes "ab", four zero bytes and the
  // terminator. That is 7 bytes, returned as 7, and the last three 'Z' stay untouched.
  EXPECT_EQ(K72Tb_LsStrCpy(destination, 10, "ab", 6), 7);
  EXPECT_EQ(std::string(destination, 10), std::string("ab\0\0\0\0\0ZZZ", 10));
}

TEST(StrCpy, RefusalsWriteNothing) {
  char destination[4] = {'Z', 'Z', 'Z', 'Z'};
  // Refused copies still return 1 while writing nothing at all.
  EXPECT_EQ(K72Tb_LsStrCpy(destination, 4, nullptr, -1), 1);
  EXPECT_EQ(K72Tb_LsStrCpy(destination, 0, "a", -1), 1);
  EXPECT_EQ(K72Tb_LsStrCpy(destination, -5, "a", -1), 1);
  EXPECT_EQ(K72Tb_LsStrCpy(nullptr, 4, "a", -1), 1);
  EXPECT_EQ(std::string(destination, 4), "ZZZZ");
}

TEST(StrCat, AppendsWithinTheBuffer) {
  struct Case {
    const char *start;
    int32_t size;
    const char *append;
    const char *expected;
    int32_t result;
  };
  // result is the final string length plus its terminator: "xy" + "ab" fits size 5 as 5 bytes. At
  // size 3, "xy" and its terminator already fill the buffer, so nothing is appended and 3 is
  // returned.
  static constexpr Case kCases[] = {
      {"xy", 5, "abcdef", "xyab", 5},
      {"xy", 3, "abcdef", "xy", 3},
      {"xy", 10, "ab", "xyab", 5},
      {"", 4, "abcdef", "abc", 4},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.expected);
    char destination[10] = {};
    std::strcpy(destination, c.start);
    EXPECT_EQ(K72Tb_LsStrCat(destination, c.size, c.append, -1), c.result);
    EXPECT_STREQ(destination, c.expected);
  }
}

TEST(StrCat, NoRoomOrBadArgumentsGiveZero) {
  char two[2] = {'x', 'y'};  // no terminator inside the buffer: nothing fits
  // Without a terminator inside the given size there is no existing string to append to, so 0 is
  // returned and both bytes stay.
  EXPECT_EQ(K72Tb_LsStrCat(two, 2, "a", -1), 0);
  EXPECT_EQ(two[0], 'x');
  EXPECT_EQ(two[1], 'y');
  char buffer[8] = "ab";
  EXPECT_EQ(K72Tb_LsStrCat(buffer, 8, nullptr, -1), 0);
  EXPECT_EQ(K72Tb_LsStrCat(nullptr, 8, "a", -1), 0);
  EXPECT_EQ(K72Tb_LsStrCat(buffer, 0, "a", -1), 0);
  EXPECT_STREQ(buffer, "ab");
}

TEST(Hex, NibbleAndByte) {
  EXPECT_EQ(K72Tb_LsNibble2Hex(0), '0');
  EXPECT_EQ(K72Tb_LsNibble2Hex(9), '9');
  EXPECT_EQ(K72Tb_LsNibble2Hex(10), 'A');
  // Only the low four bits are used: 16 gives '0' and 0x1F gives 'F'.
  EXPECT_EQ(K72Tb_LsNibble2Hex(16), '0');
  EXPECT_EQ(K72Tb_LsNibble2Hex(0x1F), 'F');
  char out[3] = {'Z', 'Z', 'Z'};
  // Two digits plus a terminator need 3 bytes, so size 2 is refused with 0 before anything is
  // written.
  EXPECT_EQ(K72Tb_LsByte2Hex(out, 2, 0xA5), 0);
  EXPECT_EQ(out[0], 'Z');
  EXPECT_EQ(K72Tb_LsByte2Hex(out, 3, 0xA5), 3);
  EXPECT_STREQ(out, "A5");
}

TEST(Hex, DataDumps) {
  const uint8_t data[] = {0x12, 0xAB, 0x05};
  struct Case {
    int32_t size;
    const char *prefix, *suffix;
    const char *expected;
    int32_t result;
  };
  // result counts characters without the terminator, yet size must also hold the terminator: 6
  // digits need size 7. Prefix and suffix wrap every byte, the last one included, so "$12, " is 5
  // characters and three bytes make 15, which size 15 refuses.
  static constexpr Case kCases[] = {
      {8, nullptr, nullptr, "12AB05", 6},
      {6, nullptr, nullptr, "", 0},  // the dump and its terminator must fit
      {7, nullptr, nullptr, "12AB05", 6},
      {40, nullptr, ", ", "12, AB, 05, ", 12},
      {40, "$", ", ", "$12, $AB, $05, ", 15},
      {15, "$", ", ", "", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.expected);
    char out[40];
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(K72Tb_LsData2Hex(out, c.size, data, 3, c.prefix, c.suffix), c.result);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(Hex, DataDumpRefusals) {
  const uint8_t data[] = {1};
  char out[8] = "keep";
  EXPECT_EQ(K72Tb_LsData2Hex(out, 0, data, 1, nullptr, nullptr), 0);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(K72Tb_LsData2Hex(out, -4, data, 1, nullptr, nullptr), 0);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(K72Tb_LsData2Hex(nullptr, 8, data, 1, nullptr, nullptr), 0);
  // With a usable buffer, a null source or a negative length still empties it, while a size of 0
  // or below leaves it as it was.
  EXPECT_EQ(K72Tb_LsData2Hex(out, 8, nullptr, 1, nullptr, nullptr), 0);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "keep");
  EXPECT_EQ(K72Tb_LsData2Hex(out, 8, data, -1, nullptr, nullptr), 0);
  EXPECT_STREQ(out, "");
  // A length whose dump would overflow 32 bits is refused, not wrapped.
  EXPECT_EQ(K72Tb_LsData2Hex(out, 8, data, INT32_MAX, "prefix", "suffix"), 0);
}

}  // namespace
