/*
 * Carries out the spooler steps of a removal. Execute wraps one action chosen by kind_ between
 * Begin and End; an unknown kind does nothing. CancelJobs opens the printer by name, lists its
 * jobs and cancels them one by one, and closes the printer on every path after a successful open.
 * StopOrStart first checks that the service manager and the spooler service can be reached. It
 * sends a stop or start only when the state read differs, then polls until the service leaves its
 * pending state.
 */
#include "engine/spooler_task.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/service.h"
#include "K72Platform/spooler.h"

namespace k72::uninstaller {
namespace {

namespace kp = k72::platform;
namespace fs = std::filesystem;

// The service manager of the machine opens when the machine is there, also for a caller who
// may not enter it (a machine is private to its owner): such a caller is refused the service.
bool OpenServiceManager() {
  const fs::path root = kp::MachineRoot();
  if (kp::CheckMachine(root)) return true;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return false;
  // A root the caller cannot enter counts as an open manager, so the refusal shows up at the
  // spooler service check and is logged as "No Administrator Rights ?".
  if (::access(root.c_str(), X_OK) != 0) return true;
  return fs::exists(root / kp::kMachineMarkerFile, ec);
}

// Controlling a service needs the right to change the machine's service files.
bool OpenSpoolerService() {
  if (!kp::ServiceExists(kp::kSpoolerService)) return false;
  const fs::path root = kp::MachineRoot();
  const fs::path services = root / kp::kServicesFolder;
  std::error_code ec;
  // Write and search rights are checked on the services folder when it exists, and on the machine
  // root otherwise.
  const fs::path &folder = fs::is_directory(services, ec) ? services : root;
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

void SpoolerTask::Execute() {
  Begin();
  switch (kind_) {
    case kStopSpooler:
      StopOrStart(true);
      break;
    case kStartSpooler:
      StopOrStart(false);
      break;
    case kCancelJobs:
      CancelJobs();
      break;
    default:
      break;
  }
  End();
}

void SpoolerTask::CancelJobs() {
  const char *name = name_.c_str();
  Status(Format("Deleting jobs for printer %s ...", name));
  Log(Format("Printer %s:\r\n", name));
  Log("Open Printer\t\t\t");
  K72PrinterHandle *printer = kp::OpenPrinter(name_, 0);
  if (printer == nullptr) {
    Log("failed.\r\n");
    Status("Deleting printer jobs failed !");
    return;
  }
  Pause(&RemovalPauses::jobs_open_ms);
  Log("done.\r\nCounting jobs\t\t\t");
  std::vector<kp::JobInfo> jobs;
  bool listed = kp::EnumJobs(printer, 0, kMaxJobsCancelled, &jobs);
  size_t bytes = 0;
  for (const kp::JobInfo &job : jobs) bytes += kp::JobInfo1Bytes(job, false);
  // If the listing fails or the summed record sizes exceed kJobListBytes, no job is cancelled at
  // all.
  if (!listed || bytes > kJobListBytes) {
    Log("failed !\r\n");
    kp::ClosePrinter(printer);
    return;
  }
  Log(Format("done.\r\nDeleting %d jobs\t\t\t", static_cast<int>(jobs.size())));
  for (const kp::JobInfo &job : jobs) {
    // The first job that cannot be cancelled ends the loop: jobs cancelled before it stay
    // cancelled, and later jobs are left alone.
    if (!kp::SetJob(printer, job.id, kp::kJobControlCancel)) {
      Log(Format("failed !\r\nDeleting job %d failed\r\n", static_cast<int>(job.id)));
      kp::ClosePrinter(printer);
      return;
    }
  }
  Log("done\r\n");
  Status("Printer jobs deleted .");
  kp::ClosePrinter(printer);
}

void SpoolerTask::StopOrStart(bool stop) {
  if (!OpenServiceManager()) {
    Pause(&RemovalPauses::step_ms);
    return;
  }
  Log("Open Spooler Service\t\t");
  if (!OpenSpoolerService()) {
    Log("failed !\r\nNo Administrator Rights ?\r\n");
    Pause(&RemovalPauses::step_ms);
    return;
  }
  Log("done.\r\n");
  const std::string_view service = kp::kSpoolerService;
  // The last state read; a query that fails leaves it as it was.
  kp::ServiceState state = kp::QueryServiceState(service).value_or(kp::ServiceState::kStopped);
  // query updates state only when a read succeeds and reports whether it did, so each wait below
  // ends when the state leaves the pending value or when a read fails.
  auto query = [&]() -> bool {
    std::optional<kp::ServiceState> now = kp::QueryServiceState(service);
    if (now) state = *now;
    return now.has_value();
  };

  if (stop) {
    Status("Stopping Spooler......");
    Log("Stop Spooler\t\t\t");
    if (state != kp::ServiceState::kStopped) {
      kp::ServiceState after = state;
      // A refused stop counts as "Spooler stopped." only when the state reported back is already
      // stopped; otherwise the column gets "failed !". In both cases the task returns without
      // waiting.
      if (!kp::StopService(service, &after)) {
        if (after == kp::ServiceState::kStopped) {
          Status("Spooler stopped.");
        } else {
          Log("failed !\r\n");
        }
        Pause(&RemovalPauses::step_ms);
        return;
      }
      state = after;
    }
    Log("done.\r\nWaiting for stop\t\t\t");
    Pause(&RemovalPauses::step_ms);
    // Example: after a stop request, if two polls read kStopPending and the third reads kStopped,
    // the loop sleeps service_poll_ms twice and the log ends "done.".
    while (query() && state == kp::ServiceState::kStopPending)
      Pause(&RemovalPauses::service_poll_ms);
    Pause(&RemovalPauses::step_ms);
    if (state == kp::ServiceState::kStopped) {
      Log("done.\r\n");
      Status("Spooler stopped.");
    } else {
      Log("failed !\r\n");
      Status("Spooler stop failure.");
    }
  } else {
    Log("Start Spooler\t\t\t");
    Status("Starting Spooler......");
    if (state != kp::ServiceState::kRunning) {
      if (!kp::StartService(service)) {
        Log("failed !\r\n");
        Status("Spooler start failure.");
        Pause(&RemovalPauses::step_ms);
        return;
      }
    }
    Log("done.\r\nWaiting for startup\t\t\t");
    Pause(&RemovalPauses::step_ms);
    while (query() && state == kp::ServiceState::kStartPending)
      Pause(&RemovalPauses::service_poll_ms);
    Pause(&RemovalPauses::step_ms);
    if (state == kp::ServiceState::kRunning) {
      Log("done.\r\n");
      Status("Spooler started.");
    } else {
      Log("failed !\r\n");
      Status("Spooler start failure.");
    }
  }
  Pause(&RemovalPauses::step_ms);
}

}  // namespace k72::uninstaller
