/*
 * Tests the vendor setup through its exported entry on a temporary machine. Each test sets or
 * removes the registry's Program Files value, calls K72Vs_VendorSetup as the installer does, then
 * inspects the Programs folder, both by loading the links back and by reading the raw files below
 * it. The fixture gives each test a new TempMachine and resets the component-services switch
 * afterwards, so tests do not see each other's links or settings. The cases cover the table
 * itself, a first and a second run, missing and long Program Files values, a link that cannot be
 * saved, and missing services or Programs folder.
 */
#include "K72VS.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "K72Platform/folders.h"
#include "K72Platform/registry.h"
#include "K72Platform/shell_link.h"
#include "shortcut_table.h"
#include "temp_machine.h"
#include "vendor_setup.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;
namespace vs = k72::vendorsetup;

namespace {

// Writes the value the setup reads and creates the key if needed; nullopt deletes the value so the
// lookup fails. A failing ASSERT ends only this helper, not the calling test.
void SetProgramFiles(const std::optional<std::string> &folder) {
  std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
  ASSERT_TRUE(reg);
  kp::RegistryKey key;
  ASSERT_EQ(
      reg->CreateKey(kp::kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", &key),
      0u);
  if (folder) {
    ASSERT_EQ(reg->SetValue(key, "ProgramFilesDir", kp::RegistryValue::String(*folder)), 0u);
  } else {
    ASSERT_EQ(reg->DeleteValue(key, "ProgramFilesDir"), 0u);
  }
}

// Every file below the Programs folder, relative, with its contents.
std::map<std::string, std::string> MenuFiles() {
  // Keys are paths relative to the Programs folder with / between parts, such as
  // K-72/SDK/.directory below the top folder; folders themselves are left out, so an empty map
  // means no file at all.
  std::map<std::string, std::string> files;
  const fs::path programs = kp::AllUsersProgramsFolder();
  for (const auto &entry : fs::recursive_directory_iterator(programs)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), programs).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

void RunSetup() {
  char command_line[] = "";
  K72Vs_VendorSetup(nullptr, nullptr, command_line, 1);
}

// The backslash path of a link as CreateShortcut builds it, for loading back with LoadShellLink.
std::string Link(const std::string &menu_folder, const std::string &name) {
  return vs::JoinFolder(vs::JoinFolder(kp::AllUsersProgramsFolder().string(), menu_folder),
                        name + ".lnk");
}

class VendorSetupTest : public ::testing::Test {
 protected:
  // Runs even after a failed test, so later tests can start the services.
  void TearDown() override { kp::SetComponentServicesUnavailableForTesting(false); }
  TempMachine machine_;
};

TEST_F(VendorSetupTest, TableHoldsTheEighteenShortcutsInOrder) {
  const char *const expected[vs::kShortcutCount] = {
      "K-72 SDK Header File",      "K-72 SDK Demo 01",         "K-72 SDK Demo 02",
      "K-72 SDK Demo 03",          "K-72 SDK Demo 05",         "K-72 SDK Demo 06",
      "K-72 SDK Demo 08",          "K-72 SDK Demo 09",         "K-72 SDK Demo 10",
      "K-72 SDK Directory",        "K-72 Configuration Tool",  "K-72 Exhibition Tool",
      "K-72 Exhibition Tool 2006", "K-72 Driver Un-Installer", "K-72 Cutter Demo Tool",
      "K-72 Print Terminal",       "K-72 Speed Test Tool",     "K-72 Upload Tool"};
  for (size_t i = 0; i < vs::kShortcutCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(vs::kShortcuts[i].link_name, expected[i]);
    const std::string menu = vs::kShortcuts[i].menu_folder;
    // Entries 0 to 9 belong in the SDK menu folder and the rest in TOOLS.
    EXPECT_EQ(menu, i < 10 ? "VOLKENROD\\K-72\\SDK" : "VOLKENROD\\K-72\\TOOLS");
    // Each description has three lines ending with the target's file name, except the folder's.
    const std::string description = vs::kShortcuts[i].description;
    // Entry 9 is the SDK Directory, whose description has two lines and no File line.
    if (i != 9) {
      EXPECT_EQ(description.substr(description.rfind('\n') + 1),
                std::string("File: ") + vs::kShortcuts[i].target);
      EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 2);
    }
  }
  EXPECT_STREQ(vs::kShortcuts[0].description,
               "K-72 Software Development Kit\nHeader/Interface Definition File\nFile: K72SDK.h");
  EXPECT_STREQ(vs::kShortcuts[13].target, "K72UnInstaller.exe");
}

TEST_F(VendorSetupTest, CreatesEveryShortcutWithItsTargetDescriptionAndShowState) {
  // With the value set, each saved link must point at the given folder joined with the entry's
  // source folder and target.
  SetProgramFiles("C:\\Program Files");
  RunSetup();
  for (const vs::Shortcut &s : vs::kShortcuts) {
    SCOPED_TRACE(s.link_name);
    std::optional<kp::ShellLink> link = kp::LoadShellLink(Link(s.menu_folder, s.link_name));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->path, std::string("C:\\Program Files\\") + s.source_folder + "\\" + s.target);
    EXPECT_EQ(link->description, s.description);
    EXPECT_EQ(link->show_command, 5);
    EXPECT_EQ(link->arguments, "");
    EXPECT_EQ(link->working_folder, "");
  }
  // The cases users see first.
  const fs::path menu = kp::AllUsersProgramsFolder() / "VOLKENROD/K-72";
  EXPECT_EQ(kp::LoadShellLink(Link("VOLKENROD\\K-72\\TOOLS", "K-72 Upload Tool"))->path,
            "C:\\Program Files\\VOLKENROD\\K-72\\TOOLS\\K72UploadTool.exe");
  EXPECT_EQ(kp::LoadShellLink(Link("VOLKENROD\\K-72\\SDK", "K-72 SDK Directory"))->path,
            "C:\\Program Files\\VOLKENROD\\K-72\\SDK");
  EXPECT_EQ(kp::LoadShellLink(Link("VOLKENROD\\K-72\\SDK", "K-72 SDK Header File"))->path,
            "C:\\Program Files\\VOLKENROD\\K-72\\SDK\\Libraries\\K72SDK.h");
  std::map<std::string, std::string> files = MenuFiles();
  // Four .directory files: the top folder, K-72, SDK and TOOLS, each written once though several
  // entries share them.
  EXPECT_EQ(files.size(), 18u + 4u);  // the links and one .directory per folder
  EXPECT_EQ(files["VOLKENROD/.directory"], "[Desktop Entry]\nType=Directory\nName=VOLKENROD\n");
  EXPECT_EQ(files["VOLKENROD/K-72/.directory"], "[Desktop Entry]\nType=Directory\nName=K-72\n");
  EXPECT_EQ(files["VOLKENROD/K-72/SDK/.directory"], "[Desktop Entry]\nType=Directory\nName=SDK\n");
  EXPECT_EQ(files["VOLKENROD/K-72/TOOLS/.directory"],
            "[Desktop Entry]\nType=Directory\nName=TOOLS\n");
  // The entries open what the installation put there.
  const std::string upload = files["VOLKENROD/K-72/TOOLS/K-72 Upload Tool.desktop"];
  EXPECT_NE(upload.find("\nExec=\"" + (machine_ / "Program Files").string() +
                        "/VOLKENROD/K-72/TOOLS/K72UploadTool.exe\"\n"),
            std::string::npos)
      << upload;
  EXPECT_TRUE(fs::is_directory(menu / "SDK"));
}

