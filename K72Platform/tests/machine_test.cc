/*
 * Tests the machine folder: how its root follows the environment, how InitMachine lays out
 * folders, the marker file and seeded registry values and keeps registry changes when run again,
 * how it finishes a half-made machine, and how missing, foreign, newer, unreadable or damaged
 * machines are reported. Refused folders must come out unchanged, so the tests compare their
 * contents before and after. Each test builds inside its own TempMachine scratch folder.
 */
#include "K72Platform/machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path &path, std::string_view text) {
  // trunc makes each write replace what the file held before.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(MachineRootTest, FollowsTheEnvironmentOnEveryCall) {
  TempMachine machine(false);
  EXPECT_EQ(kp::MachineRoot(), machine.root());
  ::setenv("K72_MACHINE", "", 1);
  ::setenv("XDG_STATE_HOME", "/state", 1);
  // An empty K72_MACHINE counts as unset, and the root falls back to $XDG_STATE_HOME/k72/machine.
  EXPECT_EQ(kp::MachineRoot(), fs::path("/state/k72/machine"));
  ::unsetenv("XDG_STATE_HOME");
}

TEST(MachineTest, InitLaysOutAFreshMachineAndIsIdempotent) {
  TempMachine scratch(false);
  // The root and its parent do not exist yet, so InitMachine has to create the whole chain.
  const fs::path root = scratch.root() / "nested" / "machine";
  bool created = false;
  kp::MachineStatus made = kp::InitMachine(root, &created);
  ASSERT_TRUE(made) << made.message;
  EXPECT_TRUE(created);
  for (std::string_view folder : {kp::kSpoolFolder, kp::kPipeFolder, kp::kLockFolder,
                                  kp::kSystemFolder, kp::kDriverVersionFolder, kp::kInfFolder,
                                  kp::kProgramFilesFolder, kp::kAllUsersProgramsFolder}) {
    EXPECT_TRUE(fs::is_directory(kp::MachinePath(root, folder))) << folder;
  }
  struct stat st {};
  ASSERT_EQ(::stat(kp::MachinePath(root, kp::kPipeFolder).c_str(), &st), 0);
  // The pipe folder is open to its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The marker holds the schema line that CheckMachine reads.
  EXPECT_EQ(ReadFile(kp::MachinePath(root, kp::kMachineMarkerFile)), "K72 machine schema 1\n");
  EXPECT_TRUE(kp::CheckMachine(root));

  // What a later init must keep: a value of the user's and a changed seeded value.
  auto reg = kp::Registry::ForMachine(root);
  ASSERT_TRUE(reg);
  kp::RegistryKey key;
  ASSERT_EQ(
      reg->OpenKey(kp::kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", &key),
      0u);
  kp::RegistryValue program_files;
  ASSERT_EQ(reg->GetValue(key, "ProgramFilesDir", &program_files), 0u);
  // The seeded value, which the test then changes to see whether a later init keeps the change.
  EXPECT_EQ(program_files.AsString(), "C:\\Program Files");
  ASSERT_EQ(reg->SetValue(key, "ProgramFilesDir", kp::RegistryValue::String("/opt")), 0u);
  ASSERT_EQ(reg->SetValue(key, "Mine", kp::RegistryValue::Dword(7)), 0u);
  // Finding the Version-3 driver key shows that init seeded the print environment keys too.
  ASSERT_EQ(reg->OpenKey(kp::kHkeyLocalMachine,
                         "System\\CurrentControlSet\\Control\\Print\\Environments\\"
                         "Windows NT x86\\Drivers\\Version-3",
                         &key),
            0u);

  // A second init on a finished machine reports created as false and leaves both the user's value
  // and the changed seeded value alone.
  made = kp::InitMachine(root, &created);
  ASSERT_TRUE(made) << made.message;
  EXPECT_FALSE(created);
  reg = kp::Registry::ForMachine(root);
  ASSERT_EQ(
      reg->OpenKey(kp::kHkeyLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", &key),
      0u);
  kp::RegistryValue value;
  ASSERT_EQ(reg->GetValue(key, "ProgramFilesDir", &value), 0u);
  EXPECT_EQ(value.AsString(), "/opt");
  ASSERT_EQ(reg->GetValue(key, "Mine", &value), 0u);
  EXPECT_EQ(value.AsDword(), 7u);
}

TEST(MachineTest, InitCompletesAnInterruptedInit) {
  TempMachine scratch(false);
  fs::create_directories(scratch.root() / "spool");
  fs::create_directories(scratch.root() / "WINDOWS");
  // Folders without a marker are no machine yet, so CheckMachine says kErrorPathNotFound and
  // InitMachine finishes the job, reporting it as created.
  EXPECT_EQ(kp::CheckMachine(scratch.root()).code, kp::kErrorPathNotFound);
  bool created = false;
  ASSERT_TRUE(kp::InitMachine(scratch.root(), &created));
  EXPECT_TRUE(created);
  EXPECT_TRUE(kp::CheckMachine(scratch.root()));
}

// Folders that are no usable machine: what CheckMachine and InitMachine say, and that neither
// touches what is there.
TEST(MachineTest, RefusesMissingForeignAndNewerFolders) {
  struct Case {
    const char *name;
    void (*setup)(const fs::path &root);
    uint32_t check_code;
    const char *check_says;
    uint32_t init_code;  // 0: InitMachine makes a machine of it
  };
  // A missing or empty folder is only not yet a machine, so InitMachine makes one; foreign files,
  // a marker of a newer schema or in no readable form, and a plain file are refused by both calls
  // with kErrorBadFormat.
  static constexpr Case kCases[] = {
      {"missing", [](const fs::path &) {}, kp::kErrorPathNotFound, "k72 machine init", 0},
      {"empty", [](const fs::path &root) { fs::create_directory(root); }, kp::kErrorPathNotFound,
       "not initialised", 0},
      {"foreign files",
       [](const fs::path &root) {
         fs::create_directory(root);
         WriteFile(root / "thesis.tex", "precious");
       },
       kp::kErrorBadFormat, "is not a K-72 machine", kp::kErrorBadFormat},
      {"newer schema",
       [](const fs::path &root) {
         fs::create_directory(root);
         WriteFile(root / "k72-machine", "K72 machine schema 2\n");
       },
       kp::kErrorBadFormat, "schema 2", kp::kErrorBadFormat},
      {"garbage marker",
       [](const fs::path &root) {
         fs::create_directory(root);
         WriteFile(root / "k72-machine", "hello\n");
       },
       kp::kErrorBadFormat, "unreadable", kp::kErrorBadFormat},
      {"a file", [](const fs::path &root) { WriteFile(root, "not a folder"); }, kp::kErrorBadFormat,
       "not a folder", kp::kErrorBadFormat},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    TempMachine scratch(false);
    const fs::path root = scratch.root() / "m";
    c.setup(root);
    // A plain file's contents are kept so the test can show InitMachine left them alone.
    const std::string before = fs::is_directory(root) ? "" : ReadFile(root);
    kp::MachineStatus check = kp::CheckMachine(root);
    EXPECT_EQ(check.code, c.check_code);
    EXPECT_NE(check.message.find(c.check_says), std::string::npos) << check.message;
    // The message names the root as well as the reason.
    EXPECT_NE(check.message.find(root.string()), std::string::npos) << check.message;
    // Registry::ForMachine refuses the same folders and leaves the check's code as the last error.
    EXPECT_FALSE(kp::Registry::ForMachine(root));
    EXPECT_EQ(kp::LastError(), c.check_code);

    kp::MachineStatus init = kp::InitMachine(root);
    EXPECT_EQ(init.code, c.init_code) << init.message;
    // After a refusal, no registry.db exists, the foreign file keeps its contents and a plain file
    // at the root is unchanged.
    if (c.init_code != 0) {
      EXPECT_FALSE(fs::exists(root / "registry.db"));
      if (fs::exists(root / "thesis.tex")) {
        EXPECT_EQ(ReadFile(root / "thesis.tex"), "precious");
      }
      if (!fs::is_directory(root)) {
        EXPECT_EQ(ReadFile(root), before);
      }
    }
  }
}

TEST(MachineTest, ADamagedRegistryIsReportedAndLeftAsItIs) {
  TempMachine machine(false);
  // Made by another process, so that no connection of this one holds the file.
  const pid_t child = ::fork();
  // The child's exit status carries whether InitMachine succeeded.
  if (child == 0) ::_exit(kp::InitMachine(machine.root()) ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const fs::path db = machine / kp::kRegistryFile;
  // Without the WAL and shared-memory files, the garbage written below is the whole of the
  // database's state.
  fs::remove(machine / "registry.db-wal");
  fs::remove(machine / "registry.db-shm");
  // 8192 bytes of 'x' are no SQLite database.
  const std::string garbage(8192, 'x');
  WriteFile(db, garbage);
  kp::MachineStatus init = kp::InitMachine(machine.root());
  EXPECT_EQ(init.code, kp::kErrorBadDb);
  EXPECT_NE(init.message.find("damaged"), std::string::npos) << init.message;
  uint32_t error = 0;
  EXPECT_FALSE(kp::Registry::ForMachine(machine.root(), &error));
  EXPECT_EQ(error, kp::kErrorBadDb);
  // The comparison shows that neither InitMachine nor ForMachine wrote to the damaged file.
  EXPECT_TRUE(ReadFile(db) == garbage) << "the damaged file was changed";
}

}  // namespace
