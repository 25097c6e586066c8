/*
 * Tests the platform's file layer inside a temporary machine folder: where the suite's folders
 * live, how drive-letter and backslash paths become host paths, wildcard searches, deletion and
 * renaming of files that are held open or running as programs, open dispositions with reads,
 * writes and seeks, and the list of deletions carried out at restart. Each failing call is
 * followed by a check of kp::LastError, so the error codes are part of what is tested. Touch and
 * FileHolder come from the test helpers.
 */
#include "K72Platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "K72Platform/find_files.h"
#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"
#include "K72Platform/restart.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  // The host folder that C:\WINDOWS\system32 maps to in this machine.
  fs::path System() const { return machine_ / "WINDOWS/system32"; }
  TempMachine machine_;
};

TEST_F(FilesTest, FoldersAreInsideTheMachine) {
  EXPECT_EQ(kp::WindowsFolder(), machine_ / "WINDOWS");
  EXPECT_EQ(kp::SystemFolder(), machine_ / "WINDOWS/system32");
  EXPECT_EQ(kp::ProgramFilesFolder(), machine_ / "Program Files");
  EXPECT_EQ(kp::AllUsersProgramsFolder(),
            machine_ / "Documents and Settings/All Users/Start Menu/Programs");
  // The programs folder must already exist in a fresh machine, not just be named.
  EXPECT_TRUE(fs::is_directory(kp::AllUsersProgramsFolder()));
}

TEST_F(FilesTest, HostPathTranslatesTheSuitesPaths) {
  const std::string root = machine_.root().string();
  struct Case {
    const char *path;
    std::string expected;
  };
  // Drive-letter and rooted backslash paths land under the machine root, with case matched to
  // existing folders and any drive letter giving the same root; '..' never climbs above the root;
  // host and relative paths only have backslashes turned into slashes; UNC paths and empty input
  // give an empty path.
  const Case cases[] = {
      {"C:\\WINDOWS\\system32\\K72TB.dll", root + "/WINDOWS/system32/K72TB.dll"},
      {"c:\\windows\\SYSTEM32\\new.dll", root + "/WINDOWS/system32/new.dll"},  // case matched
      {"\\WINDOWS\\inf\\", root + "/WINDOWS/inf/"},  // the root of the current drive
      {"D:", root},
      {"C:\\..\\..\\etc\\passwd", root + "/etc/passwd"},  // never above the machine
      {"\\K72TB.dll", root + "/K72TB.dll"},               // an empty folder query, then a name
      {"/tmp/a\\b.txt", "/tmp/a/b.txt"},                  // this system's paths stay
      {"inf\\oem*.inf", "inf/oem*.inf"},
      {"\\\\server\\share\\x", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kp::HostPath(c.path).string(), c.expected);
  }
  // FullPathName resolves a relative path against the current folder and drops '.' and '..'
  // segments, so a\.\b\..\c.txt becomes <cwd>/a/c.txt.
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(kp::FullPathName("a\\.\\b\\..\\c.txt"), cwd + "/a/c.txt");
  EXPECT_EQ(kp::FullPathName("C:\\WINDOWS\\.\\inf\\..\\system32"), root + "/WINDOWS/system32");
  EXPECT_EQ(kp::FullPathName("\\\\unc\\x"), "");
}

