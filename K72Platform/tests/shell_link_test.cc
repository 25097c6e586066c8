/*
 * Tests saving and loading shell links. Links are named with backslash paths ending in .lnk under
 * the all-users programs folder, and each one is stored as a desktop entry file ending in .desktop
 * in the matching host folder. SetUp initializes component services for the test thread and
 * TearDown balances that call; TearDown also clears the testing switch that makes initialization
 * fail. The tests check the exact file text, round trips through LoadShellLink, conversion of
 * 8-bit text to UTF-8, refusals that leave the folder empty, and menu folders with their
 * .directory files.
 */
#include "K72Platform/shell_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// The count is not recursive, but it includes every entry, hidden ones such as ".directory" as
// well.
size_t CountEntries(const fs::path &folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder)) ++count;
  return count;
}

class ShellLinkTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before its body runs when initialization fails.
  void SetUp() override { ASSERT_TRUE(kp::InitializeComponentServices()); }
  void TearDown() override {
    kp::UninitializeComponentServices();
    kp::SetComponentServicesUnavailableForTesting(false);
  }
  // The folder is returned as a string so that backslash components and a ".lnk" name can be
  // appended to it, the form that the link functions take.
  std::string Programs() const { return kp::AllUsersProgramsFolder().string(); }
  TempMachine machine_;
};

TEST_F(ShellLinkTest, ApplicationLinkIsADesktopEntryThatReadsBack) {
  kp::ShellLink link;
  link.path = "C:\\Program Files\\VOLKENROD\\K-72\\TOOLS\\K72UploadTool.exe";
  link.description = "K-72 Tools\nUpload tool for K72 firmware and fonts\nFile: K72UploadTool.exe";
  link.show_command = kp::kShowNormal;
  const std::string name = Programs() + "\\K-72 Upload Tool.lnk";
  ASSERT_TRUE(kp::SaveShellLink(link, name)) << kp::LastError();

  // ShellLinkFile maps the link name to its host file: the same folder, with ".lnk" replaced by
  // ".desktop".
  const fs::path file = kp::AllUsersProgramsFolder() / "K-72 Upload Tool.desktop";
  EXPECT_EQ(kp::ShellLinkFile(name), file);
  // The Exec target is the link's target placed under the machine root: "C:" is dropped and
  // backslashes become slashes, so "C:\Program Files\...\K72UploadTool.exe" becomes
  // machine_/"Program Files/.../K72UploadTool.exe".
  const std::string host =
      (machine_ / "Program Files/VOLKENROD/K-72/TOOLS/K72UploadTool.exe").string();
  // In the expected text, each newline of the description is written as a backslash followed by n,
  // and Name comes from the link name without ".lnk". X-K72-Target keeps the original target with
  // every backslash doubled, and kShowNormal is written as 5.
  EXPECT_EQ(
      ReadFile(file),
      "[Desktop Entry]\nVersion=1.5\nType=Application\nName=K-72 Upload Tool\n"
      "Comment=K-72 Tools\\nUpload tool for K72 firmware and fonts\\nFile: "
      "K72UploadTool.exe\nExec=\"" +
          host +
          "\"\nTerminal=false\n"
          "X-K72-Target=C:\\\\Program Files\\\\VOLKENROD\\\\K-72\\\\TOOLS\\\\K72UploadTool.exe\n"
          "X-K72-ShowCommand=5\n");
  std::optional<kp::ShellLink> back = kp::LoadShellLink(name);
  ASSERT_TRUE(back);
  // Loading must give back a link that is equal to the saved one in every field.
  EXPECT_EQ(*back, link);
}

TEST_F(ShellLinkTest, FolderAndFileTargetsAreLinkEntriesWithAFileUrl) {
  kp::ShellLink link;
  link.path = "C:\\Program Files\\VOLKENROD\\K-72\\SDK";
  link.arguments = "--a b%";
  link.working_folder = "C:\\WINDOWS";
  link.icon = "C:\\icon.png";
  ASSERT_TRUE(kp::SaveShellLink(link, Programs() + "\\K-72 SDK Directory.lnk"));
  const std::string text = ReadFile(kp::AllUsersProgramsFolder() / "K-72 SDK Directory.desktop");
  // A folder target becomes a Link entry instead of an Application entry. Its URL is the host path
  // with the space escaped as %20, and it has no Exec line.
  EXPECT_NE(text.find("\nType=Link\n"), std::string::npos) << text;
  const std::string url =
      "\nURL=file://" + machine_.root().string() + "/Program%20Files/VOLKENROD/K-72/SDK\n";
  EXPECT_NE(text.find(url), std::string::npos) << text;
  EXPECT_EQ(text.find("Exec="), std::string::npos);
  // The arguments, working folder and icon are not checked in the text, but they must all read
  // back unchanged.
  EXPECT_EQ(kp::LoadShellLink(Programs() + "\\K-72 SDK Directory.lnk"), link);
}

