// The speed test itself: opens a direct connection to the printer, checks it with a status
// request, sends the set-up block and then one 10 cm ticket after the other, each 200 ms before
// the printer needs it, so that the printer prints continuously at the chosen speed and the run
// lasts as long as the paper (PauseBeforeNextTicketMs), and closes the connection. It
// reports four phases, status texts and the progress through SpeedTestProgress and stops, after
// the ticket being written, once the progress says a stop was requested.
//
//   SpeedTestParameters parameters{.speed = 240, .length = 200, .ticket_type = 0};
//   MyProgress progress;                         // a SpeedTestProgress
//   k72::speedtest::RunSpeedTest("K-72 Receipt", &parameters, progress);
//   // returns after progress.WorkerFinished(); the last return value set is 1 on success
//
// SpeedTestThread (speed_test_thread.h) runs this under the progress dialog of K72TB2.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the window hands to the speed test; the run may write back the clamped speed.
struct SpeedTestParameters {
  int32_t speed;        // mm/s, clamped to 30 ... 240
  int32_t length;       // cm; a run prints length / 10 tickets
  int32_t ticket_type;  // 0 standard, 1 typical, 2 full
};

namespace k72::speedtest {

// The phases a run shows.
inline constexpr int kPhaseOpen = 0;
inline constexpr int kPhaseCheck = 1;
inline constexpr int kPhasePrint = 2;
inline constexpr int kPhaseClose = 3;

// Where a run reports (the progress dialog), and where it learns that it should stop.
class SpeedTestProgress {
 public:
  virtual ~SpeedTestProgress() = default;
  virtual void SetTitle(const std::string &text) = 0;
  virtual void SetPhaseText(int phase, const std::string &text) = 0;
  virtual void SetPhaseActive(int phase) = 0;
  virtual void SetPhaseDone(int phase) = 0;
  virtual void SetPhaseProgress(int phase, int percent) = 0;
  virtual void SetPhaseBusy(bool on) = 0;
  virtual void SetStatusText(const std::string &text) = 0;
  virtual void SetReturnValue(int32_t value) = 0;
  virtual void ThreadHasError(const std::string &text) = 0;
  virtual void ThreadIsCompleted() = 0;
  virtual bool StopRequested() = 0;
  // The run's last call.
  virtual void WorkerFinished() = 0;
};

// How long one ticket took on our side: building its bytes, and the write until the port
// monitor said the printer took them.
struct TicketTiming {
  int32_t printed_cm = 0;
  uint64_t build_ns = 0;
  uint64_t write_ns = 0;
};

struct RunOptions {
  // Called after each ticket was written (benchmarks).
  std::function<void(const TicketTiming &)> on_ticket;
};

// Runs the whole test for printer; parameters may be null (the run then reports
// "ERROR\nINVALID PARAMETERS IN THREAD").
void RunSpeedTest(const char *printer, SpeedTestParameters *parameters, SpeedTestProgress &progress,
                  const RunOptions &options = {});

}  // namespace k72::speedtest
