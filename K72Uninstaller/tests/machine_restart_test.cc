// The machine restart that the uninstaller's restart question starts.
#include "engine/machine_restart.h"

#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;

TEST(MachineRestart, DeletesWhatWaitsForItAndStartsTheServicesAgain) {
  TempMachine machine;
  ConfigureSpooler();
  ASSERT_TRUE(kp::StartService(kp::kSpoolerService));
  const std::optional<int> spooler_before = kp::ServiceProcessId(kp::kSpoolerService);
  ASSERT_TRUE(spooler_before);
  // A second service that was not running stays stopped.
  ASSERT_TRUE(kp::ConfigureService("idle", {.program = "/bin/sleep", .arguments = {"600"}}));

  const fs::path moved = machine / "WINDOWS/system32/K72TB.dll.delete";
  Touch(moved);
  ASSERT_TRUE(kp::ScheduleDeleteAtRestart(moved.string()));

  const MachineRestartReport report = RestartMachine();
  EXPECT_EQ(report.outcome.deleted, std::vector<std::string>{moved.string()});
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_TRUE(kp::PendingRestartDeletes().empty());
  EXPECT_EQ(report.started, std::vector<std::string>{"spooler"});
  EXPECT_TRUE(report.failed_to_start.empty());
  const std::optional<int> spooler_after = kp::ServiceProcessId(kp::kSpoolerService);
  ASSERT_TRUE(spooler_after);
  EXPECT_NE(*spooler_after, *spooler_before);  // a new start, as after a boot
  EXPECT_EQ(kp::QueryServiceState("idle"), kp::ServiceState::kStopped);
  KillSpooler();
}

}  // namespace
}  // namespace k72::uninstaller
