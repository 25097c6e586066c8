// The progress dialog's state and the thread-safe access to a context's two flags.
#include "dialog_state.h"

#include <atomic>

namespace k72::tb2 {

const char *PhaseStateName(PhaseState state) {
  switch (state) {
    case PhaseState::kWaiting:
      return "waiting";
    case PhaseState::kActive:
      return "active";
    case PhaseState::kDone:
      return "done";
    case PhaseState::kFailed:
      return "failed";
  }
  return "";
}

int DialogSnapshot::RunningPhase() const {
  for (int i = K72TB2_PHASE_COUNT - 1; i >= 0; --i)
    if (phases[i].state == PhaseState::kActive) return i;
  return -1;
}

// The flags are plain bytes in the C context; atomic_ref gives them proper ordering here.
bool IsStopRequested(const DialogIoContext &context) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t &>(context.stopRequested)).load() != 0;
}

void RequestStop(DialogIoContext &context) {
  std::atomic_ref<uint8_t>(const_cast<uint8_t &>(context.stopRequested)).store(1);
}

bool IsWorkerFinished(const DialogIoContext &context) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t &>(context.workerFinished)).load() != 0;
}

}  // namespace k72::tb2

void K72Tb2DialogState::Update(const std::function<void(k72::tb2::DialogSnapshot &)> &change) {
  std::lock_guard lock(mutex_);
  const k72::tb2::DialogSnapshot before = snapshot_;
  change(snapshot_);
  if (observer_) observer_(before, snapshot_);
}

k72::tb2::DialogSnapshot K72Tb2DialogState::Snapshot() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}
