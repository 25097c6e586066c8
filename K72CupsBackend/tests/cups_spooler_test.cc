// The spooler interface on a machine that prints through a real (private) CUPS scheduler: which
// queues are the machine's printers, jobs as CUPS and its command line tools see them, printer
// data kept by queue name, and the errors of a scheduler that is gone or a queue an
// administrator deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "K72Platform/spooler_cups.h"
#include "K72SDK.h"
#include "cups_machine.h"

namespace k72::cups::testing {
namespace {

namespace kp = k72::platform;

// Registers PrivateCups as a global gtest environment at static initialisation, so gtest sets it
// up before the first test and tears it down after the last. The pointer is kept only so that the
// registration runs.
[[maybe_unused]] ::testing::Environment *const kCups =
    ::testing::AddGlobalTestEnvironment(new PrivateCups);

// Collects the names of the queues the spooler counts as this machine's printers. A failed
// enumeration is recorded as a test failure with the last error, and whatever EnumPrinters left in
// the vector is still returned.
std::vector<std::string> PrinterNames(kp::SpoolerBackend &spooler) {
  std::vector<kp::PrinterInfo2> printers;
  EXPECT_TRUE(spooler.EnumPrinters(&printers)) << kp::LastError();
  std::vector<std::string> names;
  for (const kp::PrinterInfo2 &printer : printers) names.push_back(printer.printerName);
  return names;
}

// Exact, case-sensitive comparison, so a listed name only matches in the case CUPS reports it.
bool Contains(const std::vector<std::string> &names, const std::string &name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Spools one RAW job; its id, 0 on failure.
uint32_t Spool(const std::string &printer, const std::string &title, const std::string &bytes) {
  // Each step runs only after the one before succeeded, through && short-circuiting. A zero id
  // skips the write and EndDocPrinter, and a failed write skips EndDocPrinter.
  K72PrinterHandle *handle = kp::OpenPrinter(printer, kp::kPrinterAllAccess);
  if (handle == nullptr) return 0;
  uint32_t written = 0;
  const uint32_t id = kp::StartDocPrinter(handle, title, "RAW");
  const bool ok =
      id != 0 &&
      kp::WritePrinter(handle, {reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()},
                       &written) &&
      kp::EndDocPrinter(handle);
  // The handle is closed on every path once it was opened, so a failed spool leaves no handle
  // behind.
  kp::ClosePrinter(handle);
  return ok ? id : 0;
}

// Lists the jobs of a queue, asking EnumJobs from 0 with the largest uint32_t so that no queued
// job is left out.
std::vector<kp::JobInfo> Jobs(const std::string &printer) {
  std::vector<kp::JobInfo> jobs;
  K72PrinterHandle *handle = kp::OpenPrinter(printer, kp::kPrinterAllAccess);
  EXPECT_NE(handle, nullptr) << kp::LastError();
  // On a failed open an empty list comes back, but only together with a recorded failure, so an
  // empty result cannot pass the purge check silently.
  if (handle == nullptr) return jobs;
  EXPECT_TRUE(kp::EnumJobs(handle, 0, 0xFFFFFFFFu, &jobs)) << kp::LastError();
  kp::ClosePrinter(handle);
  return jobs;
}

// Three queues are set up: one added the machine's way, one whose device URI names the machine's
// port but whose PPD is of another model, and one with the K-72 PPD whose device URI names another
// machine directory. Only the first may be listed or opened.
TEST(CupsSpooler, ListsTheQueuesOfTheMachinesDriversOnly) {
  K72_REQUIRE_CUPS();
  CupsMachine machine;
  ASSERT_TRUE(machine.AddPrinter("K72-List-Till", "K72PORT1", "tcp:127.0.0.1:9"));

  // A queue of another model, and a K-72 queue that belongs to another machine.
  const std::string other_ppd = (machine.root() / "other.ppd").string();
  // The temporary ofstream is flushed and closed at the end of the full expression, so each PPD is
  // complete on disk before lpadmin reads it.
  std::ofstream(other_ppd) << kp::CupsRawPpd("ACME Label Writer 9");
  const std::string elsewhere = kp::CupsDeviceUri("K72PORT1", "/srv/another-machine");
  const std::string k72_ppd = (machine.root() / "k72.ppd").string();
  std::ofstream(k72_ppd) << kp::CupsRawPpd(kK72Driver);
  machine.Forget("K72-List-Label");
  machine.Forget("K72-List-Elsewhere");
  // Receives each lpadmin exit status, which is checked at once. If a queue were never created,
  // the EXPECT_FALSE listing checks below would pass without testing anything.
  int code = 0;
  RunCommand("lpadmin -p K72-List-Label -E -v '" + kp::CupsDeviceUri("K72PORT1", machine.root()) +
                 "' -P '" + other_ppd + "'",
             &code);
  ASSERT_EQ(code, 0);
  RunCommand("lpadmin -p K72-List-Elsewhere -E -v '" + elsewhere + "' -P '" + k72_ppd + "'", &code);
  ASSERT_EQ(code, 0);
  // Confirms through lpstat that CUPS itself has the other-model queue, so its absence from the
  // spooler's list comes from the spooler's own filtering.
  ASSERT_NE(RunCommand("lpstat -p K72-List-Label").find("K72-List-Label"), std::string::npos);

  const std::vector<std::string> names = PrinterNames(machine.spooler());
  EXPECT_TRUE(Contains(names, "K72-List-Till"));
  EXPECT_FALSE(Contains(names, "K72-List-Label")) << "a queue of another model";
  EXPECT_FALSE(Contains(names, "K72-List-Elsewhere")) << "a queue of another machine";
  // A queue the spooler does not count as its own cannot be opened either, and it fails like an
  // unknown name.
  EXPECT_EQ(kp::OpenPrinter("K72-List-Label", 0), nullptr);
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidPrinterName);

  // What the suite reads of its printer, as CUPS keeps it.
  K72PrinterHandle *till = kp::OpenPrinter("k72-list-till", kp::kPrinterAllAccess);
  // The handle was opened with the lower-case name. GetPrinter below still reports the name in the
  // case it was added with.
  ASSERT_NE(till, nullptr) << kp::LastError();
  kp::PrinterInfo2 info;
  ASSERT_TRUE(kp::GetPrinter(till, &info));
  EXPECT_EQ(info.printerName, "K72-List-Till");
  EXPECT_EQ(info.portName, "K72PORT1");
  EXPECT_EQ(info.driverName, kK72Driver) << "the SDK knows its printers by this name";
  // The make-and-model CUPS stores for the queue is read back through lpoptions, and the full
  // output is printed when it does not match.
  EXPECT_EQ(
      RunCommand("lpoptions -p K72-List-Till")
              .find("printer-make-and-model='VOLKENROD K-72 THERMAL PRINTER'") != std::string::npos,
      true)
      << RunCommand("lpoptions -p K72-List-Till");
  kp::ClosePrinter(till);
}

// Two RAW jobs stay queued, are checked as CUPS jobs and through job control, and are then purged
// through the SDK.
TEST(CupsSpooler, JobsAreCupsJobsThatThePurgeRemoves) {
  K72_REQUIRE_CUPS();
  CupsMachine machine;
  ASSERT_TRUE(machine.AddPrinter("K72-Jobs-Till", "K72PORT1", "tcp:127.0.0.1:9"));

  // No port monitor runs: the jobs stay queued.
  const uint32_t first = Spool("K72-Jobs-Till", "Receipt [07]", "\x1b@first\n");
  const uint32_t second = Spool("K72-Jobs-Till", "Receipt [08]", "\x1b@second\n");
  ASSERT_NE(first, 0u) << kp::LastError();
  // The first id is not 0 and the second is larger, so neither spool returned the failure value.
  ASSERT_GT(second, first);
  // Jobs come back in queue order, with the first spooled job at position 1.
  const std::vector<kp::JobInfo> jobs = Jobs("K72-Jobs-Till");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, first);
  EXPECT_EQ(jobs[0].document, "Receipt [07]");
  EXPECT_EQ(jobs[0].position, 1u);
  EXPECT_EQ(jobs[1].document, "Receipt [08]");
  // lpstat -o names jobs as queue-id, so this finds the suite's job id as CUPS's own job id.
  const std::string listed = RunCommand("lpstat -o K72-Jobs-Till");
  EXPECT_NE(listed.find("K72-Jobs-Till-" + std::to_string(first)), std::string::npos) << listed;
  EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount("K72-Jobs-Till"), 2);

