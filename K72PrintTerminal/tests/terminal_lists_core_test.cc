// The terminal's lists without a printer: stored user commands and their defaults, the
// history, the log's limit, and profile values that must read back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "K72Platform/profile.h"
#include "command_history.h"
#include "console_text.h"
#include "profile_values.h"
#include "terminal_log.h"
#include "terminal_test_folder.h"
#include "user_commands.h"

namespace k72::printterminal {
namespace {

namespace kp = k72::platform;
using testing::TerminalTestFolder;

// ParseStoredCommand splits at the first F7 byte and trims spaces and tabs from both parts,
// keeping the inner spaces and quotes. StoredForm joins the two parts with F7 and adds no spaces.
TEST(StoredUserCommand, ReadingRule) {
  struct Case {
    const char *stored;
    const char *buttonText;
    const char *command;
  };
  static constexpr Case kCases[] = {
      {"Feed\xF7[0a]", "Feed", "[0a]"},
      {"Feed\xF7", "Feed", ""},                             // F7 last: only a button text
      {"\xF7[0a]", "", "[0a]"},                             // F7 first: only a command
      {"\xF7", "", ""},                                     // an empty entry
      {"no separator", "", ""},                             // no F7: the entry stays empty
      {" \tA b \xF7 \t[0a] \"x\"  ", "A b", "[0a] \"x\""},  // both trimmed
      {"A\xF7[0a]\xF7[0c]", "A", "[0a]\xF7[0c]"},           // the first F7 counts
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.stored);
    const UserCommand read = ParseStoredCommand(c.stored);
    EXPECT_EQ(read.buttonText, c.buttonText);
    EXPECT_EQ(read.command, c.command);
  }
  EXPECT_EQ(StoredForm({"Cut", "[1b]"}), "Cut\xF7[1b]");
}

// A default is used only when the stored value is empty or the key is absent; indices 4, 10 and 14
// were never written. A non-empty value with no F7 parses as an empty entry even where a default
// exists. Indices 11 and 23 have no default and stay empty.
TEST(StoredUserCommand, DefaultsForEmptyValuesOnly) {
  TerminalTestFolder dir;
  const auto ini = dir / "K72PrintTerminal.ini";
  const char *section = kUserCommandsSection;
  kp::WriteProfileString(ini, section, "Command 0", "Mine\xF7[1b 40]");
  kp::WriteProfileString(ini, section, "Command 1", "Only a caption\xF7");
  kp::WriteProfileString(ini, section, "Command 2", "no separator");  // has a default: empty
  kp::WriteProfileString(ini, section, "Command 3", "");              // empty: the default
  kp::WriteProfileString(ini, section, "Command 12", "Middle\xF7[0a]");
  const UserCommandList list = LoadUserCommands(ini);
  EXPECT_EQ(list[0], (UserCommand{"Mine", "[1b 40]"}));
  EXPECT_EQ(list[1], (UserCommand{"Only a caption", ""}));
  EXPECT_EQ(list[2], UserCommand{});
  EXPECT_EQ(list[3], (UserCommand{"Inquire Status", "[1D 61 16]"}));
  EXPECT_EQ(list[4], (UserCommand{"Font 08x16 Sample", "[1b 21 00] \">>> 08X16 FONT <<<\"\\n"}));
  EXPECT_EQ(list[10].buttonText, "Inquire Firware Version");
  EXPECT_EQ(list[11], UserCommand{});  // no default
  EXPECT_EQ(list[12], (UserCommand{"Middle", "[0a]"}));
  EXPECT_EQ(list[14], (UserCommand{"Initiate Partional Cut",
                                   "[1b CD 04 e8 01 01 01 FF] \">>> PARTIONAL CUT <<<\"\\n"}));
  EXPECT_EQ(list[23], UserCommand{});
}

// On an empty profile the load yields the defaults, and writing them back must give "\r\n" line
// ends and the "text F7 command" form. Indices without a default are stored as the F7 byte alone.
TEST(StoredUserCommand, WrittenBackByteForByte) {
  TerminalTestFolder dir;
  const auto ini = dir / "K72PrintTerminal.ini";
  EXPECT_TRUE(WriteUserCommands(ini, LoadUserCommands(ini)).empty());
  const std::string text = TerminalTestFolder::Read(ini);
  EXPECT_NE(text.find("[User Defined Commands]\r\nCommand 0=Line Feed\xF7[0a]\r\n"),
            std::string::npos)
      << text;
  // The match runs up to the next key, so the value of Command 9 ends exactly there with nothing
  // appended.
  EXPECT_NE(text.find("\r\nCommand 9=Inquire Auto-Status\xF7[1d 61 16] \">>> AUTO STATUS "
                      "<<<\"\\n\r\nCommand 10="),
            std::string::npos);
  EXPECT_NE(text.find("\r\nCommand 11=\xF7\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCommand 23=\xF7\r\n"), std::string::npos);
}

// AddSent puts a line at the front and first removes an exact, case-sensitive equal from its old
// place. The trace a, then [b, a], then [A, b, a], then [a, A, b] shows this. Beyond 50 lines the
// oldest, last one is dropped.
TEST(CommandHistory, SendMovesDuplicatesAndKeepsFifty) {
  CommandHistory history;
  history.AddSent("a");
  history.AddSent("b");
  history.AddSent("A");  // case counts
  history.AddSent("a");  // the duplicate moves to the top
  EXPECT_EQ(history.lines(), (std::vector<std::string>{"a", "A", "b"}));

  CommandHistory full;
  for (int i = 0; i < 50; ++i) full.AddSent("line " + std::to_string(i));
  EXPECT_EQ(full.lines().size(), 50u);
  EXPECT_EQ(full.lines().back(), "line 0");
  full.AddSent("line 50");  // the 51st pushes the oldest out
  EXPECT_EQ(full.lines().size(), 50u);
  EXPECT_EQ(full.lines().front(), "line 50");
  EXPECT_EQ(full.lines().back(), "line 1");
}

// 52 lines are sent, so only the newest 50 are stored. Load must return them byte for byte,
// including the quoted line and the one with a leading space.
TEST(CommandHistory, ProfileRoundTripAndAppendWithoutTrimming) {
  TerminalTestFolder dir;
  const auto ini = dir / "K72PrintTerminal.ini";
  CommandHistory history;
  for (int i = 0; i < 50; ++i) history.AddSent("[" + std::to_string(i) + "]");
  history.AddSent("\"Hello\"");  // a quoted text: the reader would drop its quotes
  history.AddSent(" \"x\"\\n");
  EXPECT_TRUE(history.Store(ini).empty());
  // "Command 60" lies past the keys that Load reads, so it must not show up in loaded.lines().
  kp::WriteProfileString(ini, kHistorySection, "Command 60", "beyond the keys read");

  CommandHistory loaded;
  loaded.Load(ini);
  EXPECT_EQ(loaded.lines(), history.lines());
  // AppendFrom adds the file's lines after the current ones without trimming or removing
  // duplicates, so 50 + 50 gives 100. The next AddSent trims the list back to 50.
  loaded.AppendFrom(ini);  // loading a file twice doubles the lines until the next SEND
  EXPECT_EQ(loaded.lines().size(), 100u);
  loaded.AddSent("new");
  EXPECT_EQ(loaded.lines().size(), 50u);

  // Storing rewrites the section: no key of a longer history survives.
  CommandHistory shorter;
  shorter.AddSent("only");
  EXPECT_TRUE(shorter.Store(ini).empty());
  EXPECT_EQ(kp::ProfileKeyNames(ini, kHistorySection), std::vector<std::string>{"Command 0"});
}

// Each value has no line break or zero byte. WriteExactValue must store it so that ReadValue
// returns it unchanged, covering quotes at either end, leading or trailing whitespace, an empty
// value and exactly 1000 characters.
TEST(ProfileValues, ReadBackExactly) {
  TerminalTestFolder dir;
  const auto ini = dir / "values.ini";
  const std::string values[] = {"\"Hello\"",
                                "'a'",
                                " lead",
                                "trail\t",
                                "\"",
                                "\"open",
                                "x\"",
                                "\"a' ",
                                "",
                                "\xF7\"x\"",
                                std::string(1000, 'q'),
                                "\"\"",
                                "[1b] @",
                                "\xAB \xBB"};
  for (const std::string &value : values) {
    SCOPED_TRACE(value);
    std::string problem;
    EXPECT_TRUE(WriteExactValue(ini, "S", "K", value, &problem));
    EXPECT_EQ(problem, "");
    EXPECT_EQ(ReadValue(ini, "S", "K"), value);
  }
}

// Line breaks and zero bytes are refused with false and leave the old value "kept". A
// 1001-character value is still written and returns true, but with a warning, and only 1000
// characters read back. A path in a missing folder returns false.
TEST(ProfileValues, RefusedAndCutValuesAreReported) {
  TerminalTestFolder dir;
  const auto ini = dir / "values.ini";
  std::string problem;
  EXPECT_TRUE(WriteExactValue(ini, "S", "K", "kept", &problem));
  for (const std::string &value :
       {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
    problem.clear();
    EXPECT_FALSE(WriteExactValue(ini, "S", "K", value, &problem));
    EXPECT_NE(problem.find("line break or a zero byte"), std::string::npos) << problem;
  }
  EXPECT_EQ(ReadValue(ini, "S", "K"), "kept");

  problem.clear();
  EXPECT_TRUE(WriteExactValue(ini, "S", "K", std::string(1001, 'z'), &problem));
  EXPECT_NE(problem.find("only the first 1000 will be read back"), std::string::npos) << problem;
  EXPECT_EQ(ReadValue(ini, "S", "K"), std::string(1000, 'z'));

  problem.clear();
  EXPECT_FALSE(WriteExactValue(dir / "no-folder/x.ini", "S", "K", "v", &problem));
  EXPECT_NE(problem.find("Could not write to"), std::string::npos) << problem;
}

TEST(TerminalLog, KeepsAtMostFiveHundredLines) {
  std::string text;
  for (int i = 1; i <= 500; ++i) text = AppendLogLine(text, "line " + std::to_string(i));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 499);
  EXPECT_EQ(text.rfind("line 1\r\n", 0), 0u);
  text = AppendLogLine(text, "line 501");  // the 501st line removes the oldest
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 499);
  EXPECT_EQ(text.rfind("line 2\r\n", 0), 0u);
  EXPECT_TRUE(text.ends_with("\r\nline 501"));
}