TEST_F(FilesTest, FindFirstAndNextWithMasks) {
  const fs::path inf = machine_ / "WINDOWS/inf";
  // Each file holds its own name as contents, so oem0.inf is 8 bytes long, the size checked below.
  for (const char *name : {"oem0.inf", "OEM1.INF", "oem2.pnf", "other.inf", "oem10.inf"})
    Touch(inf / name, name);
  // A folder whose name fits the mask is found as well.
  fs::create_directory(inf / "oemdir.inf");

  kp::FileFinder finder;
  std::vector<std::string> found;
  for (bool more = finder.First("C:\\WINDOWS\\inf\\oem*.inf"); more; more = finder.Next())
    found.push_back(finder.current().name);
  // The list is compared in order, and this order is by name without regard to case: plain byte
  // order would put OEM1.INF first. oem2.pnf and other.inf fail the mask.
  EXPECT_EQ(found, (std::vector<std::string>{"oem0.inf", "OEM1.INF", "oem10.inf", "oemdir.inf"}));
  // Running past the last match leaves kErrorNoMoreFiles as the last error.
  EXPECT_EQ(kp::LastError(), kp::kErrorNoMoreFiles);
  // folder() is the host folder of the search, not the guest path it was given.
  EXPECT_EQ(finder.folder(), inf);

  // A host path works as a pattern too; ? stands for exactly one character, so oem10.inf is not
  // found this time.
  ASSERT_TRUE(finder.First((inf / "oem?.inf").string()));
  EXPECT_EQ(finder.current().name, "oem0.inf");
  EXPECT_EQ(finder.current().size, 8u);
  EXPECT_FALSE(finder.current().is_directory);
  ASSERT_TRUE(finder.Next());
  EXPECT_EQ(finder.current().name, "OEM1.INF");
  EXPECT_FALSE(finder.Next());

  // Without a wildcard, the name is matched without regard to case and current() carries the
  // spelling on disk.
  ASSERT_TRUE(finder.First("C:\\WINDOWS\\inf\\OTHER.INF"));  // no wildcard: that file
  EXPECT_EQ(finder.current().name, "other.inf");
  EXPECT_FALSE(finder.First("C:\\WINDOWS\\inf\\*.dll"));
  EXPECT_EQ(kp::LastError(), kp::kErrorFileNotFound);
  // A missing folder gives kErrorPathNotFound, where a folder without matches gave
  // kErrorFileNotFound; after a failed First, current() is empty.
  EXPECT_FALSE(finder.First("C:\\WINDOWS\\nowhere\\*.*"));
  EXPECT_EQ(kp::LastError(), kp::kErrorPathNotFound);
  EXPECT_EQ(finder.current().name, "");

  struct MaskCase {
    const char *name, *mask;
    bool matches;
  };
  // * may match nothing or cross dots, ? takes exactly one character, case is ignored, and the
  // mask must cover the whole name, so *b fails on abc and *.inf fails on x.inf1.
  const MaskCase masks[] = {
      {"abc", "*.*", true},   {"a.b.c", "*.c", true}, {"abc", "a?c", true},
      {"ac", "a?c", false},   {"ABC", "a*", true},    {"abc", "*b", false},
      {"aXbXb", "a*b", true}, {"", "*", true},        {"x.inf1", "*.inf", false},
  };
  for (const MaskCase &c : masks) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
    EXPECT_EQ(kp::MatchesFileMask(c.name, c.mask), c.matches);
  }
}

TEST_F(FilesTest, OpenedFileCannotBeDeletedButCanBeRenamed) {
  const fs::path file = System() / "K72TB.dll";
  Touch(file);
  // The holder keeps the file in use until Release.
  FileHolder holder(file);
  // Deleting through the guest path of the same file is refused while it is held, with
  // kErrorSharingViolation, and the file stays.
  EXPECT_FALSE(kp::DeleteFile("C:\\WINDOWS\\system32\\K72TB.dll"));
  EXPECT_EQ(kp::LastError(), kp::kErrorSharingViolation);
  EXPECT_TRUE(fs::exists(file));

  // Renaming a held file succeeds, but the hold follows the file to its new name.
  ASSERT_TRUE(kp::MoveFile(file.string(), file.string() + ".delete"));
  EXPECT_FALSE(fs::exists(file));                           // the old name is free at once
  EXPECT_FALSE(kp::DeleteFile(file.string() + ".delete"));  // still in use under its new name
  EXPECT_EQ(kp::LastError(), kp::kErrorSharingViolation);

  holder.Release();  // a dead holder frees it
  EXPECT_TRUE(kp::DeleteFile(file.string() + ".delete"));
  EXPECT_FALSE(fs::exists(file.string() + ".delete"));
}

