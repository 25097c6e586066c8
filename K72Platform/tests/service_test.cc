/*
 * Tests the service control functions by running the helper program as the service, inside a
 * TempMachine. Each test configures the spooler service (or the name "other") with a program,
 * arguments and a stop wait, then starts, queries and stops it. State changes that happen in the
 * background are awaited by polling QueryServiceState. The helper's output, read from
 * services/spooler.log, shows when it can handle a stop. TearDown kills any helper still
 * registered under either name, so a failing test leaves no process running.
 */
#include "K72Platform/service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "K72Platform/last_error.h"
#include "K72Platform/profile.h"
#include "temp_machine.h"
#include "test_files.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// K72_SERVICE_HELPER is a preprocessor macro that holds the helper's path; the helper picks its
// behaviour from its first argument.
constexpr const char *kHelper = K72_SERVICE_HELPER;

// Polls the state until it is `wanted` or 3 s passed.
bool Reaches(std::string_view name, kp::ServiceState wanted) {
  // The deadline is fixed once, and each query is followed by a 10 ms sleep, so there are at most
  // about 300 queries. An empty optional from QueryServiceState never equals `wanted`, so an
  // unknown service simply times out.
  const auto end = Clock::now() + milliseconds(3000);
  while (Clock::now() < end) {
    if (kp::QueryServiceState(name) == wanted) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

class ServiceTest : public ::testing::Test {
 protected:
  // SIGKILL is used rather than a stop request because the stubborn helper ignores SIGTERM.
  // ServiceProcessId gives nothing for a service without a process, so nothing is signalled then.
  void TearDown() override {
    // Never leave a helper running.
    for (const char *name : {"spooler", "other"}) {
      if (std::optional<int> pid = kp::ServiceProcessId(name)) ::kill(*pid, SIGKILL);
    }
  }
  // The helper gets the mode and the service name as its arguments, so a reporting helper reports
  // under the same name it was started as. Only "reports" is configured as reporting status.
  // Because this ASSERT sits in a void helper, a failure returns only from Configure and the
  // calling test goes on.
  void Configure(std::string_view mode, uint32_t stop_wait_ms = 10000,
                 std::string_view name = kp::kSpoolerService) {
    kp::ServiceConfig config;
    config.program = kHelper;
    config.arguments = {std::string(mode), std::string(name)};
    config.reports_status = mode == "reports";
    config.stop_wait_ms = stop_wait_ms;
    ASSERT_TRUE(kp::ConfigureService(name, config)) << kp::LastError();
  }
  // Waits until the helper has announced itself in the log (its signal handling is set).
  bool Started(size_t count = 1) {
    const auto end = Clock::now() + milliseconds(3000);
    while (Clock::now() < end) {
      const std::string text = ReadFile(machine_ / "services/spooler.log");
      size_t found = 0;
      // Each later search begins one past the last hit, so every occurrence is counted once.
      for (size_t at = text.find("started"); at != std::string::npos;
           at = text.find("started", at + 1))
        ++found;
      if (found >= count) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
  TempMachine machine_;
};

TEST_F(ServiceTest, SpoolerExistsButNeedsAProgram) {
  // Service names are compared without case: "Spooler", "spooler" and "SPOOLER" all name the same
  // service. It exists before any configuration, but it cannot be started until it is given a
  // program.
  EXPECT_TRUE(kp::ServiceExists("Spooler"));
  EXPECT_EQ(kp::QueryServiceState("spooler"), kp::ServiceState::kStopped);
  EXPECT_FALSE(kp::StartService("spooler"));
  EXPECT_EQ(kp::LastError(), kp::kErrorServiceDisabled);
  kp::ServiceState state{};
  // Stopping a stopped service fails, yet it still fills the state out-parameter with kStopped.
  EXPECT_FALSE(kp::StopService("SPOOLER", &state));
  EXPECT_EQ(kp::LastError(), kp::kErrorServiceNotActive);
  EXPECT_EQ(state, kp::ServiceState::kStopped);

  EXPECT_FALSE(kp::ServiceExists("other"));
  // QueryServiceState returns an optional, and it is empty for a service that does not exist.
  EXPECT_FALSE(kp::QueryServiceState("other"));
  EXPECT_EQ(kp::LastError(), kp::kErrorServiceDoesNotExist);
  EXPECT_FALSE(kp::StartService("other"));
  EXPECT_EQ(kp::LastError(), kp::kErrorServiceDoesNotExist);
}

TEST_F(ServiceTest, ConfigurationRoundTrip) {
  kp::ServiceConfig config;
  config.program = "/opt/k72/K72PM";
  // Leading and trailing spaces, an empty argument and embedded quotes must all read back exactly
  // as they were given.
  config.arguments = {"--port", " padded ", "", "\"quoted\""};
  config.reports_status = true;
  config.stop_wait_ms = 2500;
  ASSERT_TRUE(kp::ConfigureService("Other", config));
  std::optional<kp::ServiceConfig> back = kp::ServiceConfiguration("OTHER");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->program, config.program);
  EXPECT_EQ(back->arguments, config.arguments);
  EXPECT_TRUE(back->reports_status);
  EXPECT_EQ(back->stop_wait_ms, 2500u);
  EXPECT_TRUE(kp::ServiceExists("other"));

  // A newline inside an argument is refused, and so is a default ServiceConfig. Neither refusal
  // changes the stored configuration, as the four arguments that still read back show.
  config.arguments = {"two\nlines"};
  EXPECT_FALSE(kp::ConfigureService("other", config));
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidParameter);
  EXPECT_FALSE(kp::ConfigureService("other", kp::ServiceConfig{}));
  EXPECT_EQ(kp::ServiceConfiguration("other")->arguments.size(), 4u);  // unchanged
}

TEST_F(ServiceTest, StartRunStop) {
  Configure("plain");
  ASSERT_TRUE(kp::StartService("spooler")) << kp::LastError();
  // For a program that is not configured to report, the state is kRunning as soon as StartService
  // returns.
  EXPECT_EQ(kp::QueryServiceState("spooler"), kp::ServiceState::kRunning);
  EXPECT_FALSE(kp::StartService("spooler"));
  EXPECT_EQ(kp::LastError(), kp::kErrorServiceAlreadyRunning);
  std::optional<int> pid = kp::ServiceProcessId("spooler");
  ASSERT_TRUE(pid);
  // Signal 0 only checks that the process exists; nothing is delivered to it.
  EXPECT_EQ(::kill(*pid, 0), 0);
  ASSERT_TRUE(Started());
  // The helper writes "started" followed by each of its arguments in brackets, and its output ends
  // up in this log.
  EXPECT_NE(ReadFile(machine_ / "services/spooler.log").find("started [plain] [spooler]"),
            std::string::npos);

  kp::ServiceState state{};
  ASSERT_TRUE(kp::StopService("spooler", &state));
  // StopService returns while the process may still be alive, and reports kStopPending through its
  // out-parameter; kStopped has to be waited for.
  EXPECT_EQ(state, kp::ServiceState::kStopPending);
  EXPECT_TRUE(Reaches("spooler", kp::ServiceState::kStopped));
  EXPECT_FALSE(kp::ServiceProcessId("spooler"));

  ASSERT_TRUE(kp::StartService("spooler"));  // and again after a stop
  EXPECT_EQ(kp::QueryServiceState("spooler"), kp::ServiceState::kRunning);
}

TEST_F(ServiceTest, PendingStatesOfAProgramThatReports) {
  Configure("reports");
  ASSERT_TRUE(kp::StartService("spooler"));
  // A reporting program stays in kStartPending until it reports kRunning itself, which the helper
  // does after 150 ms. After the stop it stays in kStopPending while the helper lingers for 200
  // ms.
  EXPECT_EQ(kp::QueryServiceState("spooler"), kp::ServiceState::kStartPending);
  ASSERT_TRUE(Reaches("spooler", kp::ServiceState::kRunning));
  ASSERT_TRUE(kp::StopService("spooler"));
  EXPECT_EQ(kp::QueryServiceState("spooler"), kp::ServiceState::kStopPending);
  EXPECT_TRUE(Reaches("spooler", kp::ServiceState::kStopped));
}

TEST_F(ServiceTest, KilledProgramIsStoppedAtOnceAndStubbornOneIsKilled) {
  Configure("plain");
  ASSERT_TRUE(kp::StartService("spooler"));
  ASSERT_TRUE(Started());
  std::optional<int> pid = kp::ServiceProcessId("spooler");
  ASSERT_TRUE(pid);
  ::kill(*pid, SIGKILL);
  EXPECT_TRUE(Reaches("spooler", kp::ServiceState::kStopped));

  // A stop wait of 200 ms with a helper that ignores SIGTERM.
  Configure("stubborn", 200);
  ASSERT_TRUE(kp::StartService("spooler"));
  ASSERT_TRUE(Started(2));
  ASSERT_TRUE(kp::StopService("spooler"));
  // Even 300 ms after the stop, more than the 200 ms wait, the state is still expected to be
  // kStopPending, and only later kStopped.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(kp::QueryServiceState("spooler"),
            kp::ServiceState::kStopPending);  // past the grace: killed now
  EXPECT_TRUE(Reaches("spooler", kp::ServiceState::kStopped));
}

TEST_F(ServiceTest, ProgramThatCannotRunIsReported) {
  kp::ServiceConfig config;
  // The program path is a path under the machine root that does not exist.
  config.program = machine_ / "no-such-program";
  ASSERT_TRUE(kp::ConfigureService("spooler", config));
  EXPECT_FALSE(kp::StartService("spooler"));
  EXPECT_EQ(kp::LastError(), kp::kErrorFileNotFound);
  EXPECT_EQ(kp::QueryServiceState("spooler"), kp::ServiceState::kStopped);
  // The registry database file exists but is not executable, so the start fails with a different
  // code. The state stays kStopped in both cases.
  config.program = machine_ / "registry.db";  // not executable
  ASSERT_TRUE(kp::ConfigureService("spooler", config));
  EXPECT_FALSE(kp::StartService("spooler"));
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  EXPECT_EQ(kp::QueryServiceState("spooler"), kp::ServiceState::kStopped);
}

}  // namespace
