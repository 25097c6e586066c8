// Deleting files at the next restart of the machine. Files in use cannot be deleted (files.h);
// the uninstaller moves them aside and schedules them here. The list is the file
// kRestartDeleteList in the machine root, one path of this system a line; `k72 machine restart`
// carries it out.
//
//   namespace kp = k72::platform;
//   if (!kp::DeleteFile(path)) kp::ScheduleDeleteAtRestart(path);
//   ...
//   kp::RestartOutcome done = kp::CarryOutRestartDeletes();  // at the restart
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace k72::platform {

inline constexpr std::string_view kRestartDeleteList = "pending-restart-deletes";

// Adds the full path of path (FullPathName(), folders.h) to the list, once; the file need not
// exist. False with kErrorInvalidName (empty, or a path with a line break) or
// kErrorPathNotFound (no machine folder), kErrorCantWrite.
bool ScheduleDeleteAtRestart(std::string_view path);

// The paths on the list, in the order they were scheduled.
std::vector<std::string> PendingRestartDeletes();

struct RestartOutcome {
  std::vector<std::string> deleted;  // removed now
  std::vector<std::string> missing;  // already gone
  struct Failure {
    std::string path;
    uint32_t error;  // the platform error code
  };
  std::vector<Failure> kept;  // still in use or not removable: stay on the list
  bool list_written = true;   // false when the shortened list could not be stored
};

// Deletes every listed file (or empty folder) as a restart would. Entries that cannot be
// deleted yet stay on the list for the next restart; the others leave it.
RestartOutcome CarryOutRestartDeletes();

}  // namespace k72::platform