TEST_F(FilesTest, RunningProgramCannotBeDeleted) {
  const fs::path program = System() / "K72PM.exe";
  // A copy of /bin/sleep under a suite name gives a running program whose image is this very file.
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), "K72PM.exe", "30", static_cast<char *>(nullptr));
    ::_exit(127);
  }
  // Wait until the program is mapped (exec done).
  bool loaded = false;
  // Polls up to 200 times at 10 ms, about two seconds, until FileInUse reports the file as in use
  // with kErrorAccessDenied.
  for (int i = 0; i < 200 && !loaded; ++i) {
    loaded = kp::FileInUse(program) == kp::kErrorAccessDenied;
    if (!loaded) ::usleep(10000);
  }
  ASSERT_TRUE(loaded);
  // A running program is refused with kErrorAccessDenied rather than the sharing violation of an
  // open file, yet it can still be renamed.
  EXPECT_FALSE(kp::DeleteFile(program.string()));
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  EXPECT_TRUE(kp::MoveFile(program.string(), program.string() + ".delete"));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Once the child is killed and reaped, FileInUse reports 0 for the renamed file and it can be
  // deleted.
  EXPECT_EQ(kp::FileInUse(program.string() + ".delete"), 0u);
  EXPECT_TRUE(kp::DeleteFile(program.string() + ".delete"));
}

TEST_F(FilesTest, DeleteAndMoveErrors) {
  Touch(System() / "a.dll");
  Touch(System() / "b.dll");
  struct DeleteCase {
    const char *what;
    std::string path;
    uint32_t error;
  };
  // Each failure kind has its own code: missing file, missing folder, a folder given to
  // DeleteFile, and a UNC name.
  const DeleteCase deletes[] = {
      {"missing file", "C:\\WINDOWS\\system32\\none.dll", kp::kErrorFileNotFound},
      {"missing folder", "C:\\WINDOWS\\nowhere\\none.dll", kp::kErrorPathNotFound},
      {"a folder", "C:\\WINDOWS\\system32", kp::kErrorAccessDenied},
      {"UNC", "\\\\server\\x", kp::kErrorInvalidName},
  };
  for (const DeleteCase &c : deletes) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(kp::DeleteFile(c.path));
    EXPECT_EQ(kp::LastError(), c.error);
  }
  const std::string a = (System() / "a.dll").string(), b = (System() / "b.dll").string();
  // MoveFile never replaces an existing target, and a failed move leaves the source where it was.
  EXPECT_FALSE(kp::MoveFile(a, b));
  EXPECT_EQ(kp::LastError(), kp::kErrorAlreadyExists);
  EXPECT_FALSE(kp::MoveFile(a + "x", a + "y"));
  EXPECT_EQ(kp::LastError(), kp::kErrorFileNotFound);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(kp::DeleteFile(a));
  // A symbolic link goes, its target stays.
  fs::create_symlink(b, System() / "link.dll");
  EXPECT_TRUE(kp::DeleteFile((System() / "link.dll").string()));
  EXPECT_TRUE(fs::exists(b));
}

