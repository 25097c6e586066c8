// What a progress dialog shows, kept apart from how it is shown.
//
// A worker changes the state through the K72Tb2_Dio... functions on its own thread; every change
// is made under the state's lock and then handed to the front end's observer (still on the
// worker's thread), which draws it on the terminal or queues a redraw to the window thread.
//
//   K72Tb2DialogState state(observer);
//   state.Update([](k72::tb2::DialogSnapshot &s) { s.title = "UPLOADING"; });
//   k72::tb2::DialogSnapshot now = state.Snapshot();
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "K72TB2.h"

namespace k72::tb2 {

enum class PhaseState { kWaiting, kActive, kDone, kFailed };

// "waiting", "active", "done" or "failed".
const char *PhaseStateName(PhaseState state);

struct PhaseView {
  std::string text;
  PhaseState state = PhaseState::kWaiting;
  int progress = 0;  // per cent
};

struct DialogSnapshot {
  std::string title;
  std::array<PhaseView, K72TB2_PHASE_COUNT> phases;
  bool busy = false;  // the running phase shows a busy indicator
  std::string status;
  std::string error;  // the failure text in full, empty while none
  bool completed = false;
  bool failed = false;
  // The phase that runs now (the last one made active and not yet done), or -1.
  int RunningPhase() const;
};

// Told of every change, on the thread that made it, with the lock held: it must not call back.
using SnapshotObserver =
    std::function<void(const DialogSnapshot &before, const DialogSnapshot &after)>;

// The stop flag and the finish flag of a context, read and set safely between threads.
bool IsStopRequested(const DialogIoContext &context);
void RequestStop(DialogIoContext &context);
bool IsWorkerFinished(const DialogIoContext &context);

}  // namespace k72::tb2

struct K72Tb2DialogState {
  explicit K72Tb2DialogState(k72::tb2::SnapshotObserver observer)
      : observer_(std::move(observer)) {}

  // Applies change to the snapshot and tells the observer.
  void Update(const std::function<void(k72::tb2::DialogSnapshot &)> &change);
  k72::tb2::DialogSnapshot Snapshot() const;

  std::atomic<int32_t> return_value{0};
  // Completion and failure set stopRequested too (the terminal front end: nobody to press Close).
  bool stop_when_ended = false;

 private:
  mutable std::mutex mutex_;
  k72::tb2::DialogSnapshot snapshot_;
  k72::tb2::SnapshotObserver observer_;
};