TEST_F(VendorSetupTest, SecondRunReplacesTheShortcuts) {
  // No SetProgramFiles call: the first run relies on the value the TempMachine provides.
  RunSetup();
  const std::map<std::string, std::string> first = MenuFiles();
  ASSERT_EQ(first.size(), 22u);
  // A shortcut changed in between is put right again.
  const fs::path upload =
      kp::AllUsersProgramsFolder() / "VOLKENROD/K-72/TOOLS/K-72 Upload Tool.desktop";
  // Overwrites one entry's file; the second run must restore exactly the first run's files, so
  // saving replaces an existing link.
  std::ofstream(upload) << "[Desktop Entry]\nType=Application\nExec=false\n";
  RunSetup();
  EXPECT_EQ(MenuFiles(), first);
  // The machine's default Program Files folder is where the links point.
  EXPECT_EQ(
      kp::HostPath(kp::LoadShellLink(Link("VOLKENROD\\K-72\\TOOLS", "K-72 Upload Tool"))->path),
      machine_ / "Program Files/VOLKENROD/K-72/TOOLS/K72UploadTool.exe");
}

TEST_F(VendorSetupTest, NothingIsMadeWhenTheComponentServicesCannotStart) {
  // Makes initialisation fail, so RunVendorSetup creates nothing and leaves the Programs folder
  // empty.
  kp::SetComponentServicesUnavailableForTesting(true);
  RunSetup();
  EXPECT_TRUE(MenuFiles().empty());
  EXPECT_TRUE(fs::is_empty(kp::AllUsersProgramsFolder()));
}

