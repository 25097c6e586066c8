// The printer and spooler tasks against the machine's real spooler and service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/printer_task.h"
#include "engine/spooler_task.h"
#include "engine_test_support.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;

// Every test of this fixture gets its own TempMachine member, built before the test body runs and
// destroyed after it, so printers, jobs and drivers added in one test never reach the next.
class PrinterTaskTest : public ::testing::Test {
 protected:
  TempMachine machine_;
};

// A queued job on the printer does not stop its removal, and the second printer shows that only
// the named one goes.
TEST_F(PrinterTaskTest, RemovesAPrinterWithItsQueuedJobs) {
  AddPrinter("K-72 Front");
  AddPrinter("K-72 Back");
  SubmitJob("K-72 Front");
  PrinterTask task(PrinterTask::kRemovePrinter, "K-72 Front");
  RecordingOwner owner;
  RunTask(task, owner);
  // Each Log call is one entry in lines: the outcome of a step and the label of the next step
  // arrive in the same call, so "done.\r\nRemoving printer\t\t\t" both closes the open step and
  // opens the removal.
  EXPECT_EQ(owner.lines,
            (std::vector<std::string>{"Printer K-72 Front:\r\n", "Opening printer\t\t\t",
                                      "done.\r\nRemoving printer\t\t\t", "done.\r\n"}));
  // A successful removal reports two statuses: the starting text and the closing text ending in
  // "\r\n".
  EXPECT_EQ(owner.statuses, (std::vector<std::string>{"Removing printer K-72 Front ...",
                                                      "Printer K-72 Front removed\r\n"}));
  EXPECT_FALSE(PrinterExists("K-72 Front"));
  EXPECT_TRUE(PrinterExists("K-72 Back"));
}

TEST_F(PrinterTaskTest, PrinterFailures) {
  // No such printer.
  PrinterTask missing(PrinterTask::kRemovePrinter, "K-72 Nowhere");
  RecordingOwner owner;
  RunTask(missing, owner);
  // A failed open ends the task at once: there is no removal step and no closing status, only the
  // starting one.
  EXPECT_EQ(owner.Log(), "Printer K-72 Nowhere:\r\nOpening printer\t\t\tfailed !\r\n");
  EXPECT_EQ(owner.statuses, std::vector<std::string>{"Removing printer K-72 Nowhere ..."});

  // Another program removes the printer while the task waits after the purge.
  AddPrinter("K-72 Gone");
  PrinterTask raced(PrinterTask::kRemovePrinter, "K-72 Gone");
  RecordingOwner raced_owner;
  // The hook fires when the removal label is logged, that is after the task opened the printer and
  // before it deletes it; a second handle deletes the printer in between, so the task's own delete
  // fails and its error number is appended in parentheses.
  raced_owner.on_log = [](const std::string &line) {
    if (line != "done.\r\nRemoving printer\t\t\t") return;
    K72PrinterHandle *other = kp::OpenPrinter("K-72 Gone", kp::kPrinterAllAccess);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(kp::DeletePrinter(other));
    kp::ClosePrinter(other);
  };
  RunTask(raced, raced_owner);
  EXPECT_EQ(raced_owner.Log(),
            "Printer K-72 Gone:\r\nOpening printer\t\t\tdone.\r\n"
            "Removing printer\t\t\tfailed ! (Error 1905)\r\n");
}

