// The CUPS backend program run as CUPS runs it (device URI in DEVICE_URI, the job as a file
// argument): its device listing and its exit codes when the port monitor is not running, the
// printer does not answer, or the request cannot be served.
#include <cups/backend.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "K72Platform/spooler_cups.h"
#include "chain_processes.h"
#include "cups_machine.h"

namespace k72::cups::testing {
namespace {

namespace kp = k72::platform;
using monitor::testing::MonitorProcess;

// Runs the backend for a one-job file; its exit code, with what it told CUPS in *told.
int RunBackend(const std::string &uri, const std::filesystem::path &job, std::string *told) {
  int code = -1;
  *told =
      RunCommand("DEVICE_URI='" + uri + "' PRINTER=K72-Backend-Till '" + K72_CUPS_BACKEND_PROGRAM +
                     "' 41 tester 'Receipt [03]' 1 '' '" + job.string() + "'",
                 &code);
  return code;
}

TEST(CupsBackendProgram, ListsTheK72PortsOfTheMachine) {
  TempMachine machine;
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  ASSERT_TRUE(spooler->AddPort("K72PORT7", "tcp:127.0.0.1:9100"));
  ASSERT_TRUE(spooler->AddPort("LPT1", "", kp::kLocalPortMonitorName));
  int code = -1;
  const std::string listed = RunCommand(std::string("'") + K72_CUPS_BACKEND_PROGRAM + "'", &code);
  EXPECT_EQ(code, CUPS_BACKEND_OK);
  EXPECT_EQ(listed.rfind("direct k72 ", 0), 0u) << listed;
  EXPECT_NE(listed.find("direct " + kp::CupsDeviceUri("K72PORT7", machine.root()) + " "),
            std::string::npos)
      << listed;
  EXPECT_EQ(listed.find("LPT1"), std::string::npos) << "not a port of the K-72 monitor";
}

TEST(CupsBackendProgram, ExitCodesTellCupsWhatToDoWithTheJob) {
  K72_REQUIRE_CUPS();
  CupsMachine machine;
  // Port 9 of this machine takes no connection: the printer on K72PORT1 never answers.
  ASSERT_TRUE(machine.AddPrinter("K72-Backend-Till", "K72PORT1", "tcp:127.0.0.1:9"));
  const std::filesystem::path job = machine.root() / "job.prn";
  std::ofstream(job) << "\x1b@receipt\n";
  const std::string uri = kp::CupsDeviceUri("K72PORT1", machine.root());
  std::string told;

  // No port monitor: the job is tried again later.
  EXPECT_EQ(RunBackend(uri, job, &told), CUPS_BACKEND_RETRY) << told;
  EXPECT_NE(told.find("not running"), std::string::npos) << told;

  MonitorProcess monitor({"--poll-ms", "100"});
  ASSERT_TRUE(monitor.WaitForPipe("K72PORT1")) << monitor.Log();
  struct Case {
    const char *what;
    std::string uri;
    int code;
    const char *says;
  };
  const Case cases[] = {
      {"a printer that does not answer", uri + "&wait=1", CUPS_BACKEND_FAILED, "does not answer"},
      {"a port the machine lacks", kp::CupsDeviceUri("NOPORT", machine.root()), CUPS_BACKEND_FAILED,
       "no K-72 port"},
      {"a device URI of another scheme", "socket://127.0.0.1:9", CUPS_BACKEND_FAILED,
       "Bad device URI"},
      {"a machine that is not there", kp::CupsDeviceUri("K72PORT1", machine.root() / "nothing"),
       CUPS_BACKEND_FAILED, "No K-72 machine"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunBackend(c.uri, job, &told), c.code) << told;
    EXPECT_NE(told.find(c.says), std::string::npos) << told;
  }
  // Nothing of the failed job stays behind for the port to send later.
  for (const auto &file : std::filesystem::directory_iterator(machine.root() / "spool"))
    ADD_FAILURE() << "left in the spool folder: " << file.path();
}

}  // namespace
}  // namespace k72::cups::testing
