/*
 * Tests the file removal tasks on a temporary machine: removing one file with a move aside when it
 * is in use, building entries from the machine's folders, the driver file task's log blocks and
 * status texts, and the scan of setup files for the driver name together with their companions.
 * FileHolder keeps a file open so that it counts as in use, and the restart-delete list shows what
 * is left for a restart to finish.
 */
#include "engine/file_task.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "K72Platform/folders.h"
#include "K72Platform/restart.h"
#include "engine/uninstall_targets.h"
#include "engine_test_support.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;

class FileTaskTest : public ::testing::Test {
 protected:
  // These folders lie under the temporary machine root, which MachineFolderName shows as "C:\", so
  // the log texts carry paths such as C:\WINDOWS\system32.
  fs::path System() const { return machine_ / "WINDOWS/system32"; }
  fs::path DriverFiles() const { return machine_ / "WINDOWS/system32/spool/drivers/w32x86/3"; }
  fs::path Inf() const { return machine_ / "WINDOWS/inf"; }
  TempMachine machine_;
};

// The steps build on each other in order: a plain file, a leftover of an earlier run, a file in
// use, a second run while it is still in use, a run after release, and a file that does not exist.
TEST_F(FileTaskTest, RemoveFileWithRenameOutcomes) {
  const fs::path file = System() / "K72TB.dll";
  const fs::path aside = System() / "K72TB.dll.delete";

  // A plain file goes at once; nothing waits for a restart.
  Touch(file);
  bool reboot = false;
  EXPECT_EQ(RemoveFileWithRename(file.string(), &reboot), "done. (Deleted)\r\n");
  EXPECT_FALSE(reboot);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(aside));
  // A direct delete adds nothing to the restart-delete list.
  EXPECT_TRUE(kp::PendingRestartDeletes().empty());

  // A leftover of an earlier run is cleared first.
  Touch(file);
  Touch(aside, "old");
  EXPECT_EQ(RemoveFileWithRename(file.string(), &reboot), "done. (Deleted)\r\n");
  EXPECT_FALSE(fs::exists(aside));

  // A file in use is moved aside and deleted at the restart.
  Touch(file, "in use");
  {
    FileHolder holder(file);
    // The held file is renamed to its ".delete" name, keeps its content and is queued for deletion
    // at the restart.
    EXPECT_EQ(RemoveFileWithRename(file.string(), &reboot), "done. (Reboot needed)\r\n");
    EXPECT_TRUE(reboot);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadFile(aside), "in use");
    EXPECT_EQ(kp::PendingRestartDeletes(), std::vector<std::string>{aside.string()});

    // While the moved file is still in use, a second run cannot clear the way.
    Touch(file, "new");
    // Reset first, so the check below shows that this failing call did not set the flag.
    reboot = false;
    // The held leftover cannot be cleared, so the rename fails; the log shows the error number and
    // the new file stays in place.
    EXPECT_EQ(RemoveFileWithRename(file.string(), &reboot), "failed ! (Error 183)\r\n");
    EXPECT_FALSE(reboot);
    EXPECT_EQ(ReadFile(file), "new");
  }
  // Once the program let go, the next run clears the leftover and deletes the file.
  EXPECT_EQ(RemoveFileWithRename(file.string(), &reboot), "done. (Deleted)\r\n");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(aside));
  // The leftover was already deleted directly, but its queued restart entry remains, so carrying
  // out the restart deletes reports it as missing.
  const kp::RestartOutcome restart = kp::CarryOutRestartDeletes();
  EXPECT_EQ(restart.missing, std::vector<std::string>{aside.string()});

  // A file that is not there cannot be moved.
  EXPECT_EQ(RemoveFileWithRename((System() / "none.dll").string(), &reboot),
            "failed ! (Error 2)\r\n");
}

// Entry kinds 0 to 3 are accepted and any other kind is rejected. Each accepted entry is joined
// with a backslash onto its folder name as the machine shows it.
TEST_F(FileTaskTest, EntriesAreBuiltFromTheMachinesFolders) {
  FileTask task(FileTask::kRemoveFiles);
  EXPECT_TRUE(task.AddEntry(FileTask::kAsGiven, "C:\\x.dll"));
  EXPECT_TRUE(task.AddEntry(FileTask::kInWindowsFolder, "inf\\oem*.inf"));
  EXPECT_TRUE(task.AddEntry(FileTask::kInSystemFolder, "K72PM.dll"));
  EXPECT_TRUE(task.AddEntry(FileTask::kInDriverFolder, "K72UD.dll"));
  EXPECT_FALSE(task.AddEntry(4, "x"));
  EXPECT_FALSE(task.AddEntry(-1, "x"));
  EXPECT_EQ(task.entries(),
            (std::vector<std::string>{
                "C:\\x.dll", "C:\\WINDOWS\\inf\\oem*.inf", "C:\\WINDOWS\\system32\\K72PM.dll",
                "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\K72UD.dll"}));
  EXPECT_EQ(MachineFolderName(machine_ / "WINDOWS/system32"), "C:\\WINDOWS\\system32");
  // A path outside the machine root, and the empty path, pass through unchanged.
  EXPECT_EQ(MachineFolderName("/elsewhere/x"), "/elsewhere/x");
  EXPECT_EQ(MachineFolderName(""), "");
}