// The three cases share one machine and run in order, so each depends on the one before: "in use"
// fails while K-72 Front still uses the driver, "free" deletes that printer first and succeeds,
// and "gone" then finds the driver already removed.
TEST_F(PrinterTaskTest, RemovesTheDriverOnceNoPrinterUsesIt) {
  struct Case {
    const char *what;
    const char *log_end;
    const char *last_status;
  };
  AddPrinter("K-72 Front");
  const Case cases[] = {
      {"in use", "failed ! (Error 3001)\r\n",
       "Removing printer driver "
       "VOLKENROD K-72 THERMAL PRINTER ..."},
      {"free", "done.\r\n", "Printer VOLKENROD K-72 THERMAL PRINTER removed."},
      {"gone", "failed ! (Error 1797)\r\n",
       "Removing printer driver VOLKENROD K-72 THERMAL PRINTER ..."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only the "free" case deletes the printer, and it does so before building its task.
    if (std::string(c.what) == "free") {
      K72PrinterHandle *printer = kp::OpenPrinter("K-72 Front", kp::kPrinterAllAccess);
      ASSERT_TRUE(kp::DeletePrinter(printer));
      kp::ClosePrinter(printer);
    }
    PrinterTask task(PrinterTask::kRemoveDriver, kK72Driver);
    RecordingOwner owner;
    RunTask(task, owner);
    EXPECT_EQ(owner.Log(), std::string("Printer Driver VOLKENROD K-72 THERMAL PRINTER:\r\n"
                                       "Removing printer driver\t\t") +
                               c.log_end);
    // On failure the last status is still the starting text; only a successful removal ends with
    // the "removed." status.
    EXPECT_EQ(owner.statuses.back(), c.last_status);
  }
}

// Three jobs on K-72 Front and one on K-72 Back: the count logged is 3, only Front's queue
// empties, and the printer itself stays.
TEST_F(PrinterTaskTest, JobsOfAPrinterAreCancelled) {
  AddPrinter("K-72 Front");
  AddPrinter("K-72 Back");
  for (int i = 0; i < 3; ++i) SubmitJob("K-72 Front");
  SubmitJob("K-72 Back");
  SpoolerTask task(SpoolerTask::kCancelJobs, "K-72 Front");
  RecordingOwner owner;
  RunTask(task, owner);
  EXPECT_EQ(owner.lines, (std::vector<std::string>{"Printer K-72 Front:\r\n", "Open Printer\t\t\t",
                                                   "done.\r\nCounting jobs\t\t\t",
                                                   "done.\r\nDeleting 3 jobs\t\t\t", "done\r\n"}));
  EXPECT_EQ(owner.statuses, (std::vector<std::string>{"Deleting jobs for printer K-72 Front ...",
                                                      "Printer jobs deleted ."}));
  EXPECT_TRUE(Jobs("K-72 Front").empty());
  EXPECT_EQ(Jobs("K-72 Back").size(), 1u);
  EXPECT_TRUE(PrinterExists("K-72 Front"));

  // Again: nothing left to cancel.
  RecordingOwner again;
  SpoolerTask second(SpoolerTask::kCancelJobs, "K-72 Front");
  RunTask(second, again);
  EXPECT_EQ(again.Log(),
            "Printer K-72 Front:\r\nOpen Printer\t\t\tdone.\r\nCounting jobs\t\t\t"
            "done.\r\nDeleting 0 jobs\t\t\tdone\r\n");
}

TEST_F(PrinterTaskTest, JobsAreCancelledOnlyWhenTheirListFitsItsBuffer) {
  AddPrinter("K-72 Probe");
  SubmitJob("K-72 Probe", "job");
  // record is the byte size of one job's info record and fitting is how many such records fit the
  // job list buffer, by integer division; a 4096-byte buffer with 100-byte records, for example,
  // would give 40.
  const size_t record = kp::JobInfo1Bytes(Jobs("K-72 Probe")[0], false);
  const size_t fitting = kJobListBytes / record;
  // The count limit must exceed fitting, otherwise the cases below would test the count limit
  // rather than the buffer size.
  ASSERT_LT(fitting, kMaxJobsCancelled);  // the bytes, not the count, set the limit

  struct Case {
    const char *printer;
    size_t jobs;
    bool cancelled;
  };
  const Case cases[] = {
      {"K-72 Fills", fitting, true},
      {"K-72 Spill", fitting + 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.printer);
    AddPrinter(c.printer);
    for (size_t i = 0; i < c.jobs; ++i) SubmitJob(c.printer, "job");
    // The printer names are all ten characters long and every job is named "job"; this checks that
    // the record size measured on the probe printer also holds on each case's printer.
    ASSERT_EQ(kp::JobInfo1Bytes(Jobs(c.printer)[0], false), record);
    SpoolerTask task(SpoolerTask::kCancelJobs, c.printer);
    RecordingOwner owner;
    RunTask(task, owner);
    const std::string start =
        std::string("Printer ") + c.printer + ":\r\nOpen Printer\t\t\tdone.\r\nCounting jobs\t\t\t";
    // Exactly fitting jobs are all cancelled; one more makes the counting step fail with "failed
    // !", no delete step follows, and every job stays.
    EXPECT_EQ(owner.Log(), start + (c.cancelled ? "done.\r\nDeleting " + std::to_string(c.jobs) +
                                                      " jobs\t\t\tdone\r\n"
                                                : "failed !\r\n"));
    EXPECT_EQ(Jobs(c.printer).size(), c.cancelled ? 0u : c.jobs);
  }
}

TEST_F(PrinterTaskTest, JobFailures) {
  SpoolerTask missing(SpoolerTask::kCancelJobs, "K-72 Nowhere");
  RecordingOwner owner;
  RunTask(missing, owner);
  // A missing printer logs "failed." here, with a full stop, and the last status is a failure
  // text.
  EXPECT_EQ(owner.Log(), "Printer K-72 Nowhere:\r\nOpen Printer\t\t\tfailed.\r\n");
  EXPECT_EQ(owner.statuses.back(), "Deleting printer jobs failed !");

  // A job that another program cancels first stops the step.
  AddPrinter("K-72 Front");
  const uint32_t first = SubmitJob("K-72 Front");
  SubmitJob("K-72 Front");
  SpoolerTask raced(SpoolerTask::kCancelJobs, "K-72 Front");
  RecordingOwner raced_owner;
  // The hook fires after counting found both jobs and before any is deleted; cancelling the first
  // job from another handle makes the task's delete of it fail, the task stops there, the second
  // job stays queued, and no closing status is sent.
  raced_owner.on_log = [&](const std::string &line) {
    if (line != "done.\r\nDeleting 2 jobs\t\t\t") return;
    K72PrinterHandle *other = kp::OpenPrinter("K-72 Front", 0);
    EXPECT_TRUE(kp::SetJob(other, first, kp::kJobControlCancel));
    kp::ClosePrinter(other);
  };
  RunTask(raced, raced_owner);
  EXPECT_EQ(raced_owner.lines.back(),
            "failed !\r\nDeleting job " + std::to_string(first) + " failed\r\n");
  EXPECT_EQ(raced_owner.statuses.back(), "Deleting jobs for printer K-72 Front ...");
  EXPECT_EQ(Jobs("K-72 Front").size(), 1u);
}

class SpoolerServiceTest : public ::testing::Test {
 protected:
  // Kills any spooler a test started, so its process does not outlive the test.
  void TearDown() override { KillSpooler(); }
  // Runs one SpoolerTask of the given kind on a fresh RecordingOwner, copies its statuses out when
  // a vector is passed, and returns the joined log.
  std::string Run(int32_t kind, std::vector<std::string> *statuses = nullptr) {
    SpoolerTask task(kind);
    RecordingOwner owner;
    RunTask(task, owner);
    if (statuses != nullptr) *statuses = owner.statuses;
    return owner.Log();
  }
  TempMachine machine_;
};

// The stop log; a spooler that is already stopped gives the very same text.
constexpr const char *kStopped =
    "Open Spooler Service\t\tdone.\r\nStop Spooler\t\t\tdone.\r\nWaiting for stop\t\t\tdone.\r\n";
constexpr const char *kStarted =
    "Open Spooler Service\t\tdone.\r\nStart Spooler\t\t\tdone.\r\nWaiting for startup\t\t\t"
    "done.\r\n";

// Start on a running spooler logs success but keeps the process id, so no second process is
// launched; stopping, stopping again and starting then give a new process id, as a real start
// does.
TEST_F(SpoolerServiceTest, StopsAndStartsTheSpooler) {
  ConfigureSpooler();
  ASSERT_TRUE(kp::StartService(kp::kSpoolerService));
  const std::optional<int> first_pid = kp::ServiceProcessId(kp::kSpoolerService);
  ASSERT_TRUE(first_pid);

  // Running: started already, so no second start.
  std::vector<std::string> statuses;
  EXPECT_EQ(Run(SpoolerTask::kStartSpooler, &statuses), kStarted);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Starting Spooler......", "Spooler started."}));
  EXPECT_EQ(kp::ServiceProcessId(kp::kSpoolerService), first_pid);

  EXPECT_EQ(Run(SpoolerTask::kStopSpooler, &statuses), kStopped);
  EXPECT_EQ(statuses, (std::vector<std::string>{"Stopping Spooler......", "Spooler stopped."}));
  EXPECT_EQ(kp::QueryServiceState(kp::kSpoolerService), kp::ServiceState::kStopped);

  // Stopped already: no stop request, the same texts.
  EXPECT_EQ(Run(SpoolerTask::kStopSpooler, &statuses), kStopped);
  EXPECT_EQ(statuses.back(), "Spooler stopped.");

  EXPECT_EQ(Run(SpoolerTask::kStartSpooler, &statuses), kStarted);
  EXPECT_EQ(kp::QueryServiceState(kp::kSpoolerService), kp::ServiceState::kRunning);
  EXPECT_NE(kp::ServiceProcessId(kp::kSpoolerService), first_pid);
}

// ConfigureSpooler is not called here, so the service has no program to run: the log ends at the
// failed start step and the status reports a start failure.
TEST_F(SpoolerServiceTest, ASpoolerThatCannotStartIsReported) {
  // A machine whose spooler runs no program.
  std::vector<std::string> statuses;
  EXPECT_EQ(Run(SpoolerTask::kStartSpooler, &statuses),
            "Open Spooler Service\t\tdone.\r\nStart Spooler\t\t\tfailed !\r\n");
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"Starting Spooler......", "Spooler start failure."}));
}

TEST_F(SpoolerServiceTest, NoMachineLogsNothingAndNoRightsSaySo) {
  ::setenv("K72_MACHINE", (machine_.root() / "missing").c_str(), 1);
  EXPECT_EQ(Run(SpoolerTask::kStopSpooler), "");
  EXPECT_EQ(Run(SpoolerTask::kStartSpooler), "");
  ::setenv("K72_MACHINE", machine_.root().c_str(), 1);

  // A user who may not change the machine's services.
  fs::create_directories(machine_ / "services");
  ::chmod((machine_ / "services").c_str(), 0555);
  EXPECT_EQ(RunWithoutRights(machine_.root(), [this] { return Run(SpoolerTask::kStopSpooler); }),
            "Open Spooler Service\t\tfailed !\r\nNo Administrator Rights ?\r\n");
  ::chmod((machine_ / "services").c_str(), 0755);
}

}  // namespace
}  // namespace k72::uninstaller
