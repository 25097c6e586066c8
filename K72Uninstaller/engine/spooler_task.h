// The spooler steps of a removal: cancelling every job of a printer, and stopping and starting
// the machine's spooler service around the removal of the driver's files.
//
//   queue.Enqueue(std::make_unique<SpoolerTask>(SpoolerTask::kCancelJobs, "K-72 Receipt"));
//   queue.Enqueue(std::make_unique<SpoolerTask>(SpoolerTask::kStopSpooler));
//
// Stopping a spooler that is stopped already sends no stop request and reports "Spooler
// stopped."; starting one that runs already calls no start and reports "Spooler started.". The
// waits for a pending spooler have no limit: they end when the service leaves the pending state
// or its state can no longer be read.
#pragma once

#include <string>

#include "engine/uninstall_task.h"

namespace k72::uninstaller {

// At most this many jobs of a printer are cancelled, and their records must fit into this many
// bytes (the job list of the original 32-bit layout); otherwise no job is cancelled.
inline constexpr uint32_t kMaxJobsCancelled = 100;
inline constexpr size_t kJobListBytes = 6400;

class SpoolerTask : public UninstallTask {
 public:
  static constexpr int32_t kStopSpooler = 0;
  static constexpr int32_t kStartSpooler = 1;
  static constexpr int32_t kCancelJobs = 2;

  explicit SpoolerTask(int32_t kind, std::string name = {}) : name_(std::move(name)), kind_(kind) {}

  void Execute() override;

  const std::string &name() const { return name_; }
  int32_t kind() const { return kind_; }

 private:
  void CancelJobs();
  void StopOrStart(bool stop);

  std::string name_;
  int32_t kind_;
};

}  // namespace k72::uninstaller
