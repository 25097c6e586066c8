// Terminal files: a saved file restores all 24 user commands and the history exactly, keeps
// what else the file holds, and a damaged or foreign file is refused without a change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "K72Platform/profile.h"
#include "command_history.h"
#include "terminal_file.h"
#include "terminal_test_folder.h"

namespace k72::printterminal {
namespace {

namespace kp = k72::platform;
using testing::TerminalTestFolder;

// Every index i first gets the pair "Button i" and "[i]". Indices 1 to 8 are then overwritten with
// edge cases, while 9 to 23 keep the generated pair. A round trip therefore also shows that
// ordinary entries after the odd ones stay in their places.
UserCommandList AwkwardCommands() {
  UserCommandList list{};
  for (int i = 0; i < kCommandCount; ++i)
    list[static_cast<size_t>(i)] = {"Button " + std::to_string(i), "[" + std::to_string(i) + "]"};
  list[1] = {"", "[0a]"};                 // no button text
  list[2] = {"Caption only", ""};         // no command
  list[3] = {};                           // empty entry in the middle
  list[4] = {"\"Quoted\"", "\"Hello\""};  // quotes at both ends of the stored form
  // The stored form is the button text, the F7 byte and then the command, so 999 + 1 gives 1000
  // characters. That is the length a profile value still reads back in full, as
  // RefusedAndCutValuesAreReported checks.
  list[5] = {std::string(999, 'b'), ""};  // a stored form of 1000 characters
  list[6] = {"", std::string(999, 'c')};
  list[7] = {"x", std::string(998, 'd')};  // "x" F7 and 998: 1000 again
  // The literal is split because "\xAB8" would be read as one longer hex escape. Bytes above 0x7F
  // in the button text must come back unchanged.
  list[8] = {
      "\xAB"
      "8-bit \xBB",
      "[1b] @"};
  return list;
}

// SaveTerminalFile returns a list of problem texts, so an empty list means everything was written.
// The load must then return each of the 24 entries and the history lines in their order.
TEST(TerminalFile, RoundTripOfAllEntriesAndHistory) {
  TerminalTestFolder dir;
  const auto file = dir / "saved.K72Pt";
  const UserCommandList commands = AwkwardCommands();
  const std::vector<std::string> history = {"\"Hello\"", "[1d 61 02]", "'single'"};
  EXPECT_TRUE(SaveTerminalFile(file, commands, history).empty());

  TerminalFileContents read;
  std::string why;
  ASSERT_TRUE(LoadTerminalFile(file, &read, &why)) << why;
  for (int i = 0; i < kCommandCount; ++i) {
    // SCOPED_TRACE adds the index to any failing comparison inside the loop.
    SCOPED_TRACE(i);
    EXPECT_EQ(read.commands[static_cast<size_t>(i)], commands[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(read.history, history);
  // An empty entry is stored as the F7 byte alone.
  EXPECT_NE(TerminalTestFolder::Read(file).find("\r\nCommand 3=\xF7\r\n"), std::string::npos);
}

// The save goes into a file that already has content. The leading comment line, the [Site] section
// and the Owner key in the commands section must survive, while the three old history keys give
// way to the single line written.
TEST(TerminalFile, KeepsForeignSectionsAndKeysAndRewritesHistory) {
  TerminalTestFolder dir;
  const std::string file =
      dir.Write("old.K72Pt",
                "; a note of the technician\r\n[Site]\r\nShop=Main street\r\n"
                "[User Defined Commands]\r\nOwner=me\r\nCommand 0=Old\xF7[00]\r\n"
                "[Command Lines]\r\nCommand 0=old 0\r\nCommand 1=old 1\r\nCommand 2=old 2\r\n");
  UserCommandList commands{};
  commands[0] = {"New", "[0a]"};
  EXPECT_TRUE(SaveTerminalFile(file, commands, {"new 0"}).empty());
  EXPECT_EQ(kp::ReadProfileString(file, "Site", "Shop", ""), "Main street");
  EXPECT_EQ(kp::ReadProfileString(file, kUserCommandsSection, "Owner", ""), "me");
  // rfind with position 0 returns 0 only when the text starts with the comment line, so the save
  // must keep that line first.
  EXPECT_EQ(TerminalTestFolder::Read(file).rfind("; a note of the technician\r\n", 0), 0u);
  // Only "Command 0" is left, so the history section was replaced rather than merged with "Command
  // 1" and "Command 2".
  EXPECT_EQ(kp::ProfileKeyNames(file, kHistorySection), std::vector<std::string>{"Command 0"});

  TerminalFileContents read;
  std::string why;
  ASSERT_TRUE(LoadTerminalFile(file, &read, &why)) << why;
  EXPECT_EQ(read.commands[0], (UserCommand{"New", "[0a]"}));
  EXPECT_EQ(read.history, std::vector<std::string>{"new 0"});
}

// This file uses bare \n line ends and holds only some keys. Entries that are absent stay empty
// instead of taking LoadUserCommands' defaults. The blank "Command 1" is dropped, so the history
// "a", "", "c" reads as two lines.
TEST(TerminalFile, LoadingTakesNoDefaultsAndSkipsEmptyLines) {
  TerminalTestFolder dir;
  const std::string file = dir.Write("partial.K72Pt",
                                     "[User Defined Commands]\nCommand 5=Five\xF7[05]\n"
                                     "[Command Lines]\nCommand 0=a\nCommand 1=\nCommand 2=c\n");
  TerminalFileContents read;
  std::string why;
  ASSERT_TRUE(LoadTerminalFile(file, &read, &why)) << why;
  EXPECT_EQ(read.commands[0], UserCommand{});  // index 0 has a default, but not here
  EXPECT_EQ(read.commands[5], (UserCommand{"Five", "[05]"}));
  EXPECT_EQ(read.history, (std::vector<std::string>{"a", "c"}));
}

TEST(TerminalFile, DamagedOrForeignFilesAreRefusedUntouched) {
  TerminalTestFolder dir;
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  };
  // The binary case gives an explicit length because its bytes include zeros, which would end a
  // plain C string early.
  const Case cases[] = {
      {"binary.K72Pt",
       std::string("\x7F"
                   "ELF\x02\x01\x00\x00[Command Lines]",
                   20),
       "not a text file"},
      {"other.ini", "[Settings]\nSpeed=3\n", "neither a [User Defined Commands] nor"},
      {"empty.K72Pt", "", "neither"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.name, c.bytes);
    TerminalFileContents read;
    // The "untouched" sentinel shows whether a refused load wrote anything into the output.
    read.history = {"untouched"};
    std::string why;
    EXPECT_FALSE(LoadTerminalFile(path, &read, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(read.history, std::vector<std::string>{"untouched"});
  }
  TerminalFileContents read;
  std::string why;
  // A missing path and a folder are both refused, but only the missing file's reason text is
  // checked.
  EXPECT_FALSE(LoadTerminalFile(dir / "missing.K72Pt", &read, &why));
  EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
  EXPECT_FALSE(LoadTerminalFile(dir.root(), &read, &why));  // a folder
}

TEST(TerminalFile, SaveProblemsAreReported) {
  TerminalTestFolder dir;
  UserCommandList commands{};
  // The stored form is "Long" (4), then F7 (1), then 1200 characters, giving the 1205 that the
  // problem text names.
  commands[0] = {"Long", std::string(1200, 'x')};
  std::vector<std::string> problems = SaveTerminalFile(dir / "long.K72Pt", commands, {});
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"Command 0\" of [User Defined Commands] has 1205 characters"),
            std::string::npos)
      << problems[0];

  // The folder does not exist, so the first problem must be the write failure.
  problems = SaveTerminalFile(dir / "no/such/folder.K72Pt", commands, {"a"});
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems[0].find("Could not write to"), std::string::npos) << problems[0];
}

// The extension is appended only when the last path component has none. The dot in the folder name
// "a.b" does not count.
TEST(TerminalFile, ExtensionAddedOnlyWhenMissing) {
  EXPECT_EQ(WithTerminalExtension("/tmp/shop"), "/tmp/shop.K72Pt");
  EXPECT_EQ(WithTerminalExtension("/tmp/shop.txt"), "/tmp/shop.txt");
  EXPECT_EQ(WithTerminalExtension("/tmp/a.b/shop"), "/tmp/a.b/shop.K72Pt");
}

}  // namespace
}  // namespace k72::printterminal