// The expected size is 8 + 1 + 8 + 1 + 4 = 22. It is made of an eight-character time, a space, the
// eight-byte prefix, a space and "[0a]". The listener receives the whole log text together with
// the new line, and Clear passes it an empty text.
TEST(TerminalLog, EntriesWithTimeAndPrefix) {
  TerminalLog log;
  std::vector<std::string> lines;
  std::string shown;
  log.SetListener([&](const std::string &text, const std::string &line) {
    shown = text;
    lines.push_back(line);
  });
  log.Add(kPrefixCommand, "[0a]");
  log.Add(kPrefixFrom, "[12]");
  ASSERT_EQ(lines.size(), 2u);
  // "HH:MM:SS » CMD  » [0a]" with » as the byte BB.
  EXPECT_EQ(lines[0].size(), 8 + 1 + 8 + 1 + 4);
  EXPECT_EQ(lines[0][2], ':');
  EXPECT_EQ(lines[0].substr(8), " \xBB CMD  \xBB [0a]");
  EXPECT_EQ(lines[1].substr(8), " \xAB FROM \xAB [12]");
  EXPECT_EQ(shown, lines[0] + "\r\n" + lines[1]);
  log.Clear();
  EXPECT_EQ(shown, "");
  EXPECT_EQ(log.Text(), "");
}

// The two conversions must undo each other for each case. The literal "Gr\xFC\xDF" "e" is split
// because "\xDFe" would be read as one hex escape. Byte 0x81 has no assigned character and maps to
// the three bytes shown.
TEST(ConsoleText, EightBitTextsOnAUtf8Console) {
  struct Case {
    const char *cp1252;
    const char *utf8;
  };
  static constexpr Case kCases[] = {
      {"\xBB CMD  \xBB", "\xC2\xBB CMD  \xC2\xBB"},
      {"\xAB FROM \xAB", "\xC2\xAB FROM \xC2\xAB"},
      {"Gr\xFC\xDF"
       "e \x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC"},
      {"\x9F\x8A", "\xC5\xB8\xC5\xA0"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");  // unassigned
  // Characters outside the code page and bytes that are not UTF-8 stay as they are.
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD \xFF"), "\xE4\xB8\xAD \xFF");
}

}  // namespace
}  // namespace k72::printterminal