// Each entry gives three log lines (header, "Removing file", result) in a fixed order: the system
// folder files first, then the driver folder files. Other.dll must survive because it is not one
// of the entries.
TEST_F(FileTaskTest, DriverFilesAreRemovedWithOneLogBlockEach) {
  // Some files are there, some not, one is in use.
  Touch(System() / "K72SDK.dll");
  Touch(System() / "K72TB.dll");
  Touch(System() / "K72RC.dll");
  Touch(DriverFiles() / "K72RC.dll");
  Touch(DriverFiles() / "K72UD.dll");
  Touch(DriverFiles() / "K72.BUD");
  Touch(System() / "K72VS.dll.delete");  // a leftover of an earlier run
  Touch(System() / "K72VS.dll");
  Touch(System() / "K72TB2.dll");
  Touch(System() / "Other.dll");  // not the driver's
  // Holding K72UD.dll is what makes this run need a restart.
  FileHolder holder(DriverFiles() / "K72UD.dll");

  std::unique_ptr<FileTask> task = MakeDriverFileTask();
  RecordingOwner owner;
  RunTask(*task, owner);

  const std::string deleted = "done. (Deleted)\r\n";
  const std::string missing = "done. (Not found)\r\n";
  const std::pair<fs::path, std::string> expected[] = {
      {System() / "K72PM.dll", missing},
      {System() / "K72SDK.dll", deleted},
      {System() / "K72TB.dll", deleted},
      {System() / "K72VS.dll", deleted},
      {System() / "K72RC.dll", deleted},
      {System() / "K72TB2.dll", deleted},
      {DriverFiles() / "K72UD.dll", "done. (Reboot needed)\r\n"},
      {DriverFiles() / "K72UD.ini", missing},
      {DriverFiles() / "K72UI.dll", missing},
      {DriverFiles() / "K72RC.dll", deleted},
      {DriverFiles() / "K72.gpd", missing},
      {DriverFiles() / "K72.BUD", deleted},
  };
  // Builds the expected log, three lines per entry in the order above.
  std::vector<std::string> lines;
  for (const auto &[path, result] : expected) {
    lines.push_back("File " + path.string() + ":\r\n");
    lines.push_back("Removing file\t\t");
    lines.push_back(result);
  }
  EXPECT_EQ(owner.lines, lines);
  // The count is the 12 entries, whatever each one's outcome was.
  EXPECT_EQ(owner.statuses,
            (std::vector<std::string>{"Removing 12 files ...", "12 files removed."}));
  EXPECT_EQ(task->reboot_needed(), 1);
  EXPECT_TRUE(fs::exists(System() / "Other.dll"));
  // The leftover in the system folder is cleared, while the aside copy of the held file stays
  // until the restart.
  EXPECT_FALSE(fs::exists(System() / "K72VS.dll.delete"));
  EXPECT_TRUE(fs::exists(DriverFiles() / "K72UD.dll.delete"));
  EXPECT_EQ(kp::PendingRestartDeletes(),
            std::vector<std::string>{(DriverFiles() / "K72UD.dll.delete").string()});
}

TEST_F(FileTaskTest, MissingFilesLeaveTheRebootFlagAlone) {
  std::unique_ptr<FileTask> task = MakeDriverFileTask();
  RecordingOwner owner;
  RunTask(*task, owner);
  // 12 entries times 3 lines gives 36 lines; every third line, starting at index 2, is a result
  // line.
  ASSERT_EQ(owner.lines.size(), 36u);
  for (size_t i = 2; i < owner.lines.size(); i += 3)
    EXPECT_EQ(owner.lines[i], "done. (Not found)\r\n");
  EXPECT_EQ(owner.statuses.back(), "12 files removed.");
  EXPECT_EQ(task->reboot_needed(), 0);
  EXPECT_TRUE(kp::PendingRestartDeletes().empty());
}

// A match is searched from the second character of the line on and case counts. So a quoted name,
// which starts at index 1, matches, and so does a name after a leading space. A name at index 0
// does not match unless it occurs again later in the line. A lowercase or truncated name fails,
// and so does an empty line.
TEST(SetupLineTest, TheDriverNameCountsOnlyAfterTheFirstCharacter) {
  struct Case {
    const char *line;
    bool names;
  };
  constexpr Case kCases[] = {
      {"\"VOLKENROD K-72 THERMAL PRINTER\" = K72.GPD", true},
      {"VOLKENROD K-72 THERMAL PRINTER = K72.GPD", false},
      {"VOLKENROD K-72 THERMAL PRINTER = \"VOLKENROD K-72 THERMAL PRINTER\"", true},
      {" VOLKENROD K-72 THERMAL PRINTER", true},
      {"x\"volkenrod k-72 thermal printer\"", false},  // case counts
      {"\"VOLKENROD K-72 THERMAL PRINTE\"", false},
      {"", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SetupLineNamesDriver(c.line, kK72Driver), c.names);
  }
}

