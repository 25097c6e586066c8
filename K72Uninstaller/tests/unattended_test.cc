// The complete removal end to end: in process with short pauses, and as the K72Uninstaller
// program with its real ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>

#include "K72Platform/folders.h"
#include "K72Platform/restart.h"
#include "engine/console_report.h"
#include "engine/unattended_run.h"
#include "engine/uninstall_targets.h"
#include "engine_test_support.h"

// The process environment as POSIX declares it; RunUninstaller copies it for the child, minus the
// display variables.
extern char **environ;

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;

// The same path as DriverKeyPaths()[3]; BuildMachine adds a Defaults subkey beneath it.
constexpr const char *kSettingsKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\"
    "VOLKENROD K-72 THERMAL PRINTER";

// Records what a run reports: log text joined in one string, and each status prefixed with
// "[done/total]".
class Collector : public RunObserver {
 public:
  void OnLog(const std::string &line) override { log += line; }
  void OnStatus(const std::string &text, int done, int total) override {
    statuses.push_back("[" + std::to_string(done) + "/" + std::to_string(total) + "] " + text);
  }
  std::string log;
  std::vector<std::string> statuses;
};

class UnattendedTest : public ::testing::Test {
 protected:
  // Kills the spooler that BuildMachine started, so no process outlives the test.
  void TearDown() override { KillSpooler(); }

  // Two K-72 printers (one with two jobs), a printer of another maker with a job, the driver's
  // files, setup files and keys, and things of others beside them.
  void BuildMachine() {
    // K-72 Front gets two jobs and K-72 Back none, while Office Laser keeps one job on LPT1 under
    // another monitor; oem1.inf names the K-72 driver and oem0.inf does not, so only oem1 and its
    // .pnf should go.
    ConfigureSpooler();
    ASSERT_TRUE(kp::StartService(kp::kSpoolerService));
    AddPrinter("K-72 Front", kK72Driver, "K72-USB001");
    AddPrinter("Office Laser", "Other Driver", "LPT1", "Local Port");
    AddPrinter("K-72 Back", kK72Driver, "K72-USB002");
    SubmitJob("K-72 Front");
    SubmitJob("K-72 Front");
    SubmitJob("Office Laser");
    for (const FileEntry &entry : kDriverFiles) Touch(kp::HostPath(Entry(entry)));
    Touch(machine_ / "WINDOWS/system32/other.dll");
    Touch(machine_ / "WINDOWS/inf/oem0.inf", "[Other]\r\nOther Printer = x\r\n");
    Touch(machine_ / "WINDOWS/inf/oem1.inf",
          "[VOLKENROD]\r\n\"VOLKENROD K-72 THERMAL PRINTER\" = K72.GPD\r\n");
    Touch(machine_ / "WINDOWS/inf/oem1.pnf", "p");
    std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
    kp::RegistryKey key;
    ASSERT_EQ(reg->CreateKey(kp::kHkeyLocalMachine, std::string(kSettingsKey) + "\\Defaults", &key),
              0u);
    ASSERT_EQ(reg->CreateKey(kp::kHkeyLocalMachine, "Software\\Other\\Keep", &key), 0u);
  }

  // Maps a driver file entry to its Windows path: the system folder, or the spooler's w32x86\3
  // driver folder.
  static std::string Entry(const FileEntry &entry) {
    const std::string folder = entry.location == FileTask::kInSystemFolder
                                   ? "C:\\WINDOWS\\system32\\"
                                   : "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
    return folder + entry.name;
  }

  // The expected log for one key; result defaults to a plain success.
  static std::string Key(const std::string &name, const std::string &result = "done.\r\n") {
    return "Key HKLM\\" + name + ":\r\nRemoving Key\t\t" + result;
  }

