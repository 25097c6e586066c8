// The terminal front end: a worker runs to its end without anybody pressing a key, errors come
// out in full, Ctrl-C asks the worker to stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "K72TB2.h"
#include "terminal_progress.h"
#include "worker_fixtures.h"

namespace {

using k72::tb2::testing::PlanWorker;
using k72::tb2::testing::WorkerPlan;

// Runs the worker under the terminal front end with standard error caught in a file.
std::string RunCaught(WorkerPlan &plan, int32_t &result) {
  // mkstemp replaces the trailing XXXXXX in place and opens the new file, so path must be a
  // writable array rather than a string literal.
  char path[] = "/tmp/k72tb2-stderr-XXXXXX";
  const int file = mkstemp(path);
  // Flushing before the redirect keeps earlier buffered error text out of the capture; the flush
  // after the run pushes the front end's text into the file before the real descriptor returns.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  // A null owner selects the terminal front end.
  result = K72Tb2_DioDoDialogIo(nullptr, 0, PlanWorker, "K-72 Test", &plan, 0);
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

TEST(TerminalProgress, CompletionEndsTheRunWithPlainLines) {
  WorkerPlan plan;
  int32_t result = 0;
  const std::string out = RunCaught(plan, result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(plan.stops_seen, 1);
  // PlanWorker sets the status "\nWORKING\n" in every phase, yet the expected text holds WORKING
  // once; phase 3 adds the four progress lines from its 0..100 loop in steps of 25, of which 0 is
  // not printed.
  EXPECT_EQ(out,
            "K-72 TEST - WORKING ...\n"
            "[1/4] Open\n"
            "WORKING\n"
            "[1/4] Done it\n"
            "[1/4] Done it: done\n"
            "[2/4] Check\n"
            "[2/4] Done it\n"
            "[2/4] Done it: done\n"
            "[3/4] Work\n"
            "[3/4] 25%\n"
            "[3/4] 50%\n"
            "[3/4] 75%\n"
            "[3/4] 100%\n"
            "[3/4] Done it\n"
            "[3/4] Done it: done\n"
            "[4/4] Close\n"
            "[4/4] Done it\n"
            "[4/4] Done it: done\n"
            "COMPLETED\n");
}

TEST(TerminalProgress, FailureShowsTheErrorInFullAndEnds) {
  WorkerPlan plan;
  // Phase 0 fails, so the result is the 2 that PlanWorker set before its loop.
  plan.fail_in_phase = 0;
  int32_t result = 0;
  const std::string out = RunCaught(plan, result);
  EXPECT_EQ(result, 2);
  // Only this slice of the output is pinned; the captured text is printed when the check fails.
  EXPECT_NE(out.find("[1/4] Open: failed\nERROR\nCOULD NOT DO IT\n"), std::string::npos) << out;
}

TEST(TerminalProgress, CtrlCStopsAfterThePhase) {
  WorkerPlan plan;
  // The worker sends SIGINT to its own process in phase 1 and waits for the stop request, but
  // still finishes that phase, hence last_phase_done 1.
  plan.interrupt_in_phase_1 = true;
  int32_t result = 0;
  const std::string out = RunCaught(plan, result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(plan.last_phase_done, 1);
  EXPECT_NE(out.find("Ctrl-C again"), std::string::npos) << out;
  // The program's own Ctrl-C handling is back.
  struct sigaction now = {};
  // A null new action only reads the current SIGINT handler.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// What progress draws for the snapshots that draw shows it (live: as on a terminal).
std::string Drawn(bool live,
                  const std::function<void(k72::tb2::TerminalProgress &progress)> &draw) {
  char *buffer = nullptr;
  size_t size = 0;
  // buffer and size are valid only after fclose, and buffer must be released with free.
  std::FILE *out = open_memstream(&buffer, &size);
  {
    // The inner scope destroys progress before fclose, so anything it writes on destruction
    // reaches the stream.
    k72::tb2::TerminalProgress progress(out, live);
    draw(progress);
    progress.Finish();
  }
  std::fclose(out);
  const std::string text(buffer, size);
  free(buffer);
  return text;
}

TEST(TerminalProgress, LiveBarRedrawsInPlace) {
  // Each live line starts with carriage return and erase-to-end-of-line, so the bar is redrawn in
  // place; 50% fills 15 of the 30 cells.
  const std::string text = Drawn(true, [](k72::tb2::TerminalProgress &progress) {
    k72::tb2::DialogSnapshot before, after;
    // Only index 2 is named, yet the count is 3: the expected text counts up to the highest named
    // phase.
    after.phases[2].text = "Work";
    after.phases[2].state = k72::tb2::PhaseState::kActive;
    after.phases[2].progress = 50;
    progress.Show(before, after);
    before = after;
    after.phases[2].state = k72::tb2::PhaseState::kDone;
    after.phases[2].progress = 100;
    progress.Show(before, after);
  });
  EXPECT_EQ(text,
            "\r\033[K[3/3] [###############---------------]  50% Work"
            "\r\033[K[3/3] Work: done\n");
}

TEST(TerminalProgress, CountsOnlyThePhasesTheWorkerNamed) {
  const std::string text = Drawn(false, [](k72::tb2::TerminalProgress &progress) {
    k72::tb2::DialogSnapshot before, after;
    after.phases[0].text = "Open connection to printer";
    after.phases[0].state = k72::tb2::PhaseState::kActive;
    progress.Show(before, after);
    before = after;
    after.phases[0].state = k72::tb2::PhaseState::kDone;
    progress.Show(before, after);
  });
  EXPECT_EQ(text,
            "[1/1] Open connection to printer\n"
            "[1/1] Open connection to printer: done\n");
}

}  // namespace
