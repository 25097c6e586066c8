// Following a printed job until the printer confirms it, for callers without a window timer
// (the k72 command): the job and status panels are read every poll and handed to a callback
// whenever something changed.
//
//   FollowResult end = FollowJob("K-72 Receipt", job, {.timeout_ms = 60000},
//       [](const JobPanel &job, const StatusPanel &status) { print a line ... });
//   if (end == FollowResult::kConfirmed) ...
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "printer_panels.h"

namespace k72::cutterdemo {

struct FollowOptions {
  uint32_t timeout_ms = 60000;
  uint32_t poll_ms = 100;
  std::function<bool()> stop;  // asked every poll; true ends the wait (kStopped)
};

enum class FollowResult { kConfirmed, kTimedOut, kStopped };

using FollowChanged = std::function<void(const JobPanel &job, const StatusPanel &status)>;

// Calls changed once at the start and again whenever the job's bits or the printer's status
// panel change, until the job is confirmed, timeout_ms pass or stop says so.
FollowResult FollowJob(const std::string &printer, uint8_t job, const FollowOptions &options,
                       const FollowChanged &changed);

}  // namespace k72::cutterdemo
