// Small workers for the front-end tests: they follow the tools' four-phase pattern.
#pragma once

#include <atomic>
#include <csignal>

#include <unistd.h>

#include "K72TB2.h"

namespace k72::tb2::testing {

// What a worker is told to do; given as the context's parameters.
struct WorkerPlan {
  int fail_in_phase = -1;             // -1: no failure
  bool interrupt_in_phase_1 = false;  // sends itself Ctrl-C while phase 1 runs
  std::atomic<int> gate{0};           // phase 1 waits until this is set (0 = no wait)
  bool wait_for_gate = false;
  // The completed text stays until this is set before completion is reported, as the tools'
  // workers show it for a second (0 = no wait).
  std::atomic<int> completion_gate{0};
  bool wait_before_completion = false;
  std::atomic<int> stops_seen{0};
  std::atomic<int> last_phase_done{-1};
};

inline void WaitForStop(DialogIoContext *io) {
  while (!K72Tb2_DioIsStopRequested(io)) K72Tb2_DioSleep(5);
}

inline void PlanWorker(DialogIoContext *io) {
  auto *plan = static_cast<WorkerPlan *>(io->parameters);
  K72Tb2_DioSetDlgTitle(io, "K-72 TEST - WORKING ...");
  const char *names[] = {"Open", "Check", "Work", "Close"};
  for (int i = 0; i < 4; ++i) K72Tb2_DioSetDlgPhaseTxt(io, i, names[i]);
  K72Tb2_DioSetDlgReturnVal(io, 2);
  for (int phase = 0; phase < 4; ++phase) {
    K72Tb2_DioSetDlgPhaseActive(io, phase);
    K72Tb2_DioSetDlgStatusTxt(io, "\nWORKING\n");
    if (phase == 1 && plan->interrupt_in_phase_1) {
      ::kill(::getpid(), SIGINT);
      while (!K72Tb2_DioIsStopRequested(io)) K72Tb2_DioSleep(1);
    }
    if (phase == 1 && plan->wait_for_gate)
      while (plan->gate.load() == 0) K72Tb2_DioSleep(1);
    if (phase == plan->fail_in_phase) {
      K72Tb2_DioThreadHasError(io, "ERROR\nCOULD NOT DO IT");
      WaitForStop(io);
      plan->stops_seen++;
      K72Tb2_DioSetWorkerFinished(io);
      return;
    }
    if (phase == 2) {
      K72Tb2_DioSetDlgPhaseBusy(io, 1);
      for (int p = 0; p <= 100; p += 25) K72Tb2_DioSetDlgPhaseProgress(io, 2, p);
      K72Tb2_DioSetDlgPhaseBusy(io, 0);
    }
    K72Tb2_DioSetDlgPhaseTxt(io, phase, "Done it");
    K72Tb2_DioSetDlgPhaseDone(io, phase);
    plan->last_phase_done = phase;
    if (K72Tb2_DioIsStopRequested(io)) {
      K72Tb2_DioSetDlgStatusTxt(io, "\nCANCELLED");
      plan->stops_seen++;
      K72Tb2_DioSetWorkerFinished(io);
      return;
    }
  }
  K72Tb2_DioSetDlgStatusTxt(io, "\nCOMPLETED");
  if (plan->wait_before_completion)
    while (plan->completion_gate.load() == 0) K72Tb2_DioSleep(1);
  K72Tb2_DioThreadIsCompleted(io);
  K72Tb2_DioSetDlgReturnVal(io, 1);
  WaitForStop(io);
  plan->stops_seen++;
  K72Tb2_DioSetWorkerFinished(io);
}

}  // namespace k72::tb2::testing
