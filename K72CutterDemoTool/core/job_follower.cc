/*
 * Polls one job until the printer confirms it and reports only the rounds where something changed.
 * Each round reads the job and status panels. It calls changed when either panel differs from the
 * last reported pair, and always on the first round. It then checks confirmation, stop and the
 * timeout in that order, and sleeps poll_ms before the next round.
 */
#include "job_follower.h"

#include <optional>

#include "K72Platform/tick.h"

namespace k72::cutterdemo {
namespace {

bool Same(const JobPanel &a, const JobPanel &b) {
  return a.bits == b.bits;
}

// The temperature moves all the time; only the rest of the status counts as a change.
bool Same(const StatusPanel &a, const StatusPanel &b) {
  return a.present == b.present && a.flags == b.flags;
}

}  // namespace

FollowResult FollowJob(const std::string &printer, uint8_t job, const FollowOptions &options,
                       const FollowChanged &changed) {
  const uint32_t start = platform::TickCount();
  std::optional<JobPanel> last_job;
  std::optional<StatusPanel> last_status;
  for (;;) {
    const JobPanel job_panel = ReadJobPanel(printer, job);
    const StatusPanel status_panel = ReadStatusPanel(printer);
    if (!last_job || !last_status || !Same(job_panel, *last_job) ||
        !Same(status_panel, *last_status)) {
      if (changed) changed(job_panel, status_panel);
      last_job = job_panel;
      last_status = status_panel;
    }
    if (job_panel.confirmed) return FollowResult::kConfirmed;
    if (options.stop && options.stop()) return FollowResult::kStopped;
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps around.
    if (platform::TickCount() - start >= options.timeout_ms) return FollowResult::kTimedOut;
    platform::SleepMs(options.poll_ms);
  }
}

}  // namespace k72::cutterdemo
