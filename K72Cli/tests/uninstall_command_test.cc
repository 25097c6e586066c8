// k72 machine uninstall, run as a user runs it, after k72 machine install.
#include <gtest/gtest.h>

#include <fstream>

#include "K72Platform/spooler.h"
#include "run_k72.h"
#include "temp_machine.h"
#include "test_files.h"
#include "test_printers.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// Every file and folder of the machine with its contents, leaving out the registry's files
// (compared through its dump) and the output files of RunK72().
FileTree Tree(const fs::path &root) {
  // rfind(prefix, 0) == 0 is a starts-with test, so any file whose name begins with registry.db or
  // k72.std is left out.
  return SnapshotTree(root, [](const std::string &name) {
    return name.rfind("registry.db", 0) == 0 || name.rfind("k72.std", 0) == 0;
  });
}

// The registry dump without the blocks of keys at or below path.
std::string DumpWithout(const std::string &dump, const std::string &path) {
  // Walks the dump one line at a time, keeping each line's newline. A line starting with '[' opens
  // a key block and sets skipping for every line up to the next header; lines before the first
  // header are kept.
  std::string kept;
  bool skipping = false;
  size_t pos = 0;
  while (pos < dump.size()) {
    size_t end = dump.find('\n', pos);
    // A last line without a newline runs to the end of the dump.
    end = end == std::string::npos ? dump.size() : end + 1;
    const std::string line = dump.substr(pos, end - pos);
    if (!line.empty() && line[0] == '[') {
      const std::string key = line.substr(1, line.find(']') - 1);
      // Skips the key itself and the keys below it, matched by path plus a backslash. For path
      // A\B, the key A\B\C is dropped but A\BC is kept.
      skipping = key == path || key.rfind(path + "\\", 0) == 0;
    }
    if (!skipping) kept += line;
    pos = end;
  }
  return kept;
}

constexpr const char *kMonitorKey =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\K-72 Print Job "
    "Language Monitor";

// One expected log entry for removing a registry key; the default result is a plain "done." with a
// CR LF.
std::string Key(const std::string &name, const std::string &result = "done.\r\n") {
  return "Key HKLM\\" + name + ":\r\nRemoving Key\t\t" + result;
}

// The log of removing the two printers of the test below from a machine whose spooler runs no
// program; in_use names the driver file that is held open.
std::string ExpectedLog(const fs::path &root, const std::string &in_use) {
  std::string log;
  log +=
      "Printer K-72 Front:\r\nOpen Printer\t\t\tdone.\r\nCounting jobs\t\t\tdone.\r\n"
      "Deleting 2 jobs\t\t\tdone\r\n";
  log +=
      "Printer K-72 Back:\r\nOpen Printer\t\t\tdone.\r\nCounting jobs\t\t\tdone.\r\n"
      "Deleting 0 jobs\t\t\tdone\r\n";
  log += "Printer K-72 Front:\r\nOpening printer\t\t\tdone.\r\nRemoving printer\t\t\tdone.\r\n";
  log += "Printer K-72 Back:\r\nOpening printer\t\t\tdone.\r\nRemoving printer\t\t\tdone.\r\n";
  log += "Printer Driver VOLKENROD K-72 THERMAL PRINTER:\r\nRemoving printer driver\t\tdone.\r\n";
  log +=
      "Open Spooler Service\t\tdone.\r\nStop Spooler\t\t\tdone.\r\n"
      "Waiting for stop\t\t\tdone.\r\n";
  const fs::path system = root / "WINDOWS/system32";
  const fs::path drivers = root / "WINDOWS/system32/spool/drivers/w32x86/3";
  const std::pair<fs::path, const char *> files[] = {
      {system, "K72PM.dll"},  {system, "K72SDK.dll"}, {system, "K72TB.dll"},
      {system, "K72VS.dll"},  {system, "K72RC.dll"},  {system, "K72TB2.dll"},
      {drivers, "K72UD.dll"}, {drivers, "K72UD.ini"}, {drivers, "K72UI.dll"},
      {drivers, "K72RC.dll"}, {drivers, "K72.gpd"},   {drivers, "K72.BUD"}};
  // Only the file named in_use is reported as needing a reboot; every other listed file is deleted
  // at once.
  for (const auto &[folder, name] : files) {
    log += "File " + (folder / name).string() + ":\r\nRemoving file\t\t" +
           (name == in_use ? "done. (Reboot needed)\r\n" : "done. (Deleted)\r\n");
  }
  // oem0.inf is the other maker's setup file written by AddForeignThings: it is scanned but kept,
  // and only oem1.inf is removed.
  log +=
      "Filemask C:\\WINDOWS\\inf\\oem*.inf:\r\n"
      "Scanning file C:\\WINDOWS\\inf\\oem0.inf ....\r\n"
      "Scanning file C:\\WINDOWS\\inf\\oem1.inf ....\r\n"
      "File C:\\WINDOWS\\inf\\oem1.inf removed.\r\n"
      "1 files removed\r\n";
  const std::string print = "System\\CurrentControlSet\\Control\\Print\\";
  // Keys the install did not create are still tried and reported as not found.
  log += Key(print + "Printers\\VOLKENROD K-72 THERMAL PRINTER", "done. (not found)\r\n");
  log += Key(print +
                 "Environments\\Windows NT x86\\Drivers\\Version-3\\VOLKENROD K-72 THERMAL "
                 "PRINTER",
             "done. (not found)\r\n");
  log += Key("K72-USB001") + Key("K72-USB002") + Key("Ports") +
         Key(print + "Monitors\\K-72 Print Job Language Monitor");
  log +=
      Key("Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\VOLKENROD K-72 "
          "THERMAL PRINTER",
          "done. (not found)\r\n");
  log +=
      "Open Spooler Service\t\tdone.\r\nStart Spooler\t\t\tdone.\r\n"
      "Waiting for startup\t\t\tdone.\r\n";
  return log;
}

