// k72 machine restart, run as a user runs it.
#include <gtest/gtest.h>

#include <fstream>

#include "K72Platform/restart.h"
#include "K72Platform/service.h"
#include "run_k72.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// A first restart deletes what it can, keeps the file that is open and fails; a second deletes the
// rest; a third has nothing to do.
TEST(MachineRestartCommandTest, DeletesScheduledFilesAndKeepsThoseInUse) {
  TempMachine machine;
  const fs::path system = machine / "WINDOWS/system32";
  const fs::path loose = system / "K72TB.dll.delete";
  const fs::path busy = system / "K72PM.dll.delete";
  std::ofstream(loose) << "x";
  std::ofstream(busy) << "x";
  // One delete is scheduled with a Windows-style path and one with a host path; both must resolve
  // to the same system32 folder.
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart("C:\\WINDOWS\\system32\\K72TB.dll.delete"));
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart(busy.string()));
  // This file is never created, so it is reported as already gone.
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart((system / "gone.dll").string()));

  // Another program keeps one of them open.
  FileHolder holder(busy);
  ASSERT_TRUE(holder.holding());

  // Status 1 because a file was kept, yet the other files are still handled and stderr holds just
  // one line.
  RunResult first = RunK72({"machine", "restart"}, machine.root());
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.out.find("deleted " + loose.string() + "\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("already gone " + (system / "gone.dll").string() + "\n"),
            std::string::npos);
  EXPECT_NE(first.out.find("kept " + busy.string() + ": still open in a program\n"),
            std::string::npos);
  EXPECT_NE(first.out.find("restart: 1 deleted, 1 already gone, 1 kept for the next restart"),
            std::string::npos);
  EXPECT_TRUE(OneLine(first.err)) << first.err;
  EXPECT_FALSE(fs::exists(loose));
  EXPECT_TRUE(fs::exists(busy));

  // Once released, the kept file goes at the next restart, and the schedule is left empty.
  holder.Release();
  RunResult second = RunK72({"machine", "restart"}, machine.root());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("restart: 1 deleted, 0 already gone, 0 kept"), std::string::npos)
      << second.out;
  EXPECT_FALSE(fs::exists(busy));
  EXPECT_TRUE(kp::PendingRestartDeletes().empty());

  RunResult nothing = RunK72({"machine", "restart"}, machine.root());
  EXPECT_EQ(nothing.status, 0);
  // With nothing scheduled, the output is just the summary line.
  EXPECT_EQ(nothing.out, "restart: 0 deleted, 0 already gone, 0 kept for the next restart\n");
}

// Only a running service is stopped and started again, which a new process id proves; a stopped
// one is left as it was.
TEST(MachineRestartCommandTest, RunningServicesStopAndStartAgainStoppedOnesStayStopped) {
  TempMachine machine;
  ASSERT_TRUE(kp::ConfigureService("busy", {.program = "/bin/sleep", .arguments = {"600"}}));
  ASSERT_TRUE(kp::ConfigureService("idle", {.program = "/bin/sleep", .arguments = {"600"}}));
  ASSERT_TRUE(kp::StartService("busy"));
  const std::optional<int> before = kp::ServiceProcessId("busy");
  ASSERT_TRUE(before);

  RunResult result = RunK72({"machine", "restart"}, machine.root());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("started busy\n"), std::string::npos) << result.out;
  // The stopped service is not mentioned at all.
  EXPECT_EQ(result.out.find("idle"), std::string::npos) << result.out;
  const std::optional<int> after = kp::ServiceProcessId("busy");
  ASSERT_TRUE(after);
  EXPECT_NE(*after, *before);
  EXPECT_EQ(kp::QueryServiceState("idle"), kp::ServiceState::kStopped);
  // Stops the service so the sleep process does not outlive the test.
  kp::StopService("busy");
}

TEST(MachineRestartCommandTest, MissingMachineIsAClearError) {
  TempMachine scratch(false);
  ::setenv("K72_MACHINE", (scratch.root() / "nowhere").c_str(), 1);
  RunResult result = RunK72({"machine", "restart"}, scratch.root());
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(OneLine(result.err)) << result.err;
  // A missing machine fails with one error line and prints nothing on stdout.
  EXPECT_TRUE(result.out.empty());
}

}  // namespace