  // Held and released from the suite, as lpstat shows.
  K72PrinterHandle *till = kp::OpenPrinter("K72-Jobs-Till", kp::kPrinterAllAccess);
  ASSERT_NE(till, nullptr);
  // Pause and resume are each read back with GetJob: the paused bit must be set after the pause
  // and clear after the resume.
  ASSERT_TRUE(kp::SetJob(till, second, kp::kJobControlPause)) << kp::LastError();
  kp::JobInfo held;
  ASSERT_TRUE(kp::GetJob(till, second, &held));
  EXPECT_NE(held.status & kp::kJobStatusPaused, 0u);
  ASSERT_TRUE(kp::SetJob(till, second, kp::kJobControlResume));
  ASSERT_TRUE(kp::GetJob(till, second, &held));
  EXPECT_EQ(held.status & kp::kJobStatusPaused, 0u);
  // An id with no job is refused with kErrorInvalidParameter rather than accepted.
  EXPECT_FALSE(kp::SetJob(till, 999999, kp::kJobControlCancel));
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidParameter);
  kp::ClosePrinter(till);

  // The SDK purge returns 1 here. Afterwards the suite, lpstat and the SDK must all see an empty
  // queue.
  EXPECT_EQ(K72Sdk_PmClearSpooler("K72-Jobs-Till"), 1);
  EXPECT_TRUE(Jobs("K72-Jobs-Till").empty());
  EXPECT_EQ(RunCommand("lpstat -o K72-Jobs-Till", nullptr, false), "");
  EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty("K72-Jobs-Till"), 1);
}