TEST_F(VendorSetupTest, ProgramFilesFolderDecidesWhetherAndWhereLinksPoint) {
  struct Case {
    const char *what;
    std::optional<std::string> folder;
    size_t files;      // below the Programs folder
    const char *path;  // of the upload tool's link, when made
  };
  const Case cases[] = {
      {"trailing backslash", "C:\\PF\\", 22, "C:\\PF\\VOLKENROD\\K-72\\TOOLS\\K72UploadTool.exe"},
      {"trailing slash", "/opt/pf/", 22, "/opt/pf/VOLKENROD\\K-72\\TOOLS\\K72UploadTool.exe"},
      {"no value", std::nullopt, 0, nullptr},
      {"259 bytes fit", "C:\\" + std::string(256, 'p'), 22, nullptr},
      {"260 bytes are too long", "C:\\" + std::string(257, 'p'), 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's output so the file count belongs to this case only.
    fs::remove_all(kp::AllUsersProgramsFolder() / "VOLKENROD");
    SetProgramFiles(c.folder);
    RunSetup();
    EXPECT_EQ(MenuFiles().size(), c.files);
    if (c.path != nullptr) {
      EXPECT_EQ(kp::LoadShellLink(Link("VOLKENROD\\K-72\\TOOLS", "K-72 Upload Tool"))->path,
                c.path);
    }
  }
}

TEST_F(VendorSetupTest, AShortcutThatCannotBeSavedDoesNotStopTheOthers) {
  const fs::path tools = kp::AllUsersProgramsFolder() / "VOLKENROD/K-72/TOOLS";
  // A folder at the desktop file's path makes saving that one link fail.
  fs::create_directories(tools / "K-72 Print Terminal.desktop");  // a folder in the way
  RunSetup();
  size_t links = 0;
  for (const vs::Shortcut &s : vs::kShortcuts)
    links += kp::LoadShellLink(Link(s.menu_folder, s.link_name)) ? 1 : 0;
  // 17 of 18: the Upload Tool, which comes after the Print Terminal in the table, is still made.
  EXPECT_EQ(links, 17u);
  EXPECT_TRUE(kp::LoadShellLink(Link("VOLKENROD\\K-72\\TOOLS", "K-72 Upload Tool")));
}

TEST_F(VendorSetupTest, NoProgramsFolderMeansNoShortcuts) {
  // Without a Programs folder every entry is skipped, and the setup must not create the folder
  // itself.
  fs::remove_all(kp::AllUsersProgramsFolder());
  RunSetup();
  EXPECT_FALSE(fs::exists(kp::AllUsersProgramsFolder()));
}

}  // namespace
