/*
 * Tests K72Tb_LcSetEscapeCmd, which turns a command text into bytes. The text holds bracketed hex,
 * quoted parts, backslash escapes and // comments. Each table case goes through ExpectEncodes with
 * a size query of the text's length plus one, which is usually larger than the bytes written. The
 * remaining tests cover null and empty texts and chaining with the other encoders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "K72TB.h"
#include "encoder_test_support.h"

namespace {

using k72::toolbox::testing::AllSentinel;
using k72::toolbox::testing::ExpectEncodes;
using k72::toolbox::testing::FromHex;
using k72::toolbox::testing::kSentinel;

// An empty bytes string makes FromHex return no bytes, so the case expects nothing to be written.
struct EscapeCase {
  const char *name;
  const char *text;
  std::string_view bytes;  // hex; empty when the text gives no bytes
};

// Each case's written bytes may be fewer than its size query. For example, "[1D 61 16]" is 10
// characters and queries 11, but writes 3.
constexpr EscapeCase kEscapeTexts[] = {
    // Ready-made commands and the typical mixes.
    {"StatusRequest", "[1D 61 16]", "1D 61 16"},
    {"HexQuotedAndEscape", "[1b CD 04 e8 00 01 01 FF] \"Cut here\"\\n",
     "1B CD 04 E8 00 01 01 FF 43 75 74 20 68 65 72 65 0A"},
    {"BlanksOutsideQuotesAreDropped", "Total: 12.50 EUR",
     "54 6F 74 61 6C 3A 31 32 2E 35 30 45 55 52"},
    {"HexDigitsInBothCases", "[0a0A ff]", "0A 0A FF"},
    // Escapes.
    {"HexModeByEscapes", "\\x1b40\\aAB", "1B 40 41 42"},
    {"UpperCaseHexEscapes", "\\X41\\A", "41"},
    {"ControlCodeEscapes", "\\b\\t\\n\\f\\r", "08 09 0A 0C 0D"},
    {"EscapedBackslashQuoteAndBracket", "\\\\\\\"\\[", "5C 22 5B"},
    {"EscapeWaitsPastBlanks", "\\ n", "0A"},
    {"EscapeWaitsPastLineEnds", "\\\r\n\tt", "09"},
    {"EscapeWritesAnyByte", "\\\x80\\\x01", "80 01"},
    // Hex mode.
    {"BlanksInsideBrackets", "[4 1]", "41"},
    {"NonDigitEndsHexAndDropsHalfDigit", "[1G2]", "32 5D"},
    {"ClosingBracketDropsHalfDigit", "[41 4]", "41"},
    {"SecondOpeningBracketEndsHexMode", "[[41]", "34 31 5D"},
    {"QuotedPartInsideBrackets", "[1b \"A\" 40]", "1B 41 40"},
    {"EscapeInsideBracketsKeepsHalfDigit", "[4\\n1]", "0A 41"},
    {"StartingHexModeDropsHalfDigit", "[4\\x12]", "12"},
    {"EndingHexModeDropsHalfDigit", "[4\\a41]", "34 31 5D"},
    // Quoted parts keep everything, comments and escapes included.
    {"QuotedKeepsAll", "\"a // b\\\"", "61 20 2F 2F 20 62 5C"},
    {"QuotedControlCodes", "\"\t\r\x01\"", "09 0D 01"},
    {"OpenQuoteAtTheEnd", "\"open", "6F 70 65 6E"},
    {"EmptyQuotes", "\"\"x", "78"},
    // Comments and single slashes.
    {"Comment", "abc // more text", "61 62 63"},
    {"CommentRightAway", "//[1B]", ""},
    {"CommentInsideBrackets", "[41 // 42]", "41"},
    {"SingleSlash", "a/b", "61 2F 62"},
    {"SlashAtTheEnd", "ab/", "61 62 2F"},
    // What gives no bytes at all.
    {"OnlyABackslash", "\\", ""},
    {"OnlyBlanks", "  \t\r\n ", ""},
    {"PendingHexModeAtTheEnd", "\\x", ""},
    {"EmptyBrackets", "[]", ""},
    {"HalfDigitAtTheEnd", "[4", ""},
    {"ControlAndHighBytesDropped",
     "A\x01\x7F\x80\xFF"
     "B",
     "41 42"},
};

// For "[1D 61 16]", an 11-byte buffer receives 3 bytes, while a 10-byte buffer is refused
// untouched, even though 3 bytes would fit.
TEST(EscapeCommand, EncodesTheCommandText) {
  for (const EscapeCase &c : kEscapeTexts) {
    SCOPED_TRACE(c.name);
    // The pointer is copied into a local so the lambda can capture it by value.
    const char *text = c.text;
    // The size query answers the text's length plus one, an upper bound of the bytes.
    ExpectEncodes([text](uint8_t *b, uint32_t s) { return K72Tb_LcSetEscapeCmd(b, s, text); },
                  FromHex(c.bytes), static_cast<uint32_t>(std::strlen(text) + 1));
  }
}

// A null text answers 0 even as a size query. An empty text answers 1 (its length 0 plus one) but
// writes no byte into a 16-byte buffer.
TEST(EscapeCommand, NullAndEmptyTextsGiveNothing) {
  std::vector<uint8_t> buffer(16, kSentinel);
  EXPECT_EQ(K72Tb_LcSetEscapeCmd(nullptr, 0, nullptr), 0u);
  EXPECT_EQ(K72Tb_LcSetEscapeCmd(buffer.data(), 16, nullptr), 0u);
  EXPECT_EQ(K72Tb_LcSetEscapeCmd(nullptr, 0, ""), 1u);
  EXPECT_EQ(K72Tb_LcSetEscapeCmd(buffer.data(), 16, ""), 0u);
  EXPECT_TRUE(AllSentinel(buffer));
}

// The escape text is 16 characters, so it needs 17 bytes of room; the 62 bytes left after the
// printer reset are enough.
TEST(EscapeCommand, ChainsWithOtherEncoders) {
  uint8_t buffer[64];
  uint32_t used = 0;
  used += K72Tb_LcSetPrinterReset(buffer + used, sizeof buffer - used);
  // The escape command writes 6 bytes, not 17, so the end-of-document command follows right after
  // them at offset 8.
  used += K72Tb_LcSetEscapeCmd(buffer + used, sizeof buffer - used, "[1B 21 01]\"Hi\"\\n");
  used += K72Tb_LcSetEndOfDocument(buffer + used, sizeof buffer - used);
  EXPECT_EQ(k72::toolbox::testing::ToHex(std::span<const uint8_t>(buffer, used)),
            "1B 40 1B 21 01 48 69 0A 1B CD 00 71");
}

}  // namespace