TEST_F(ShellLinkTest, ExecLineQuotesReservedCharacters) {
  kp::ShellLink link;
  link.path = "/opt/a \"b\" $c 100%.exe";
  // The two spaces between x and y yield exactly two quoted words in Exec, "x" and "y", with no
  // empty word between them.
  link.arguments = "x  y";
  ASSERT_TRUE(kp::SaveShellLink(link, Programs() + "\\odd.lnk"));
  const std::string text = ReadFile(kp::AllUsersProgramsFolder() / "odd.desktop");
  // Quoting escapes " $ and doubles %; the value escaping then doubles every backslash.
  EXPECT_NE(text.find("\nExec=\"/opt/a \\\\\"b\\\\\" \\\\$c 100%%.exe\" \"x\" \"y\"\n"),
            std::string::npos)
      << text;
}

TEST_F(ShellLinkTest, SavingAgainReplacesTheLink) {
  kp::ShellLink link;
  link.path = "C:\\a.exe";
  link.description = "first";
  const std::string name = Programs() + "\\Same.lnk";
  ASSERT_TRUE(kp::SaveShellLink(link, name));
  link.description = "second";
  ASSERT_TRUE(kp::SaveShellLink(link, name));
  // A count of one shows that the second save overwrote the file instead of adding another one.
  EXPECT_EQ(CountEntries(kp::AllUsersProgramsFolder()), 1u);
  EXPECT_EQ(kp::LoadShellLink(name)->description, "second");
}

TEST_F(ShellLinkTest, EightBitTextsAreStoredAsUtf8) {
  kp::ShellLink link;
  link.path = "C:\\x.exe";
  link.description = "caf\xE9 \x80";  // Windows-1252
  // The link name is 8-bit text too, so the file itself must be created under the UTF-8 form of
  // the name.
  const std::string name = Programs() + "\\Men\xFC.lnk";
  ASSERT_TRUE(kp::SaveShellLink(link, name));
  const fs::path file = kp::AllUsersProgramsFolder() / "Men\xC3\xBC.desktop";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_NE(ReadFile(file).find("Comment=caf\xC3\xA9 \xE2\x82\xAC\n"), std::string::npos);
  // Text that is UTF-8 already stays as it is.
  link.description = "caf\xC3\xA9";
  ASSERT_TRUE(kp::SaveShellLink(link, name));
  // The second save replaces the same file, and the stored UTF-8 description reads back byte for
  // byte.
  EXPECT_EQ(kp::LoadShellLink(name)->description, "caf\xC3\xA9");
}

TEST_F(ShellLinkTest, LinksNeedTheComponentServicesOfTheCallingThread) {
  kp::ShellLink link;
  link.path = "C:\\a.exe";
  const std::string name = Programs() + "\\a.lnk";
  uint32_t other_thread = 0;
  // This thread never initialized component services, so it gets kErrorServiceNotActive. LastError
  // is read inside the same thread that made the call.
  std::thread([&] { other_thread = kp::SaveShellLink(link, name) ? 0 : kp::LastError(); }).join();
  EXPECT_EQ(other_thread, kp::kErrorServiceNotActive);

  kp::UninitializeComponentServices();  // balances SetUp
  // Once the test thread's initialization is balanced, saving fails with the same code and creates
  // no file.
  EXPECT_FALSE(kp::SaveShellLink(link, name));
  EXPECT_EQ(kp::LastError(), kp::kErrorServiceNotActive);
  EXPECT_FALSE(fs::exists(kp::ShellLinkFile(name)));

  // With the testing switch on, initialization fails with kErrorServiceDisabled. Clearing the
  // switch lets it succeed again, which is checked at once.
  kp::SetComponentServicesUnavailableForTesting(true);
  EXPECT_FALSE(kp::InitializeComponentServices());
  EXPECT_EQ(kp::LastError(), kp::kErrorServiceDisabled);
  kp::SetComponentServicesUnavailableForTesting(false);
  ASSERT_TRUE(kp::InitializeComponentServices());  // TearDown balances this one
  EXPECT_TRUE(kp::SaveShellLink(link, name));
}