TEST(CupsSpooler, PrinterDataAndPausedStateFollowTheQueue) {
  K72_REQUIRE_CUPS();
  CupsMachine machine;
  ASSERT_TRUE(machine.AddPrinter("K72-Data-Till", "K72PORT1", "tcp:127.0.0.1:9"));
  K72PrinterHandle *till = kp::OpenPrinter("K72-Data-Till", kp::kPrinterAllAccess);
  ASSERT_NE(till, nullptr);
  const std::vector<uint8_t> record = {1, 2, 3, 4};
  // A status of 0 is success here. The binary record must read back byte for byte.
  ASSERT_EQ(kp::SetPrinterData(till, "K72-DRIVER", "Status", kp::RegistryValue::Binary(record)),
            0u);
  kp::RegistryValue read;
  ASSERT_EQ(kp::GetPrinterData(till, "K72-DRIVER", "Status", &read), 0u);
  EXPECT_EQ(read.data, record);

  // Pausing shows both as the paused status bit and as "disabled" in lpstat, and resuming clears
  // the bit again.
  ASSERT_TRUE(kp::ControlPrinter(till, kp::kPrinterControlPause));
  kp::PrinterInfo2 info;
  ASSERT_TRUE(kp::GetPrinter(till, &info));
  EXPECT_NE(info.status & kp::kPrinterStatusPaused, 0u);
  EXPECT_NE(RunCommand("lpstat -p K72-Data-Till").find("disabled"), std::string::npos);
  ASSERT_TRUE(kp::ControlPrinter(till, kp::kPrinterControlResume));
  ASSERT_TRUE(kp::GetPrinter(till, &info));
  EXPECT_EQ(info.status & kp::kPrinterStatusPaused, 0u);

  // Deleted through the suite: the queue and its data go.
  ASSERT_TRUE(kp::DeletePrinter(till));
  // The handle is closed only after DeletePrinter, and from then on CUPS no longer knows the name.
  kp::ClosePrinter(till);
  EXPECT_NE(RunCommand("lpstat -p K72-Data-Till").find("Invalid destination name"),
            std::string::npos);
  // A queue added again under the same name must not inherit the old printer data: reading it
  // fails with kErrorFileNotFound.
  ASSERT_TRUE(machine.AddPrinter("K72-Data-Till", "K72PORT1", "tcp:127.0.0.1:9"));
  till = kp::OpenPrinter("K72-Data-Till", kp::kPrinterAllAccess);
  ASSERT_NE(till, nullptr);
  EXPECT_EQ(kp::GetPrinterData(till, "K72-DRIVER", "Status", &read), kp::kErrorFileNotFound)
      << "a new queue of an old name starts without the old data";
  kp::ClosePrinter(till);
}

