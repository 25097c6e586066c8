/*
 * Acts out a restart of the machine. Running services are stopped and waited for, the deletions
 * scheduled for restart are carried out, and then the services are started again. The list of
 * services to start again is fixed before the deletions, from each service's state at the
 * beginning. Each start is reported as succeeded or failed.
 */
#include "engine/machine_restart.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "K72Platform/machine.h"
#include "K72Platform/service.h"
#include "K72Platform/tick.h"

namespace k72::uninstaller {
namespace {

namespace fs = std::filesystem;
namespace kp = k72::platform;

constexpr uint32_t kStopWaitMs = 30000;
constexpr uint32_t kStateLookMs = 50;

// Service names are compared without regard to ASCII case, so an .ini file named in a different
// case from a listed name is not added twice.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char &c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// The configured services of the machine (services/NAME.ini), the spooler first.
std::vector<std::string> ConfiguredServices() {
  // The spooler comes first, so it is stopped first and also started first.
  std::vector<std::string> names{std::string(kp::kSpoolerService)};
  std::error_code ec;
  const fs::path folder = kp::MachinePath(kp::MachineRoot(), kp::kServicesFolder);
  for (const auto &entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".ini") continue;
    const std::string name = entry.path().stem().string();
    // A file whose name is already listed, in any case, is skipped, and a name whose configuration
    // cannot be read is left out.
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string &n) { return Folded(n) == Folded(name); });
    if (!known && kp::ServiceConfiguration(name)) names.push_back(name);
  }
  return names;
}

bool IsRunningOrPending(std::string_view name) {
  const std::optional<kp::ServiceState> state = kp::QueryServiceState(name);
  return state && *state != kp::ServiceState::kStopped;
}

// Stops name and waits until it is stopped (a program that ignores the request is killed by
// the platform once its stop wait is over).
void StopAndWait(std::string_view name) {
  kp::StopService(name);
  const uint32_t start = kp::TickCount();
  // The wait gives up after 30 seconds even if the service has not stopped, and the restart
  // carries on.
  while (IsRunningOrPending(name) && kp::TickCount() - start < kStopWaitMs)
    kp::SleepMs(kStateLookMs);
}

}  // namespace

MachineRestartReport RestartMachine() {
  MachineRestartReport report;
  std::vector<std::string> restart;
  for (const std::string &name : ConfiguredServices()) {
    const bool running = IsRunningOrPending(name);
    if (running) StopAndWait(name);
    const bool configured =
        kp::ServiceConfiguration(name) && !kp::ServiceConfiguration(name)->program.empty();
    // The spooler is started again, even if it was not running, when its configuration names a
    // program. Any other service is started again only if it was running or pending.
    if (running || (configured && name == kp::kSpoolerService)) restart.push_back(name);
  }
  report.outcome = kp::CarryOutRestartDeletes();
  for (const std::string &name : restart) {
    if (kp::StartService(name)) {
      report.started.push_back(name);
    } else {
      report.failed_to_start.push_back(name);
    }
  }
  return report;
}

}  // namespace k72::uninstaller