// The spooler service's configuration, log and run-time objects (its lock and pipes).
bool SpoolerRunTime(const std::string &path) {
  // These paths change whenever the spooler runs, so they are removed from both snapshots before
  // comparing.
  return path.rfind("services", 0) == 0 || path.rfind("lock", 0) == 0 || path.rfind("pipe", 0) == 0;
}

class UninstallCommandTest : public ::testing::Test {
 protected:
  // The uninstall starts the spooler again, so each test stops the monitor afterwards.
  void TearDown() override { RunK72({"monitor", "stop"}, machine_.root()); }
  // A printer, a file, a setup file and a key of another maker.
  void AddForeignThings() {
    // A printer on another monitor's port; the uninstall must leave it, its job and its port key
    // alone.
    ASSERT_TRUE(AddTestPrinter({.name = "Office Laser",
                                .port = "LPT1",
                                .device = "tcp:127.0.0.1:9",
                                .driver = "Other Driver",
                                .monitor = "Local Port"}));
    // This single job is what the final jobCount of 1 checks.
    SubmitJob("Office Laser", "Receipt [01]");
    std::ofstream(machine_ / "WINDOWS/system32/other.dll") << "other";
    std::ofstream(machine_ / "WINDOWS/inf/oem0.inf") << "[Version]\r\nProvider=Other\r\n";
    std::ofstream(machine_ / "WINDOWS/inf/oem0.pnf") << "other";
    // A key of another maker that must survive; the registry comparison at the end covers it.
    std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
    kp::RegistryKey key;
    ASSERT_EQ(reg->CreateKey(kp::kHkeyLocalMachine, "Software\\Other\\Settings", &key), 0u);
    ASSERT_EQ(reg->SetValue(key, "Keep", kp::RegistryValue::Dword(7)), 0u);
  }
  // The registry as text through k72, compared whole before and after; a failing dump is flagged
  // here.
  std::string Dump() {
    RunResult dump = RunK72({"registry", "dump"}, machine_.root());
    EXPECT_EQ(dump.status, 0) << dump.err;
    return dump.out;
  }
  TempMachine machine_;
};