TEST_F(FilesTest, OpenDispositionsAndAccess) {
  const std::string path = "C:\\WINDOWS\\system32\\data.bin";
  struct Case {
    const char *what;
    kp::FileDisposition disposition;
    bool exists_before;
    bool opens;
    uint32_t error;
  };
  // Before each case the file is removed, and it is recreated only when exists_before is set.
  const Case cases[] = {
      {"open existing, missing", kp::FileDisposition::kOpenExisting, false, false,
       kp::kErrorFileNotFound},
      {"truncate, missing", kp::FileDisposition::kTruncateExisting, false, false,
       kp::kErrorFileNotFound},
      {"create new, present", kp::FileDisposition::kCreateNew, true, false, kp::kErrorFileExists},
      {"create new, missing", kp::FileDisposition::kCreateNew, false, true, 0},
      {"open always, missing", kp::FileDisposition::kOpenAlways, false, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(kp::HostPath(path));
    if (c.exists_before) Touch(kp::HostPath(path));
    kp::File file = kp::File::Open(path, kp::FileAccess::kReadWrite, c.disposition);
    EXPECT_EQ(file.valid(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(kp::LastError(), c.error);
    }
  }

  Touch(kp::HostPath(path), "old contents");
  {
    kp::File file =
        kp::File::Open(path, kp::FileAccess::kReadWrite, kp::FileDisposition::kCreateAlways);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(file.Size(), 0u);
    ASSERT_TRUE(file.Write("hello", 5));
    // Origin 0 counts from the start and 2 from the end, and Seek returns the new position: after
    // writing hello, seeking to 1 leaves the 4 bytes ello to read.
    EXPECT_EQ(file.Seek(1, 0), 1u);
    char got[8] = {};
    EXPECT_EQ(file.Read(got, sizeof got), 4);
    EXPECT_STREQ(got, "ello");
    // A read at the end of the file returns 0 bytes.
    EXPECT_EQ(file.Read(got, sizeof got), 0);
    EXPECT_EQ(file.Seek(0, 2), 5u);
    // 3 is no valid origin, so Seek fails.
    EXPECT_FALSE(file.Seek(0, 3));
  }
  // A folder cannot be opened as a file; the error is kErrorAccessDenied.
  EXPECT_FALSE(
      kp::File::Open("C:\\WINDOWS", kp::FileAccess::kRead, kp::FileDisposition::kOpenExisting)
          .valid());
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  EXPECT_TRUE(kp::DeleteFile(path));  // closed: deletable
}

TEST_F(FilesTest, DeleteAtRestartList) {
  const fs::path gone = System() / "gone.dll";
  const fs::path busy = System() / "busy.dll";
  const fs::path folder = System() / "empty";
  Touch(gone);
  Touch(busy);
  fs::create_directory(folder);
  // A fresh machine has no pending deletions.
  EXPECT_TRUE(kp::PendingRestartDeletes().empty());
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart("C:\\WINDOWS\\system32\\gone.dll"));
  // The guest and host paths of the same file name one entry, so it is listed only once.
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart(gone.string()));  // once only
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart(busy.string()));
  // Files that do not exist and empty folders are accepted as well.
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart("C:\\WINDOWS\\system32\\never-there.dll"));
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart(folder.string()));
  // The list holds host paths in the order they were first scheduled.
  EXPECT_EQ(kp::PendingRestartDeletes(),
            (std::vector<std::string>{gone.string(), busy.string(),
                                      (System() / "never-there.dll").string(), folder.string()}));
  // An empty name is refused with kErrorInvalidName.
  EXPECT_FALSE(kp::ScheduleDeleteAtRestart(""));
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidName);

  {
    FileHolder holder(busy);
    // Each entry ends up deleted, missing or kept with the error that stopped it; the list is then
    // rewritten so that only the kept entries remain pending.
    const kp::RestartOutcome outcome = kp::CarryOutRestartDeletes();
    EXPECT_EQ(outcome.deleted, (std::vector<std::string>{gone.string(), folder.string()}));
    EXPECT_EQ(outcome.missing, std::vector<std::string>{(System() / "never-there.dll").string()});
    ASSERT_EQ(outcome.kept.size(), 1u);
    EXPECT_EQ(outcome.kept[0].path, busy.string());
    EXPECT_EQ(outcome.kept[0].error, kp::kErrorSharingViolation);
    EXPECT_TRUE(outcome.list_written);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(folder));
  }
  // Once the hold ends, the kept file is the only entry left, and a second pass deletes it and
  // empties the list.
  EXPECT_EQ(kp::PendingRestartDeletes(), std::vector<std::string>{busy.string()});
  const kp::RestartOutcome second = kp::CarryOutRestartDeletes();
  EXPECT_EQ(second.deleted, std::vector<std::string>{busy.string()});
  EXPECT_TRUE(kp::PendingRestartDeletes().empty());

  ::setenv("K72_MACHINE", (machine_.root() / "missing").c_str(), 1);
  // With K72_MACHINE pointing at a missing folder, scheduling fails with kErrorPathNotFound; the
  // variable is set back to this machine's root afterwards.
  EXPECT_FALSE(kp::ScheduleDeleteAtRestart("C:\\x.dll"));
  EXPECT_EQ(kp::LastError(), kp::kErrorPathNotFound);
  ::setenv("K72_MACHINE", machine_.root().c_str(), 1);
}

}  // namespace