// Only files matching oem*.inf are scanned, and the mask ignores case, so OEM3.INF is scanned too.
// A file is removed when one of its lines names the driver past that line's first character. The
// name at the start of a line in oem0.inf does not count, so oem0.inf and its companion stay. A
// removed .inf takes its .pnf companion with it when one exists. The directory oem5.inf is never
// scanned. The final count covers .inf files only.
TEST_F(FileTaskTest, SetupFilesNamingTheDriverAreRemovedWithTheirCompanions) {
  const std::string driver_line = "[VOLKENROD]\r\n\"VOLKENROD K-72 THERMAL PRINTER\" = K72.GPD\r\n";
  Touch(Inf() / "oem0.inf", "[Version]\r\nVOLKENROD K-72 THERMAL PRINTER = only at the start\r\n");
  Touch(Inf() / "oem0.pnf", "keep");
  Touch(Inf() / "oem1.inf", "[Version]\r\n" + driver_line);
  Touch(Inf() / "oem1.pnf", "precompiled");
  Touch(Inf() / "oem2.inf", "[Version]\nProvider=Other\n");
  Touch(Inf() / "OEM3.INF", "x = \"VOLKENROD K-72 THERMAL PRINTER\"");  // no line break at all
  Touch(Inf() / "OEM3.PNF", "precompiled");
  Touch(Inf() / "oem4.inf", driver_line);  // no companion
  fs::create_directories(Inf() / "oem5.inf");
  Touch(Inf() / "other.inf", driver_line);  // outside the mask

  std::unique_ptr<FileTask> task = MakeSetupFileTask();
  RecordingOwner owner;
  RunTask(*task, owner);

  const std::string folder = "C:\\WINDOWS\\inf\\";
  EXPECT_EQ(owner.lines, (std::vector<std::string>{
                             "Filemask " + folder + "oem*.inf:\r\n",
                             "Scanning file " + folder + "oem0.inf ....\r\n",
                             "Scanning file " + folder + "oem1.inf ....\r\n",
                             "File " + folder + "oem1.inf removed.\r\n",
                             "Scanning file " + folder + "oem2.inf ....\r\n",
                             "Scanning file " + folder + "OEM3.INF ....\r\n",
                             "File " + folder + "OEM3.INF removed.\r\n",
                             "Scanning file " + folder + "oem4.inf ....\r\n",
                             "File " + folder + "oem4.inf removed.\r\n",
                             "3 files removed\r\n",
                         }));
  EXPECT_EQ(owner.statuses,
            std::vector<std::string>{"Scanning files for VOLKENROD K-72 THERMAL PRINTER ..."});
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(Inf())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"oem0.inf", "oem0.pnf", "oem2.inf", "oem5.inf",
                                            "other.inf"}));
  EXPECT_EQ(task->reboot_needed(), 0);
}

// The held companion is moved aside and sets the reboot flag, while the .inf itself still goes and
// is counted; once released, the restart deletes the aside copy.
TEST_F(FileTaskTest, ASetupFileInUseWaitsForTheRestart) {
  Touch(Inf() / "oem7.inf", "a \"VOLKENROD K-72 THERMAL PRINTER\"\n");
  Touch(Inf() / "oem7.pnf", "p");
  FileHolder holder(Inf() / "oem7.pnf");
  std::unique_ptr<FileTask> task = MakeSetupFileTask();
  RecordingOwner owner;
  RunTask(*task, owner);
  EXPECT_EQ(owner.lines.back(), "1 files removed\r\n");
  EXPECT_EQ(task->reboot_needed(), 1);
  EXPECT_FALSE(fs::exists(Inf() / "oem7.inf"));
  EXPECT_TRUE(fs::exists(Inf() / "oem7.pnf.delete"));
  holder.Release();
  EXPECT_EQ(kp::CarryOutRestartDeletes().deleted,
            std::vector<std::string>{(Inf() / "oem7.pnf.delete").string()});
}

// Even without an inf folder, the mask header and a zero count are written, with no scanning lines
// between them.
TEST_F(FileTaskTest, NoSetupFilesStillLogsTheCount) {
  fs::remove_all(Inf());
  std::unique_ptr<FileTask> task = MakeSetupFileTask();
  RecordingOwner owner;
  RunTask(*task, owner);
  EXPECT_EQ(owner.Log(), "Filemask C:\\WINDOWS\\inf\\oem*.inf:\r\n0 files removed\r\n");
}

}  // namespace
}  // namespace k72::uninstaller