TEST_F(UninstallCommandTest, InstallThenUninstallLeavesOnlyToolsAndShortcutsBehind) {
  AddForeignThings();
  // The snapshots come before the install, so the final comparison covers install and uninstall
  // together.
  FileTree files_before = Tree(machine_.root());
  const std::string registry_before = Dump();

  RunResult install = RunK72({"machine", "install", "--printer", "K-72 Front", "--port",
                              "K72-USB001", "--printer", "K-72 Back", "--port", "K72-USB002"},
                             machine_.root());
  ASSERT_EQ(install.status, 0) << install.err;
  // Two jobs on K-72 Front give the expected "Deleting 2 jobs", and none on K-72 Back gives
  // "Deleting 0 jobs".
  SubmitJob("K-72 Front", "Receipt [01]");
  SubmitJob("K-72 Front", "Receipt [01]");

  // A driver component is loaded while the driver goes: it waits for the restart.
  const fs::path in_use = machine_ / "WINDOWS/system32/spool/drivers/w32x86/3/K72UI.dll";
  // Holding the driver file open keeps the uninstall from deleting it, so the log marks it as
  // needing a reboot and a .delete file is left for the restart.
  FileHolder holder(in_use);
  RunResult run = RunK72({"machine", "uninstall", "--all"}, machine_.root());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ExpectedLog(machine_.root(), "K72UI.dll") +
                         "To complete the uninstallation the machine has to be restarted: run "
                         "'k72 machine restart'.\n");
  EXPECT_NE(run.err.find("] Printer jobs deleted .\n"), std::string::npos) << run.err;
  // The install made the port monitor the machine's spooler: the removal starts it again.
  EXPECT_NE(run.err.find("] Spooler started.\n"), std::string::npos) << run.err;
  // It runs, and leaves the other maker's printer (on a port of another monitor) alone.
  RunResult spooler = RunK72({"monitor", "status"}, machine_.root());
  // rfind with position 0 checks that the status output starts with this text.
  EXPECT_EQ(spooler.out.rfind("port monitor running (pid ", 0), 0u) << spooler.out;
  EXPECT_EQ(spooler.out.find("Office Laser"), std::string::npos) << spooler.out;
  spooler = RunK72({"monitor", "stop"}, machine_.root());
  EXPECT_EQ(spooler.out, "port monitor stopped\n") << spooler.err;
  EXPECT_TRUE(fs::exists(in_use.string() + ".delete"));
  RunResult version = RunK72({"version"}, machine_.root());
  // After the uninstall, k72 version must fail with 1.
  EXPECT_EQ(version.status, 1);

  // The file must be let go before the restart, or the pending delete could not run.
  holder.Release();
  RunResult restart = RunK72({"machine", "restart"}, machine_.root());
  EXPECT_EQ(restart.status, 0) << restart.err;
  EXPECT_NE(restart.out.find("deleted " + in_use.string() + ".delete\n"), std::string::npos);

  // The registry is as before, but for the K-72 monitor's key with its ports; the other maker's
  // port belongs to its own monitor and stays.
  const std::string registry_after = Dump();
  // The only registry difference allowed is the K-72 monitor's key and every key below it.
  EXPECT_EQ(registry_after, DumpWithout(registry_before, kMonitorKey));
  EXPECT_NE(registry_after.find("\\Local Port\\Ports\\LPT1]"), std::string::npos) << registry_after;
  // The files are as before, but for the tools, the SDK and the shortcuts, which no list names.
  FileTree files_after = Tree(machine_.root());
  // Removes what the install leaves behind on purpose, plus the pending-delete list and the
  // spooler's run-time files, before comparing with the earlier snapshot.
  std::erase_if(files_after, [](const auto &entry) {
    return entry.first.rfind("Program Files/VOLKENROD", 0) == 0 ||
           entry.first.rfind("Documents and Settings/All Users/Start Menu/Programs/VOLKENROD", 0) ==
               0 ||
           entry.first == "pending-restart-deletes" || SpoolerRunTime(entry.first);
  });
  std::erase_if(files_before, [](const auto &entry) { return SpoolerRunTime(entry.first); });
  EXPECT_EQ(files_after, files_before);
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].printerName, "Office Laser");
  // The other maker's printer keeps its one queued job.
  EXPECT_EQ(printers[0].jobCount, 1u);
}

// Removing one printer must run only that printer's steps: no jobs, driver, files or spooler
// lines, and shared files such as K72SDK.dll stay.
TEST_F(UninstallCommandTest, SelectedPrinterAlone) {
  ASSERT_EQ(RunK72({"machine", "install", "--printer", "K-72 Front", "--port", "K72-USB001",
                    "--printer", "K-72 Back", "--port", "K72-USB002"},
                   machine_.root())
                .status,
            0);
  RunResult run = RunK72({"machine", "uninstall", "--printer", "K-72 Back"}, machine_.root());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Printer K-72 Back:\r\nOpening printer\t\t\tdone.\r\nRemoving printer\t\t\tdone.\r\n");
  // The progress lines go to standard error, each with a [0/1] prefix.
  EXPECT_EQ(run.err, "[0/1] Removing printer K-72 Back ...\n[0/1] Printer K-72 Back removed\n");
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_TRUE(fs::exists(machine_ / "WINDOWS/system32/K72SDK.dll"));
}

// Each refused command line must exit 1, print nothing on standard output and print exactly one
// "k72: " line on standard error.
TEST_F(UninstallCommandTest, RefusedCommandLines) {
  ASSERT_EQ(RunK72({"machine", "install", "--printer", "K-72 Front", "--port", "K72-USB001"},
                   machine_.root())
                .status,
            0);
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{}, "say what to remove: --all, or --printer NAME"},
      {{"--all", "--printer", "K-72 Front"}, "say what to remove: --all, or --printer NAME"},
      {{"--printer", "k-72 front"},
       "no K-72 printer named 'k-72 front' (K-72 printers: 'K-72 Front')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"machine", "uninstall"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = RunK72(args, machine_.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("k72: ") + c.message + "\n");
  }
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  // A refused command removes nothing: the installed printer is still there.
  EXPECT_EQ(printers.size(), 1u);
}

}  // namespace
