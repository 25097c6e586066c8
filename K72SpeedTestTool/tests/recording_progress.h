// A speed test progress that records what a run reports, as the progress dialog would show it,
// and requests a stop when the test says (after so many tickets), or once the run completed or
// failed, like the terminal front end, so that a run never waits for a person.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "speed_test_run.h"

namespace k72::speedtest::testing {

class RecordingProgress : public SpeedTestProgress {
 public:
  void SetTitle(const std::string &text) override { Add("title " + text); }
  void SetPhaseText(int phase, const std::string &text) override {
    Add("text " + std::to_string(phase) + " " + text);
  }
  void SetPhaseActive(int phase) override { Add("active " + std::to_string(phase)); }
  void SetPhaseDone(int phase) override { Add("done " + std::to_string(phase)); }
  void SetPhaseProgress(int phase, int percent) override {
    Add("progress " + std::to_string(phase) + " " + std::to_string(percent));
  }
  void SetPhaseBusy(bool on) override { Add(on ? "busy on" : "busy off"); }
  void SetStatusText(const std::string &text) override { Add("status " + text); }
  void SetReturnValue(int32_t value) override {
    return_value = value;
    Add("return " + std::to_string(value));
  }
  void ThreadHasError(const std::string &text) override {
    Add("error " + text);
    stop = true;
  }
  void ThreadIsCompleted() override {
    Add("completed");
    stop = true;
  }
  bool StopRequested() override { return stop; }
  void WorkerFinished() override {
    Add("finished");
    finished = true;
  }

  // The recorded lines that start with prefix.
  std::vector<std::string> Lines(const std::string &prefix) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const std::string &line : lines_)
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  std::atomic<bool> stop = false;
  std::atomic<bool> finished = false;
  std::atomic<int32_t> return_value = 0;

 private:
  void Add(const std::string &line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace k72::speedtest::testing