TEST(CupsSpooler, RefusalsAreClearErrors) {
  K72_REQUIRE_CUPS();
  CupsMachine machine;
  ASSERT_TRUE(machine.AddPrinter("K72-Refuse-Till", "K72PORT1", "tcp:127.0.0.1:9"));
  // Each row is one refused AddPrinter: the failure text for SCOPED_TRACE, the printer fields, and
  // the last error expected.
  struct Case {
    const char *what;
    const char *name;
    const char *port;
    const char *driver;
    uint32_t error;
  };
  static constexpr Case kCases[] = {
      {"a blank in the name (CUPS queue names have none)", "K72 Till", "K72PORT1", kK72Driver,
       kp::kErrorInvalidPrinterName},
      {"a name taken", "K72-Refuse-Till", "K72PORT1", kK72Driver, kp::kErrorPrinterAlreadyExists},
      {"a port the machine lacks", "K72-Refuse-2", "NOPORT", kK72Driver, kp::kErrorUnknownPort},
      {"a driver the machine lacks", "K72-Refuse-3", "K72PORT1", "No Such Driver",
       kp::kErrorUnknownPrinterDriver},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    kp::NewPrinter printer;
    printer.name = c.name;
    printer.port = c.port;
    printer.driver = c.driver;
    // Each case must fail and leave its own error in LastError, checked straight after the call.
    EXPECT_FALSE(machine.spooler().AddPrinter(printer));
    EXPECT_EQ(kp::LastError(), c.error);
  }
  // The driver and the port of a queue stay while it uses them.
  EXPECT_FALSE(machine.spooler().DeleteDriver(kK72Driver));
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDriverInUse);
  EXPECT_FALSE(machine.spooler().DeletePort("K72PORT1"));
  EXPECT_EQ(kp::LastError(), kp::kErrorBusy);

  // A queue an administrator deletes under an open handle.
  K72PrinterHandle *till = kp::OpenPrinter("K72-Refuse-Till", kp::kPrinterAllAccess);
  ASSERT_NE(till, nullptr);
  // lpadmin removes the queue outside the spooler. The still-open handle then fails GetPrinter,
  // EnumJobs and StartDocPrinter (which returns 0), each with kErrorPrinterDeleted.
  RunCommand("lpadmin -x K72-Refuse-Till");
  kp::PrinterInfo2 info;
  EXPECT_FALSE(kp::GetPrinter(till, &info));
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDeleted);
  std::vector<kp::JobInfo> jobs;
  EXPECT_FALSE(kp::EnumJobs(till, 0, 10, &jobs));
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDeleted);
  EXPECT_EQ(kp::StartDocPrinter(till, "Receipt [01]", "RAW"), 0u);
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDeleted);
  kp::ClosePrinter(till);
}

TEST(CupsSpooler, AMissingSchedulerIsAClearError) {
  // Needs no scheduler: the machine names one that is not there.
  TempMachine machine;
  const std::string gone = (machine.root() / "no-cupsd.sock").string();
  // The stored choice names CUPS at a socket path where no scheduler listens. MachineSpooler still
  // returns a backend, and only the calls that need the scheduler fail.
  ASSERT_EQ(kp::WriteSpoolerChoice(machine.root(), {kp::SpoolerKind::kCups, gone}), 0u);
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  ASSERT_NE(spooler, nullptr);
  std::vector<kp::PrinterInfo2> printers;
  EXPECT_FALSE(spooler->EnumPrinters(&printers));
  EXPECT_EQ(kp::LastError(), kp::kErrorSpoolerUnavailable);
  EXPECT_EQ(kp::OpenPrinter("K72-Till", 0), nullptr);
  EXPECT_EQ(kp::LastError(), kp::kErrorSpoolerUnavailable);
  // The SDK purge returns 0 here, compared with 1 when it succeeded in the jobs test.
  EXPECT_EQ(K72Sdk_PmClearSpooler("K72-Till"), 0);
}

TEST(CupsDeviceUri, RoundTripsAndRefusesWhatIsNoK72Device) {
  kp::CupsDevice device;
  // A port and a machine path containing blanks and '#' survive CupsDeviceUri and
  // ParseCupsDeviceUri unchanged.
  ASSERT_TRUE(kp::ParseCupsDeviceUri(kp::CupsDeviceUri("K72 PORT#1", "/srv/k 72"), &device));
  EXPECT_EQ(device.port, "K72 PORT#1");
  EXPECT_EQ(device.machine, "/srv/k 72");
  // Without a machine path the machine comes back empty, and the wait query value 5 sets
  // wait_seconds to 5.
  ASSERT_TRUE(kp::ParseCupsDeviceUri("k72:/K72PORT1?wait=5", &device));
  EXPECT_EQ(device.port, "K72PORT1");
  EXPECT_EQ(device.machine, "");
  EXPECT_EQ(device.wait_seconds, 5u);
  // Each of these is refused: another scheme, an empty port, a port with an encoded '/', a
  // non-numeric wait, an unknown query key, an encoded line feed and an incomplete percent escape.
  for (const char *bad : {"socket://127.0.0.1:9100", "k72:/", "k72:/A%2FB", "k72:/P?wait=x",
                          "k72:/P?colour=red", "k72:/P%0A", "k72:/P%4"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(kp::ParseCupsDeviceUri(bad, &device));
  }
}

}  // namespace
}  // namespace k72::cups::testing
