// Coded command text: formatting, the round trip for every byte string, faults with positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "K72TB2.h"

namespace {

// Copies the bytes into the vector, so the result stays valid after the caller calls
// K72Tb2_CmdExit.
std::vector<uint8_t> Raw(CommandHandle command) {
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  EXPECT_TRUE(K72Tb2_CmdGetRaw(command, &bytes, &length));
  return std::vector<uint8_t>(bytes, bytes + length);
}

std::string Coded(CommandHandle command) {
  const char *text = nullptr;
  EXPECT_TRUE(K72Tb2_CmdGetCodedStr(command, &text));
  return text;
}

// On a refusal it reports the fault's position and reason and returns no bytes, so the comparison
// that follows fails with that context.
std::vector<uint8_t> ParseOrFail(const std::string &text) {
  CommandHandle command = K72Tb2_CmdInitCoded(text.c_str(), static_cast<uint32_t>(text.size()));
  if (command == nullptr) {
    uint32_t position = 0;
    const char *why = "";
    K72Tb2_CmdGetLastError(&position, &why);
    ADD_FAILURE() << "refused at " << position << " (" << why << "): " << text;
    return {};
  }
  std::vector<uint8_t> bytes = Raw(command);
  K72Tb2_CmdExit(command);
  return bytes;
}

TEST(CodedCommand, ReadsTheTerminalNotation) {
  struct Case {
    const char *text;
    std::vector<uint8_t> bytes;
  };
  // The last case expects a backslash inside quotes to be kept as a plain byte and the next quote
  // to end the text. The rest, starting at "//", counts as a comment.
  const Case cases[] = {
      {"[1b CD 04 e8 00 01 01 FF]", {0x1B, 0xCD, 0x04, 0xE8, 0x00, 0x01, 0x01, 0xFF}},
      {"\"Hello\"\\n", {'H', 'e', 'l', 'l', 'o', 0x0A}},
      {"[1b] @", {0x1B, '@'}},
      {"", {}},
      {"[1B 40] \"a \\\" // b\" // comment", {0x1B, 0x40, 'a', ' ', '\\'}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseOrFail(c.text), c.bytes);
  }
}

TEST(CodedCommand, WritesBytesAsGroupsTextAndLineFeeds) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char *coded;
  };
  // A quote character is not printable text in this notation, so 22 joins the hex group; a line
  // feed not directly after text stays in hex as well.
  const Case cases[] = {
      {{0x1B, 0x40, 'H', 'i', 0x0A, 0x0A, 0x00}, "[1B 40] \"Hi\" \\n \\n [00]"},
      {{0x0A, '"', 'x'}, "[0A 22] \"x\""},
      {{}, ""},
      {{' '}, "\" \""},
  };
  for (const Case &c : cases) {
    CommandHandle command =
        K72Tb2_CmdInitRaw(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(Coded(command), c.coded);
    K72Tb2_CmdExit(command);
  }
}

// coded -> raw -> coded -> raw gives the same bytes, for random strings weighted towards the
// characters the notation treats specially.
TEST(CodedCommand, RoundTripIsStableForEveryByteString) {
  // The fixed seed makes every run draw the same 3000 strings, so a failure can be reproduced.
  std::mt19937 random(72);
  const uint8_t special[] = {'"', '\\', '/', '[', ']', 0x0A, 0x0D, ' ', 'n', 'x', 'a', 0x00, 0xFF};
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39. About one byte in three comes from special, the characters the
    // notation treats specially.
    std::vector<uint8_t> bytes(random() % 40);
    for (uint8_t &b : bytes)
      b = random() % 3 == 0 ? special[random() % sizeof special] : static_cast<uint8_t>(random());
    CommandHandle raw = K72Tb2_CmdInitRaw(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const std::string coded = Coded(raw);
    K72Tb2_CmdExit(raw);
    const std::vector<uint8_t> again = ParseOrFail(coded);
    ASSERT_EQ(again, bytes) << coded;
    CommandHandle second = K72Tb2_CmdInitRaw(again.data(), static_cast<uint32_t>(again.size()));
    // Formatting the parsed bytes again must give the same text, not just equivalent text.
    ASSERT_EQ(Coded(second), coded);
    K72Tb2_CmdExit(second);
  }
}

TEST(CodedCommand, FaultsNameTheirPosition) {
  struct Case {
    const char *text;
    uint32_t position;
    const char *why;
  };
  // Each position is where the fault starts: the opening bracket or quote, the lone digit, the
  // backslash or the bad byte.
  constexpr Case cases[] = {
      {"[1B 40", 0, "unclosed bracket"},
      {"[1B] \"abc", 5, "unclosed quote"},
      {"[1B 4]", 4, "half a hex byte"},
      {"[1B G0]", 4, "not a hex digit"},
      {"\"a\" \\", 4, "backslash at the end"},
      {"ab\x01", 2, "not a printable character (put it in quotes or brackets)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // These tests rely on a length of 0 reading the text up to its terminating zero.
    EXPECT_EQ(K72Tb2_CmdInitCoded(c.text, 0), nullptr);
    uint32_t position = 99;
    const char *why = nullptr;
    EXPECT_EQ(K72Tb2_CmdGetLastError(&position, &why), 1);
    EXPECT_EQ(position, c.position);
    EXPECT_STREQ(why, c.why);
  }
  // A sound text clears the fault again.
  CommandHandle ok = K72Tb2_CmdInitCoded("[1B]", 0);
  ASSERT_NE(ok, nullptr);
  K72Tb2_CmdExit(ok);
  // Null out-arguments are accepted; the result 0 shows the earlier fault was cleared.
  EXPECT_EQ(K72Tb2_CmdGetLastError(nullptr, nullptr), 0);
}

TEST(CodedCommand, NullArgumentsAreRefused) {
  EXPECT_EQ(K72Tb2_CmdInitCoded(nullptr, 0), nullptr);
  EXPECT_EQ(K72Tb2_CmdInitRaw(nullptr, 3), nullptr);
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  const char *text = nullptr;
  EXPECT_EQ(K72Tb2_CmdGetRaw(nullptr, &bytes, &length), 0);
  EXPECT_EQ(K72Tb2_CmdGetCodedStr(nullptr, &text), 0);
  K72Tb2_CmdExit(nullptr);
}

}  // namespace