  // The log of the complete removal of BuildMachine()'s machine; reboot_file names the file
  // that is in use, if any.
  std::string ExpectedLog(const std::string &reboot_file = {}) const {
    std::string log;
    // Task order in the log: cancel jobs for each K-72 printer, remove both printers, remove the
    // driver, stop the spooler, delete the files, scan the inf mask, remove the keys, and start
    // the spooler again.
    log +=
        "Printer K-72 Front:\r\nOpen Printer\t\t\tdone.\r\nCounting jobs\t\t\tdone.\r\n"
        "Deleting 2 jobs\t\t\tdone\r\n";
    log +=
        "Printer K-72 Back:\r\nOpen Printer\t\t\tdone.\r\nCounting jobs\t\t\tdone.\r\n"
        "Deleting 0 jobs\t\t\tdone\r\n";
    for (const char *printer : {"K-72 Front", "K-72 Back"}) {
      log += std::string("Printer ") + printer +
             ":\r\nOpening printer\t\t\tdone.\r\nRemoving printer\t\t\tdone.\r\n";
    }
    log += "Printer Driver VOLKENROD K-72 THERMAL PRINTER:\r\nRemoving printer driver\t\tdone.\r\n";
    log +=
        "Open Spooler Service\t\tdone.\r\nStop Spooler\t\t\tdone.\r\n"
        "Waiting for stop\t\t\tdone.\r\n";
    for (const FileEntry &entry : kDriverFiles) {
      const std::string path = kp::FullPathName(Entry(entry));
      // A file that is in use logs "(Reboot needed)" in place of "(Deleted)"; every other file is
      // deleted at once.
      log += "File " + path + ":\r\nRemoving file\t\t" +
             (entry.name == reboot_file ? "done. (Reboot needed)\r\n" : "done. (Deleted)\r\n");
    }
    log +=
        "Filemask C:\\WINDOWS\\inf\\oem*.inf:\r\n"
        "Scanning file C:\\WINDOWS\\inf\\oem0.inf ....\r\n"
        "Scanning file C:\\WINDOWS\\inf\\oem1.inf ....\r\n"
        "File C:\\WINDOWS\\inf\\oem1.inf removed.\r\n"
        "1 files removed\r\n";
    const std::vector<std::string> &keys = DriverKeyPaths();
    // BuildMachine creates neither of the first two driver keys, so both are logged as not found
    // and the run still goes on.
    log += Key(keys[0], "done. (not found)\r\n") + Key(keys[1], "done. (not found)\r\n");
    // The ports of both K-72 printers sit under the monitor's Ports key and go before it; the
    // Defaults key from BuildMachine goes before the settings key.
    log += Key("K72-USB001") + Key("K72-USB002") + Key("Ports") + Key(keys[2]);
    log += Key("Defaults") + Key(keys[3]);
    log +=
        "Open Spooler Service\t\tdone.\r\nStart Spooler\t\t\tdone.\r\n"
        "Waiting for startup\t\t\tdone.\r\n";
    return log;
  }

  // What must be gone is gone, and the others' things stay.
  void ExpectRemoved() {
    // Besides the removals, the other maker's printer, its job, its port and monitor, its driver,
    // its files and its key must all remain, with the spooler running again.
    EXPECT_TRUE(ListK72Printers().empty());
    EXPECT_TRUE(PrinterExists("Office Laser"));
    EXPECT_EQ(Jobs("Office Laser").size(), 1u);
    kp::PortInfo port;  // its port belongs to another monitor, whose key stays
    EXPECT_TRUE(kp::MachineSpooler()->GetPort("LPT1", &port)) << kp::LastError();
    EXPECT_EQ(port.monitor, "Local Port");
    for (const FileEntry &entry : kDriverFiles)
      EXPECT_FALSE(fs::exists(kp::HostPath(Entry(entry)))) << entry.name;
    EXPECT_TRUE(fs::exists(machine_ / "WINDOWS/system32/other.dll"));
    EXPECT_TRUE(fs::exists(machine_ / "WINDOWS/inf/oem0.inf"));
    EXPECT_FALSE(fs::exists(machine_ / "WINDOWS/inf/oem1.inf"));
    EXPECT_FALSE(fs::exists(machine_ / "WINDOWS/inf/oem1.pnf"));
    std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
    kp::RegistryKey key;
    for (const std::string &path : DriverKeyPaths())
      EXPECT_NE(reg->OpenKey(kp::kHkeyLocalMachine, path, &key), 0u) << path;
    EXPECT_EQ(reg->OpenKey(kp::kHkeyLocalMachine, "Software\\Other\\Keep", &key), 0u);
    std::vector<kp::DriverInfo> drivers;
    ASSERT_TRUE(kp::MachineSpooler()->EnumDrivers(&drivers));
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].name, "Other Driver");
    EXPECT_EQ(kp::QueryServiceState(kp::kSpoolerService), kp::ServiceState::kRunning);
  }

  TempMachine machine_;
};

