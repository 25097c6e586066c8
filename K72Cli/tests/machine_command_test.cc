// k72 machine init and k72 registry dump, run as a user runs them.
#include <gtest/gtest.h>

#include <fstream>

#include "K72Platform/spooler.h"
#include "run_k72.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// An explicit path creates the machine and prints an export line for K72_MACHINE.
TEST(MachineCommandTest, InitCreatesAMachineAndIsSafeToRepeat) {
  TempMachine scratch(false);
  const fs::path root = scratch.root() / "site";
  RunResult first = RunK72({"machine", "init", root.string()}, scratch.root());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("created K-72 machine at " + root.string()), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("export K72_MACHINE=" + root.string()), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(root / "registry.db"));
  EXPECT_TRUE(fs::is_directory(root / "WINDOWS/system32/spool/drivers/w32x86"));

  ::setenv("K72_MACHINE", root.c_str(), 1);
  RunResult again = RunK72({"machine", "init"}, scratch.root());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("checked the existing K-72 machine"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("export"), std::string::npos) << "already the current machine";
}

TEST(MachineCommandTest, MissingForeignAndDamagedMachinesAreClearErrors) {
  TempMachine scratch(false);
  const fs::path foreign = scratch.root() / "documents";
  fs::create_directories(foreign);
  std::ofstream(foreign / "letter.txt") << "keep me";
  // A folder that already holds other files is refused, and its content stays untouched.
  RunResult refused = RunK72({"machine", "init", foreign.string()}, scratch.root());
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(OneLine(refused.err)) << refused.err;
  EXPECT_NE(refused.err.find("already holds files"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(foreign / "letter.txt"), "keep me");
  EXPECT_FALSE(fs::exists(foreign / "registry.db"));

  const fs::path missing = scratch.root() / "nowhere";
  ::setenv("K72_MACHINE", missing.c_str(), 1);
  // Each command, including one that would write, must fail on a missing machine with a message
  // that starts "k72: no K-72 machine at '...'" and names k72 machine init.
  for (const std::vector<std::string> &command : {std::vector<std::string>{"printer", "list"},
                                                  {"jobs", "P"},
                                                  {"registry", "dump"},
                                                  {"printer", "add", "P", "--port", "COM1:"}}) {
    SCOPED_TRACE(command[0]);
    RunResult r = RunK72(command, scratch.root());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind("k72: no K-72 machine at '" + missing.string() + "'", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("k72 machine init"), std::string::npos);
    EXPECT_FALSE(fs::exists(missing)) << "nothing is created elsewhere";
  }

  const fs::path damaged = scratch.root() / "damaged";
  ASSERT_EQ(RunK72({"machine", "init", damaged.string()}, scratch.root()).status, 0);
  // Keeps only the first 3000 bytes of the registry file; removing the -wal and -shm files leaves
  // the cut file as the only copy.
  const std::string half = ReadFile(damaged / "registry.db").substr(0, 3000);
  std::ofstream(damaged / "registry.db", std::ios::binary | std::ios::trunc) << half;
  fs::remove(damaged / "registry.db-wal");
  fs::remove(damaged / "registry.db-shm");
  ::setenv("K72_MACHINE", damaged.c_str(), 1);
  // Even init reports the damage instead of repairing the machine.
  for (const std::vector<std::string> &command :
       {std::vector<std::string>{"printer", "list"}, {"registry", "dump"}, {"machine", "init"}}) {
    SCOPED_TRACE(command[0]);
    RunResult r = RunK72(command, scratch.root());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
  }
  // Compared with == inside EXPECT_TRUE, so a failure prints a short message instead of the file's
  // bytes.
  EXPECT_TRUE(ReadFile(damaged / "registry.db") == half) << "the damaged file was changed";
}

TEST(MachineCommandTest, RegistryDumpShowsKeysValuesAndTypes) {
  TempMachine machine;
  ASSERT_EQ(
      RunK72({"printer", "add", "K-72 Receipt", "--port", "K72-USB001"}, machine.root()).status, 0);
  // Opened with all access so a binary value can be written under the K72-DRIVER key.
  K72PrinterHandle *printer = kp::OpenPrinter("K-72 Receipt", kp::kPrinterAllAccess);
  ASSERT_NE(printer, nullptr);
  // SetPrinterData returns 0 on success.
  ASSERT_EQ(kp::SetPrinterData(printer, "K72-DRIVER", "K72-STATUS",
                               kp::RegistryValue::Binary(std::vector<uint8_t>{0xA4, 0, 0, 0, 4})),
            0u);
  kp::ClosePrinter(printer);

  // The hive is accepted in lower case as "hklm"; the output spells it out in full.
  RunResult r =
      RunK72({"registry", "dump", "hklm\\System\\CurrentControlSet\\Control\\Print\\Printers"},
             machine.root());
  ASSERT_EQ(r.status, 0) << r.err;
  // The dump starts with the requested key itself.
  EXPECT_EQ(
      r.out.rfind("[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers]\n", 0),
      0u)
      << r.out;
  // Strings are quoted, DWORDs are written as eight hex digits and binary values as lowercase
  // comma-separated bytes; the last line spans a key header and its value, so the two must be
  // adjacent.
  for (const char *line :
       {"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers\\K-72 Receipt]\n",
        "\"Name\"=\"K-72 Receipt\"\n", "\"Port\"=\"K72-USB001\"\n",
        "\"Printer Driver\"=\"VOLKENROD K-72 THERMAL PRINTER\"\n", "\"Status\"=dword:00000000\n",
        "PrinterDriverData\\K72-DRIVER]\n\"K72-STATUS\"=hex:a4,00,00,00,04\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
  }

  // With no key given, the dump covers every hive, HKEY_CURRENT_USER included.
  RunResult whole = RunK72({"registry", "dump"}, machine.root());
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(whole.out.find("[HKEY_CURRENT_USER]"), std::string::npos);
  // Backslashes inside quoted strings are doubled.
  EXPECT_NE(whole.out.find("\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n"), std::string::npos);

  // A key that does not exist and a path with an empty part both fail with "no registry key".
  for (const char *key : {"HKLM\\No\\Such\\Key", "HKLM\\\\double"}) {
    RunResult missing = RunK72({"registry", "dump", key}, machine.root());
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(OneLine(missing.err)) << missing.err;
    EXPECT_NE(missing.err.find("no registry key"), std::string::npos) << missing.err;
  }
}

}  // namespace