TEST_F(ShellLinkTest, RefusedLinksLeaveNothing) {
  struct Case {
    const char *what;
    std::string target;
    std::string name;
    uint32_t error;
  };
  // The NUL case uses the length constructor so that the NUL and the bytes after it stay in the
  // string. The missing folder "Nowhere" is not created by the save, and a name starting with two
  // backslashes is refused like an empty name.
  const Case cases[] = {
      {"no target", "", Programs() + "\\x.lnk", kp::kErrorInvalidParameter},
      {"NUL in target", std::string("a\0b.exe", 7), Programs() + "\\x.lnk",
       kp::kErrorInvalidParameter},
      {"missing folder", "C:\\a.exe", Programs() + "\\Nowhere\\x.lnk", kp::kErrorPathNotFound},
      {"UNC name", "C:\\a.exe", "\\\\server\\share\\x.lnk", kp::kErrorInvalidName},
      {"empty name", "C:\\a.exe", "", kp::kErrorInvalidName},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    kp::ShellLink link;
    link.path = c.target;
    EXPECT_FALSE(kp::SaveShellLink(link, c.name));
    EXPECT_EQ(kp::LastError(), c.error);
  }
  // Nothing at all is left in the folder, whatever the reason each save was refused.
  EXPECT_EQ(CountEntries(kp::AllUsersProgramsFolder()), 0u);
}

TEST_F(ShellLinkTest, LoadRefusesFilesItDidNotWrite) {
  // This entry was written by hand with only Type and Exec, none of the other lines SaveShellLink
  // writes, so loading it is expected to fail with kErrorBadFormat rather than kErrorFileNotFound.
  std::ofstream(kp::AllUsersProgramsFolder() / "foreign.desktop")
      << "[Desktop Entry]\nType=Application\nExec=true\n";
  EXPECT_FALSE(kp::LoadShellLink(Programs() + "\\foreign.lnk"));
  EXPECT_EQ(kp::LastError(), kp::kErrorBadFormat);
  EXPECT_FALSE(kp::LoadShellLink(Programs() + "\\missing.lnk"));
  EXPECT_EQ(kp::LastError(), kp::kErrorFileNotFound);
}

TEST_F(ShellLinkTest, MenuFoldersAreNamedByTheirDirectoryFile) {
  const fs::path folder = kp::AllUsersProgramsFolder() / "VOLKENROD";
  ASSERT_TRUE(kp::CreateMenuFolder(Programs() + "\\VOLKENROD"));
  // Name in the .directory file is the last component of the folder path.
  EXPECT_EQ(ReadFile(folder / ".directory"), "[Desktop Entry]\nType=Directory\nName=VOLKENROD\n");
  // A trailing backslash is accepted, and the parent folder already exists at this point.
  ASSERT_TRUE(kp::CreateMenuFolder(Programs() + "\\VOLKENROD\\K-72\\"));
  EXPECT_EQ(ReadFile(folder / "K-72/.directory"), "[Desktop Entry]\nType=Directory\nName=K-72\n");

  // An existing folder is fine, and a .directory of its own is kept.
  std::ofstream(folder / ".directory") << "[Desktop Entry]\nType=Directory\nName=Mine\n";
  // The folder is existing and its .directory file, rewritten just above, is left as it is.
  EXPECT_TRUE(kp::CreateMenuFolder(Programs() + "\\VOLKENROD"));
  EXPECT_EQ(ReadFile(folder / ".directory"), "[Desktop Entry]\nType=Directory\nName=Mine\n");

  // Only the last path level is created: when "A" is missing, the call fails with
  // kErrorPathNotFound and does not create "A" either.
  EXPECT_FALSE(kp::CreateMenuFolder(Programs() + "\\A\\B"));
  EXPECT_EQ(kp::LastError(), kp::kErrorPathNotFound);
  EXPECT_FALSE(fs::exists(kp::AllUsersProgramsFolder() / "A"));
}

}  // namespace
