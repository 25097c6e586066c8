// k72 machine install, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "K72Platform/file_version.h"
#include "K72Platform/folders.h"
#include "K72Platform/registry.h"
#include "K72Platform/shell_link.h"
#include "K72Platform/spooler.h"
#include "run_k72.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// The driver name both the spooler listing and the setup file must show.
constexpr const char *kDriver = "VOLKENROD K-72 THERMAL PRINTER";

// The source tree this test was built from.
fs::path SourceTree() {
  // The path comes from the K72_SOURCE_DIR macro, supplied when the test is built.
  return fs::path(K72_SOURCE_DIR);
}

// Collects regular files with the given extension below folder, sorted so that indexes are stable
// between runs.
std::vector<fs::path> Files(const fs::path &folder, const std::string &extension) {
  std::vector<fs::path> found;
  std::error_code ec;
  // The error_code overloads make a missing folder give an empty list instead of throwing; the
  // walk stops at the first error and keeps what it found.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file() && it->path().extension() == extension) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Returns nullopt if there is no registry, or if the key or the value is missing; OpenKey and
// GetValue return 0 on success.
std::optional<std::string> StringValue(const std::string &path, const std::string &name) {
  std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
  kp::RegistryKey key;
  kp::RegistryValue value;
  if (!reg || reg->OpenKey(kp::kHkeyLocalMachine, path, &key) != 0 ||
      reg->GetValue(key, name, &value) != 0)
    return std::nullopt;
  return value.AsString();
}

// The second printer gets no device: its port is made without one.
const std::vector<std::string> kInstallTwo = {
    "machine",   "install",    "--printer", "K-72 Front",
    "--port",    "K72-USB001", "--device",  "tcp:127.0.0.1:9100",
    "--printer", "K-72 Back",  "--port",    "K72-USB002"};

class InstallCommandTest : public ::testing::Test {
 protected:
  // These paths lie under the machine root, except Menu, which comes from
  // kp::AllUsersProgramsFolder.
  fs::path System() const { return machine_ / "WINDOWS/system32"; }
  fs::path DriverFiles() const { return machine_ / "WINDOWS/system32/spool/drivers/w32x86/3"; }
  fs::path Vendor() const { return machine_ / "Program Files/VOLKENROD/K-72"; }
  fs::path Menu() const { return kp::AllUsersProgramsFolder() / "VOLKENROD/K-72"; }
  TempMachine machine_;
};

TEST_F(InstallCommandTest, InstallsTheDriverItsFilesToolsSdkPrintersAndShortcuts) {
  RunResult run = RunK72(kInstallTwo, machine_.root());
  // The install must succeed and write nothing to stderr.
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("driver version R1 V1.08 installed\n"), std::string::npos) << run.out;

  // The driver's files under the names the uninstaller removes; the built ones are copies.
  for (const char *name :
       {"K72PM.dll", "K72SDK.dll", "K72TB.dll", "K72VS.dll", "K72RC.dll", "K72TB2.dll"})
    EXPECT_TRUE(fs::is_regular_file(System() / name)) << name;
  // K72RC.dll appears both here and in system32, and both copies carry the same version.
  for (const char *name :
       {"K72UD.dll", "K72UD.ini", "K72UI.dll", "K72RC.dll", "K72.gpd", "K72.BUD"})
    EXPECT_TRUE(fs::is_regular_file(DriverFiles() / name)) << name;
  // The resource version "1, 1, 8, 0" is what the output reports as R1 V1.08.
  EXPECT_EQ(kp::ReadFileVersion(DriverFiles() / "K72RC.dll"), "1, 1, 8, 0");
  EXPECT_EQ(kp::ReadFileVersion(System() / "K72RC.dll"), "1, 1, 8, 0");
  EXPECT_EQ(kp::ReadFileVersion(System() / "K72SDK.dll"), "1, 1, 8, 0");
  EXPECT_GT(fs::file_size(System() / "K72SDK.dll"), 10000u);  // the library, not a stand-in
  EXPECT_GT(fs::file_size(System() / "K72VS.dll"), 10000u);
  // The version command reports the installed driver version afterwards.
  RunResult version = RunK72({"version"}, machine_.root());
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_NE(version.out.find("R1 V1.08"), std::string::npos) << version.out;

  // The driver, its language monitor and the printers.
  std::vector<kp::DriverInfo> drivers;
  ASSERT_TRUE(kp::MachineSpooler()->EnumDrivers(&drivers));
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(drivers[0].name, kDriver);
  EXPECT_EQ(drivers[0].monitor, "K-72 Print Job Language Monitor");
  // The monitor's registry entry names its DLL by file name only.
  EXPECT_EQ(StringValue("System\\CurrentControlSet\\Control\\Print\\Monitors\\K-72 Print Job "
                        "Language Monitor",
                        "Driver"),
            "K72PM.dll");
  // The install also records ProgramFilesDir in the machine registry.
  EXPECT_EQ(StringValue("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
            "C:\\Program Files");
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  ASSERT_EQ(printers.size(), 2u);
  // The printers are listed in the order they were given on the command line.
  EXPECT_EQ(printers[0].printerName, "K-72 Front");
  EXPECT_EQ(printers[0].driverName, kDriver);
  EXPECT_EQ(printers[1].portName, "K72-USB002");
  kp::PortInfo port;
  // Only the first port was given a device, so only its device is checked.
  ASSERT_TRUE(kp::MachineSpooler()->GetPort("K72-USB001", &port));
  EXPECT_EQ(port.device, "tcp:127.0.0.1:9100");

  // The setup information file names the driver, not at the start of a line.
  const std::vector<fs::path> infs = Files(machine_ / "WINDOWS/inf", ".inf");
  ASSERT_EQ(infs.size(), 1u);
  EXPECT_EQ(infs[0].filename(), "oem0.inf");
  // CRLF on both sides means the entry sits on a line of its own in the middle of the file, with
  // Windows line endings.
  EXPECT_NE(ReadFile(infs[0]).find("\r\n\"VOLKENROD K-72 THERMAL PRINTER\" = K72.GPD\r\n"),
            std::string::npos);
  // The installed setup file has a .pnf companion beside it.
  EXPECT_TRUE(fs::exists(machine_ / "WINDOWS/inf/oem0.pnf"));

  // Tools and SDK below Program Files, and the 18 shortcuts that point at them.
  EXPECT_EQ(ReadFile(Vendor() / "SDK/Libraries/K72SDK.h"),
            ReadFile(SourceTree() / "K72SwDevKit/include/K72SDK.h"));
  EXPECT_TRUE(fs::exists(Vendor() / "SDK/Libraries/K72Platform/K72Platform.h"));
  EXPECT_TRUE(fs::exists(Vendor() / "SDK/Libraries/libK72SDK.so"));
  // The uninstaller must be executable by its owner.
  EXPECT_NE(fs::status(Vendor() / "TOOLS/K72UnInstaller.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // Shortcuts are counted as .desktop files but loaded below by their .lnk names.
  EXPECT_EQ(Files(Menu(), ".desktop").size(), 18u);
  std::optional<kp::ShellLink> header =
      kp::LoadShellLink((Menu() / "SDK/K-72 SDK Header File.lnk").string());
  ASSERT_TRUE(header);
  // HostPath turns the link's stored target into a path on this host.
  EXPECT_EQ(kp::HostPath(header->path), Vendor() / "SDK/Libraries/K72SDK.h");
  std::optional<kp::ShellLink> uninstaller =
      kp::LoadShellLink((Menu() / "TOOLS/K-72 Driver Un-Installer.lnk").string());
  ASSERT_TRUE(uninstaller);
  EXPECT_TRUE(fs::is_regular_file(kp::HostPath(uninstaller->path)));
}

TEST_F(InstallCommandTest, InstallingAgainKeepsOneOfEverything) {
  ASSERT_EQ(RunK72(kInstallTwo, machine_.root()).status, 0);
  // Another product's setup file, and a shortcut someone changed.
  std::ofstream(machine_ / "WINDOWS/inf/oem1.inf") << "[Version]\r\nProvider=Other\r\n";
  // The changed shortcut is expected to be a loadable link again afterwards, with the count still
  // 18.
  std::ofstream(Menu() / "TOOLS/K-72 Upload Tool.desktop") << "changed";
  RunResult again = RunK72(kInstallTwo, machine_.root());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("kept the registered driver"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("kept the installed printer 'K-72 Back'"), std::string::npos);
  EXPECT_EQ(Files(machine_ / "WINDOWS/inf", ".inf").size(), 2u);
  EXPECT_EQ(Files(machine_ / "WINDOWS/inf", ".pnf").size(), 1u);
  EXPECT_EQ(Files(Menu(), ".desktop").size(), 18u);
  EXPECT_TRUE(kp::LoadShellLink((Menu() / "TOOLS/K-72 Upload Tool.lnk").string()));
  std::vector<kp::PrinterInfo2> printers;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  EXPECT_EQ(printers.size(), 2u);

  // A third printer joins the installation; the setup file number is kept.
  RunResult third = RunK72({"machine", "install", "--printer", "K-72 Side", "--port", "K72-USB003"},
                           machine_.root());
  ASSERT_EQ(third.status, 0) << third.err;
  // The output names oem0.inf: the existing number is reused instead of a new setup file being
  // added.
  EXPECT_NE(third.out.find("oem0.inf"), std::string::npos) << third.out;
  ASSERT_TRUE(kp::EnumPrinters(&printers));
  EXPECT_EQ(printers.size(), 3u);
}

// Every refused command line exits with status 1 before anything is copied, and the spooler keeps
// only what it already had.
TEST_F(InstallCommandTest, RefusedCommandLinesChangeNothing) {
  // A printer of another maker is there already.
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  kp::DriverInfo driver;
  driver.name = "Other Driver";
  ASSERT_TRUE(spooler->AddDriver(driver));
  // The port is added with an empty device string.
  ASSERT_TRUE(spooler->AddPort("LPT1", ""));
  kp::NewPrinter office;
  office.name = "Office";
  office.port = "LPT1";
  office.driver = "Other Driver";
  ASSERT_TRUE(spooler->AddPrinter(office));

  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{"--printer", "A"}, "printer 'A' has no --port"},
      {{"--port", "P1", "--printer", "A"}, "--port 'P1' comes before any --printer"},
      {{"--printer", "A", "--port", "P1", "--device", "tcp:x:1", "--device", "tcp:x:2"},
       "printer 'A' has more than one --device"},
      {{"--printer", "A", "--port", "P1", "--device", std::string("tcp:\x01", 5)},
       "invalid device 'tcp:?'"},
      {{"--printer", "A\\B", "--port", "P1"}, "invalid printer name 'A\\B'"},
      {{"--printer", "A", "--port", "P/1"}, "invalid port name 'P/1'"},
      {{"--printer", "A", "--port", "P1", "--printer", "a", "--port", "P2"},
       "printer 'a' is named twice"},
      {{"--printer", "Office", "--port", "K72-USB001"},
       "printer 'Office' already exists on port 'LPT1' with driver 'Other Driver'"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"machine", "install"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.message);
    RunResult run = RunK72(args, machine_.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(OneLine(run.err)) << run.err;
    // Checked after each case, so any case that copies files fails on its own.
    EXPECT_FALSE(fs::exists(System() / "K72SDK.dll"));
    EXPECT_FALSE(fs::exists(Vendor()));
  }
  // Still only "Other Driver": the refused installs registered no driver.
  std::vector<kp::DriverInfo> drivers;
  ASSERT_TRUE(spooler->EnumDrivers(&drivers));
  EXPECT_EQ(drivers.size(), 1u);
}

TEST(InstallCommandNoMachineTest, NeedsAMachine) {
  TempMachine scratch(false);
  const fs::path missing = scratch.root() / "machine";
  ::setenv("K72_MACHINE", missing.c_str(), 1);
  RunResult run = RunK72({"machine", "install"}, scratch.root());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(OneLine(run.err)) << run.err;
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