TEST_F(UnattendedTest, CompleteRemovalLogsEveryStepAndLeavesTheOthersThings) {
  BuildMachine();
  Collector collector;
  const RunOutcome outcome = RunCompleteRemoval(collector, FastPauses());
  // Ten tasks: two job cancels, two printer removals, the driver, the spooler stop, the files, the
  // inf mask, the keys and the spooler start.
  EXPECT_EQ(outcome.total, 10);
  EXPECT_FALSE(outcome.reboot_needed);
  EXPECT_EQ(collector.log, ExpectedLog());
  ExpectRemoved();
  // The status texts follow the run (finished tasks of all); the last one is the spooler's.
  ASSERT_FALSE(collector.statuses.empty());
  // The last status can arrive while the spooler start task still counts as running (9 done) or
  // after it ended (10 done).
  EXPECT_TRUE(collector.statuses.back() == "[9/10] Spooler started." ||
              collector.statuses.back() == "[10/10] Spooler started.")
      << collector.statuses.back();

  // A second run finds nothing more to do.
  Collector again;
  const RunOutcome second = RunCompleteRemoval(again, FastPauses());
  // With no K-72 printers left, the cancel and removal tasks drop out: 10 − 4 = 6; the driver
  // removal fails because the driver is already gone, and the mask removes nothing.
  EXPECT_EQ(second.total, 6);
  EXPECT_NE(again.log.find("Removing printer driver\t\tfailed ! (Error 1797)\r\n"),
            std::string::npos);
  EXPECT_NE(again.log.find("0 files removed\r\n"), std::string::npos);
  ExpectRemoved();
}

TEST_F(UnattendedTest, SelectedPrinterAloneUnlessItIsTheLast) {
  AddPrinter("K-72 Front", kK72Driver);
  AddPrinter("K-72 Back", kK72Driver);
  SubmitJob("K-72 Back");
  Collector collector;
  bool listed = false;
  // Removing one of two printers is a single task, with no job cancelling even though a job is
  // queued on it; listed reports that the name was among the K-72 printers.
  RunOutcome outcome = RunSelectedRemoval("K-72 Back", &listed, collector, FastPauses());
  EXPECT_TRUE(listed);
  EXPECT_EQ(outcome.total, 1);
  EXPECT_EQ(collector.log,
            "Printer K-72 Back:\r\nOpening printer\t\t\tdone.\r\nRemoving printer\t\t\tdone.\r\n");
  EXPECT_EQ(ListK72Printers(), std::vector<std::string>{"K-72 Front"});

  // The name must match exactly: a lower-case spelling is not listed, and no task runs.
  outcome = RunSelectedRemoval("k-72 front", &listed, collector, FastPauses());
  EXPECT_FALSE(listed);
  EXPECT_EQ(outcome.total, 0);

  Collector last;
  outcome = RunSelectedRemoval("K-72 Front", &listed, last, FastPauses());
  // Removing the last K-72 printer runs the complete removal for it: one cancel, one removal and
  // the six machine-wide tasks make 8, and the driver goes too.
  EXPECT_EQ(outcome.total, 8);
  EXPECT_TRUE(ListK72Printers().empty());
  std::vector<kp::DriverInfo> drivers;
  ASSERT_TRUE(kp::MachineSpooler()->EnumDrivers(&drivers));
  EXPECT_TRUE(drivers.empty());
}

