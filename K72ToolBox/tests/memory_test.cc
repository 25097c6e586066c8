/*
 * Tests the toolbox allocation helpers: zeroed blocks, copies and joins of 8-bit texts, copies of
 * wide texts, and wide to single-byte code page conversion. Every result is held in a Block, whose
 * destructor frees it through K72Tb_LmMemFree even when an ASSERT leaves the test early.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "K72TB.h"

namespace {

// Its destructor releases a null p as well, which the first test shows is accepted.
struct Block {
  void *p;
  ~Block() { K72Tb_LmMemFree(p); }
};

TEST(Memory, AllocGivesZeroedBlocksAndFreeAcceptsNull) {
  Block block{K72Tb_LmMemAlloc(10)};
  ASSERT_NE(block.p, nullptr);
  const auto *bytes = static_cast<const uint8_t *>(block.p);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], 0) << i;
  K72Tb_LmMemFree(nullptr);
}

TEST(Memory, DuplicatesOf8BitTexts) {
  Block copy{K72Tb_LmMemAllocStrA("K-72")};
  EXPECT_STREQ(static_cast<char *>(copy.p), "K-72");
  EXPECT_EQ(K72Tb_LmMemAllocStrA(nullptr), nullptr);

  struct Case {
    const char *first, *second, *expected;
  };
  // A null part counts as empty, so two nulls still give an allocated "" rather than null.
  static constexpr Case kCases[] = {
      {nullptr, "ab", "ab"}, {"ab", nullptr, "ab"}, {nullptr, nullptr, ""}, {"K-", "72", "K-72"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.expected);
    Block joined{K72Tb_LmAllocStrCat(c.first, c.second)};
    ASSERT_NE(joined.p, nullptr);
    EXPECT_STREQ(static_cast<char *>(joined.p), c.expected);
  }
}

TEST(Memory, WideCopyKeepsEveryUnitAndTheTerminator) {
  // 0xD83D 0xDE00 is a surrogate pair; comparing sizeof text (five units with the terminator)
  // shows that the copy keeps the pair and the terminator.
  const K72WChar text[] = {'K', 0x20AC, 0xD83D, 0xDE00, 0};
  Block copy{K72Tb_LmMemAllocStr(text)};
  ASSERT_NE(copy.p, nullptr);
  EXPECT_EQ(std::memcmp(copy.p, text, sizeof text), 0);
  EXPECT_EQ(K72Tb_LmMemAllocStr(nullptr), nullptr);
}

TEST(Memory, WideToCodePageConversion) {
  struct Case {
    K72WChar text[6];
    const char *expected;
  };
  // A character the code page lacks becomes one '?', and a surrogate pair counts as a single
  // character, so it also gives a single '?'.
  static const Case kCases[] = {
      {{'a', 'b', 0}, "ab"},
      {{0xAB, 'x', 0xBB, 0},
       "\xAB"
       "x\xBB"},                          // guillemets stay single bytes
      {{0x20AC, 0x2122, 0}, "\x80\x99"},  // euro and trade mark from the 80..9F range
      {{0x4E2D, 'x', 0}, "?x"},           // not in the code page
      {{0xD83D, 0xDE00, 'y', 0}, "?y"},   // a surrogate pair is one character
      {{0xDE00, 0}, "?"},                 // a lone surrogate
      {{0}, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.expected);
    Block text{K72Tb_LmMemAllocStrWc2Mb(c.text)};
    ASSERT_NE(text.p, nullptr);
    EXPECT_STREQ(static_cast<char *>(text.p), c.expected);
  }
  EXPECT_EQ(K72Tb_LmMemAllocStrWc2Mb(nullptr), nullptr);
}

}  // namespace
