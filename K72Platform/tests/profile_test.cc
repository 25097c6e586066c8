/*
 * Tests INI profile access. It covers reading strings, integers and hex-encoded binary values by
 * the private profile rules, listing section and key names, and writing or deleting keys and
 * sections while every other byte of the file stays the same. Each test gets its own folder from
 * mkdtemp, with test.ini as the file under test. Store and Load move raw bytes, so line endings
 * and 8-bit bytes compare exactly. Writes that would break the line structure are refused, failed
 * writes leave the file alone, and concurrent writers lose no key.
 */
#include "K72Platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "K72Platform/last_error.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place and returns null on failure, so the pattern must be a
    // writable string; folder_ then names a folder unique to this test.
    std::string pattern = (fs::temp_directory_path() / "k72-profile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "test.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  void Store(const std::string &text) {
    // Binary mode keeps CR LF and 8-bit bytes exactly as given.
    std::ofstream out(file_, std::ios::binary);
    out << text;
  }
  std::string Load() {
    std::ifstream in(file_, std::ios::binary);
    // istreambuf_iterator reads every byte, whitespace included, up to the end of the file.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
  fs::path file_;
};

// A file as people and other programs leave them: comments, blanks around names and values,
// a key before any section, CR LF endings, duplicates, a last line without a line ending.
const std::string kForeign =
    "; settings\r\n"
    "orphan=before any section\r\n"
    "[Printer]\r\n"
    "  Selected = K-72 #1  \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Empty=\r\n"
    "; Selected=commented out\r\n"
    "\r\n"
    "[ user defined commands ]\r\n"
    "Command 0=Feed\xF7[1b 4a 10]\r\n"
    "command 0=second of the same name\r\n"
    "\r\n"
    "[Printer]\r\n"
    "Second=duplicate section\r\n"
    "[Tail]\r\n"
    "Last=no line ending";

TEST_F(ProfileTest, ReadsWithThePrivateProfileRules) {
  Store(kForeign);
  struct Case {
    const char *section;
    const char *key;
    const char *default_value;
    std::string expected;
  };
  const Case cases[] = {
      {"Printer", "Selected", "", "K-72 #1"},    // trimmed
      {"PRINTER", "selected", "", "K-72 #1"},    // case ignored
      {"Printer", "Quoted", "", "  padded  "},   // quotes dropped, inside kept
      {"Printer", "Empty", "dflt", ""},          // present but empty: not the default
      {"Printer", "Missing", "dflt  ", "dflt"},  // default without trailing blanks
      {"Printer", "Second", "dflt", "dflt"},     // only the first section counts
      {"User Defined Commands", "Command 0", "", "Feed\xF7[1b 4a 10]"},  // first key counts
      {"Nowhere", "orphan", "d", "d"},  // keys before any section are no keys
      {"Tail", "Last", "", "no line ending"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(kp::ReadProfileString(file_, c.section, c.key, c.default_value), c.expected);
  }
  // A missing file gives the default, not an error.
  EXPECT_EQ(kp::ReadProfileString(folder_ / "missing.ini", "Printer", "Selected", "none"), "none");
  // Section names come back trimmed of the blanks inside the brackets and listed once each,
  // although [Printer] appears twice.
  EXPECT_EQ(kp::ProfileSectionNames(file_),
            (std::vector<std::string>{"Printer", "user defined commands", "Tail"}));
  // Key names come only from the first [Printer] section, so Second is absent, and the
  // commented-out Selected is not listed.
  EXPECT_EQ(kp::ProfileKeyNames(file_, "printer"),
            (std::vector<std::string>{"Selected", "Quoted", "Empty"}));
}

TEST_F(ProfileTest, SizedBufferCutsLongValues) {
  // 1500 bytes, so a 1001-byte buffer holds 1000 characters plus the terminator, and the return
  // value counts only the characters copied.
  const std::string value(1500, 'v');
  ASSERT_TRUE(kp::WriteProfileString(file_, "S", "K", value));
  std::vector<char> buffer(1001, 'x');
  EXPECT_EQ(kp::GetProfileString(file_, "S", "K", "", buffer.data(), 1001), 1000u);
  EXPECT_EQ(std::string(buffer.data()), value.substr(0, 1000));
  char one = 'x';
  // A one-byte buffer has room only for the terminator, so the result is 0 and the byte becomes
  // NUL.
  EXPECT_EQ(kp::GetProfileString(file_, "S", "K", "", &one, 1), 0u);
  EXPECT_EQ(one, '\0');
  // A null buffer gets nothing and the call returns 0.
  EXPECT_EQ(kp::GetProfileString(file_, "S", "K", "", nullptr, 10), 0u);
  char small[4];
  // The default is cut the same way: 4 bytes hold "def" and a NUL, so 3 is returned.
  EXPECT_EQ(kp::GetProfileString(file_, "S", "Missing", "default", small, sizeof small), 3u);
  EXPECT_STREQ(small, "def");
}

TEST_F(ProfileTest, WritingOneKeyKeepsEveryOtherByte) {
  Store(kForeign);
  // Section and key match without case. Everything after '=' is replaced by the bare value, blanks
  // included, so the line becomes "  Selected =K-72 #2", keeping the key's spelling, the leading
  // blanks and the blank before '='.
  ASSERT_TRUE(kp::WriteProfileString(file_, "printer", "SELECTED", "K-72 #2"));
  std::string expected = kForeign;
  expected.replace(expected.find(" K-72 #1  "), 10, "K-72 #2");
  EXPECT_EQ(Load(), expected);

  // A new key lands after the section's last non-blank line, with the file's line ending.
  ASSERT_TRUE(kp::WriteProfileString(file_, "User Defined Commands", "Command 1", "x"));
  // The found CR LF CR LF ends the line "command 0=second of the same name"; the +2 places the new
  // line after that line and before the blank line.
  expected.insert(expected.find("\r\n\r\n[Printer]") + 2, "Command 1=x\r\n");
  EXPECT_EQ(Load(), expected);

  // A new key in the last section, whose last line had no ending.
  ASSERT_TRUE(kp::WriteProfileString(file_, "Tail", "Added", "y"));
  // The last line first gets a CR LF of its own, then the new key follows with one.
  expected += "\r\nAdded=y\r\n";
  EXPECT_EQ(Load(), expected);

  // A new section goes to the end.
  ASSERT_TRUE(kp::WriteProfileString(file_, "New", "Key", "z"));
  // The new section header and its key both use the file's CR LF ending.
  expected += "[New]\r\nKey=z\r\n";
  EXPECT_EQ(Load(), expected);
  EXPECT_EQ(kp::ReadProfileString(file_, "Printer", "Selected", ""), "K-72 #2");
}

TEST_F(ProfileTest, NewLinesFollowTheFilesLineEnding) {
  // A file written with LF endings gets LF on every added line.
  Store("[A]\nx=1\n");
  ASSERT_TRUE(kp::WriteProfileString(file_, "A", "y", "2"));
  ASSERT_TRUE(kp::WriteProfileString(file_, "B", "z", "3"));
  EXPECT_EQ(Load(), "[A]\nx=1\ny=2\n[B]\nz=3\n");
  fs::remove(file_);
  ASSERT_TRUE(kp::WriteProfileString(file_, "A", "x", "1"));
  // A file that did not exist is written with CR LF endings.
  EXPECT_EQ(Load(), "[A]\r\nx=1\r\n");
}

TEST_F(ProfileTest, DeletingASectionOrAKeyKeepsTheRest) {
  Store(kForeign);
  ASSERT_TRUE(kp::DeleteProfileSection(file_, "PRINTER"));  // both sections of the name
  // Each [Printer] section goes with every line up to the next header, its comment and blank lines
  // included; the lines before the first section stay.
  EXPECT_EQ(Load(),
            "; settings\r\n"
            "orphan=before any section\r\n"
            "[ user defined commands ]\r\n"
            "Command 0=Feed\xF7[1b 4a 10]\r\n"
            "command 0=second of the same name\r\n"
            "\r\n"
            "[Tail]\r\n"
            "Last=no line ending");
  // Deleting ignores case and removes every line of that name, since the later duplicate "command
  // 0" would otherwise be read back.
  ASSERT_TRUE(kp::DeleteProfileKey(file_, "User Defined Commands", "COMMAND 0"));
  EXPECT_EQ(kp::ReadProfileString(file_, "User Defined Commands", "Command 0", "gone"), "gone");
  const std::string before = Load();
  // Deleting a section or key that is not there succeeds and leaves the file byte for byte as it
  // was.
  EXPECT_TRUE(kp::DeleteProfileSection(file_, "Nowhere"));
  EXPECT_TRUE(kp::DeleteProfileKey(file_, "Tail", "Nothing"));
  EXPECT_EQ(Load(), before);
  // Deleting from a missing file succeeds without creating the file.
  EXPECT_TRUE(kp::DeleteProfileSection(folder_ / "missing.ini", "A"));
  EXPECT_FALSE(fs::exists(folder_ / "missing.ini"));
}

TEST_F(ProfileTest, EightBitValuesRoundTripAndBreakingBytesAreRefused) {
  std::string every;
  // Every byte value except NUL, CR and LF.
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') every.push_back(static_cast<char>(b));
  every = "x" + every + "x";  // blanks and quotes inside, not at the ends
  ASSERT_TRUE(kp::WriteProfileString(file_, "Bytes", "All", every));
  // Reading back gives the same bytes, so quotes and blanks inside a value are kept.
  EXPECT_EQ(kp::ReadProfileString(file_, "Bytes", "All", ""), every);

  Store(kForeign);
  struct Case {
    const char *what;
    std::string section, key, value;
  };
  // Each case would break a line or change how the file reads: CR, LF or NUL would split or end
  // the value, '=' would end the key early, a leading '[' or ';' would make a header or a comment,
  // and a blank key, an empty section name or a ']' in the section name would not name one entry.
  const Case cases[] = {
      {"CR in value", "S", "K", "a\rb"},
      {"LF in value", "S", "K", "a\nb"},
      {"NUL in value", "S", "K", std::string("a\0b", 3)},
      {"= in key", "S", "K=1", "v"},
      {"key starts a section", "S", "[K", "v"},
      {"key is a comment", "S", ";K", "v"},
      {"empty key", "S", "  ", "v"},
      {"] in section", "S]", "K", "v"},
      {"empty section", "", "K", "v"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(kp::WriteProfileString(file_, c.section, c.key, c.value));
    EXPECT_EQ(kp::LastError(), kp::kErrorInvalidParameter);
    // The file is compared after every refused write to show nothing was touched.
    EXPECT_EQ(Load(), kForeign);
  }
}

TEST_F(ProfileTest, IntegersAndBinaryValues) {
  Store(
      "[N]\n"
      "plain=42\nnegative=-5\nplus=+7\nhex=0x1F\ntrailing=12abc\nletters=abc\nempty=\n"
      "wrap=4294967295\n"
      "[B]\n"
      "good=00A0ff7F\nodd=ABC\nbad=GG\nnone=\n");
  struct IntCase {
    const char *key;
    int32_t expected;
  };
  // A leading sign or 0x prefix is read, and parsing stops at the first non-digit: "12abc" gives
  // 12 and "abc" gives 0. An empty or missing value gives the default 99, and 4294967295 wraps to
  // -1 in 32 bits.
  const IntCase ints[] = {{"plain", 42}, {"negative", -5}, {"plus", 7},
                          {"hex", 31},   {"trailing", 12}, {"letters", 0},
                          {"empty", 99}, {"missing", 99},  {"wrap", -1}};
  for (const IntCase &c : ints) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(kp::GetProfileInt(file_, "N", c.key, 99), c.expected);
  }
  // Binary values are hex digits in either case, two per byte. An empty value gives an empty
  // vector, while an odd digit count, a non-hex digit or a missing key gives no value at all.
  EXPECT_EQ(kp::GetProfileBinary(file_, "B", "good"),
            (std::vector<uint8_t>{0x00, 0xA0, 0xFF, 0x7F}));
  EXPECT_EQ(kp::GetProfileBinary(file_, "B", "none"), std::vector<uint8_t>{});
  EXPECT_FALSE(kp::GetProfileBinary(file_, "B", "odd"));
  EXPECT_FALSE(kp::GetProfileBinary(file_, "B", "bad"));
  EXPECT_FALSE(kp::GetProfileBinary(file_, "B", "missing"));

  std::vector<uint8_t> record(216);
  // i * 7 wraps modulo 256, so the 216-byte record covers many byte values. It is stored as
  // uppercase hex, starting 00, 07, 0E for the first three bytes.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(kp::WriteProfileBinary(file_, "SpeedToolData", "Block-00", record));
  EXPECT_EQ(kp::GetProfileBinary(file_, "SpeedToolData", "Block-00"), record);
  EXPECT_EQ(kp::ReadProfileString(file_, "SpeedToolData", "Block-00", "").substr(0, 6), "00070E");
  ASSERT_TRUE(kp::WriteProfileInt(file_, "N", "plain", -1234));
  EXPECT_EQ(kp::GetProfileInt(file_, "N", "plain", 0), -1234);
}

TEST_F(ProfileTest, FailedWritesLeaveTheFileAlone) {
  // A folder that does not exist gives the path-not-found error and nothing is created.
  EXPECT_FALSE(kp::WriteProfileString(folder_ / "no-such-folder" / "a.ini", "S", "K", "v"));
  EXPECT_EQ(kp::LastError(), kp::kErrorPathNotFound);
  Store(kForeign);
  ::chmod(file_.c_str(), 0400);
  ::chmod(folder_.c_str(), 0500);              // no temporary file can be made
  if (::access(folder_.c_str(), W_OK) != 0) {  // not meaningful when running as root
    EXPECT_FALSE(kp::WriteProfileString(file_, "Printer", "Selected", "x"));
    // The refused write left the file's bytes unchanged.
    EXPECT_EQ(Load(), kForeign);
  }
  ::chmod(folder_.c_str(), 0700);
  // The file's mode survives a rewrite.
  ::chmod(file_.c_str(), 0640);
  // The folder holding exactly one entry afterwards shows no temporary file was left behind, and
  // the mode check shows the rewritten file kept 0640.
  ASSERT_TRUE(kp::WriteProfileString(file_, "Printer", "Selected", "y"));
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
  std::vector<std::thread> writers;
  // Four threads each write 25 different keys to one file at the same time. All 100 keys being
  // present shows no writer rewrote the file from a copy that lacked another writer's key.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i)
        kp::WriteProfileInt(file_, "W", "k" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  }
  for (std::thread &w : writers) w.join();
  EXPECT_EQ(kp::ProfileKeyNames(file_, "W").size(), 100u);
}

TEST_F(ProfileTest, ApplicationProfileLivesInTheConfigFolder) {
  // The old XDG_CONFIG_HOME is saved so it can be restored, or unset if there was none, at the
  // end.
  const char *old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
  const fs::path path = kp::ApplicationProfilePath("K72PrintTerminal");
  // The path is the config folder, a fixed subfolder, and the application name with .ini; the call
  // also creates that subfolder.
  EXPECT_EQ(path, folder_ / "config/VOLKENROD/K72PrintTerminal.ini");
  EXPECT_TRUE(fs::is_directory(path.parent_path()));
  EXPECT_TRUE(kp::WriteProfileString(path, "Printer", "Selected", "P"));
  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