TEST_F(UnattendedTest, AccessNeedsAUsableMachine) {
  // An empty string means access is granted; a run without rights gets the administrators message,
  // and a missing machine folder gets a message naming that folder.
  EXPECT_EQ(CheckUninstallerAccess(), "");
  EXPECT_EQ(RunWithoutRights(machine_.root(), [] { return CheckUninstallerAccess(); }),
            "This tool can only be run by administrators !");
  ::setenv("K72_MACHINE", (machine_.root() / "missing").c_str(), 1);
  EXPECT_NE(CheckUninstallerAccess().find("missing"), std::string::npos);
  ::setenv("K72_MACHINE", machine_.root().c_str(), 1);
}

struct ProgramRun {
  // status stays −1 when the spawn fails or the child does not exit normally.
  int status = -1;
  std::string out;
  std::string err;
};

// Starts the K72Uninstaller program with one argument, sends its stdout and stderr to files in
// scratch, waits for it to exit, then reads both files and deletes them.
ProgramRun RunUninstaller(const std::string &argument, const fs::path &scratch) {
  std::vector<std::string> args = {K72_UNINSTALLER_PATH, argument};
  std::vector<char *> argv;
  // argv needs non-const char pointers into args, which must outlive the spawn.
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out = (scratch / "uninstaller.stdout").string();
  const std::string err = (scratch / "uninstaller.stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC empties the output files, so a previous run's text never mixes into this one.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProgramRun run;
  pid_t pid = 0;
  // No display: "/all" removes on the terminal, anything else is refused.
  std::vector<char *> env;
  // Drops the display variables, so the program finds no display and must use its terminal mode.
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
        entry.starts_with("QT_QPA_PLATFORM="))
      continue;
    env.push_back(*e);
  }
  env.push_back(nullptr);
  // argv[0] is used as the program path as given, with no PATH search.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

TEST_F(UnattendedTest, ProgramRunsUnattendedOnlyForSlashAll) {
  BuildMachine();
  const fs::path scratch = machine_.root();

  // Capitals are not the switch: nothing happens.
  ProgramRun refused = RunUninstaller("/ALL", scratch);
  // "/ALL" is refused with exit status 2 and no output, and both K-72 printers remain.
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(ListK72Printers().size(), 2u);

  // "/all" followed by more is the switch; a loaded driver file waits for the restart.
  const fs::path in_use = machine_ / "WINDOWS/system32/spool/drivers/w32x86/3/K72UI.dll";
  FileHolder holder(in_use);
  // Any argument starting with "/all" counts as the switch; FileHolder keeps K72UI.dll in use, so
  // its log line reads "(Reboot needed)" and stdout ends with the restart hint.
  ProgramRun run = RunUninstaller("/allthewayplease", scratch);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedLog("K72UI.dll") + std::string(kRestartHint));
  // The spooler's last status shows while its task finishes: 9 of 10 tasks done.
  EXPECT_NE(run.err.find("[9/10] Spooler started.\n"), std::string::npos) << run.err;
  // Statuses go to stderr, one per line: the spooler stop reports 5 of 10 done while it is itself
  // the sixth task.
  EXPECT_NE(run.err.find("[5/10] Spooler stopped.\n"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(in_use));
  // The file in use is renamed with a ".delete" suffix and left for the restart; once the holder
  // lets it go, the restart deletes remove exactly that file.
  EXPECT_TRUE(fs::exists(in_use.string() + ".delete"));
  holder.Release();
  EXPECT_EQ(kp::CarryOutRestartDeletes().deleted,
            std::vector<std::string>{in_use.string() + ".delete"});
  ExpectRemoved();
}

}  // namespace
}  // namespace k72::uninstaller
