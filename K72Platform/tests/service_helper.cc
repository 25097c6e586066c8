// A stand-in service program for the service tests.
//
//   service_helper MODE NAME [ARGS...]
//
// MODE plain: runs until SIGTERM. reports: reports running after 150 ms and stop pending on
// SIGTERM, then lingers 200 ms. stubborn: ignores SIGTERM. Prints "started" and its arguments once
// its signal handling is set.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "K72Platform/service.h"
#include "K72Platform/tick.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnTerm(int) {
  g_stop = 1;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  const char *mode = argv[1];
  const char *name = argv[2];
  namespace kp = k72::platform;
  if (std::strcmp(mode, "stubborn") == 0) {
    ::signal(SIGTERM, SIG_IGN);
  } else {
    struct sigaction action {};
    action.sa_handler = OnTerm;
    ::sigaction(SIGTERM, &action, nullptr);
  }
  // Announced once the signal handling is in place, so tests know a stop is handled from now on.
  std::printf("started");
  for (int i = 1; i < argc; ++i) std::printf(" [%s]", argv[i]);
  std::printf("\n");
  std::fflush(stdout);
  const bool reports = std::strcmp(mode, "reports") == 0;
  if (reports) {
    kp::SleepMs(150);
    kp::ReportServiceState(name, kp::ServiceState::kRunning);
  }
  while (!g_stop) ::usleep(5000);
  if (reports) {
    kp::ReportServiceState(name, kp::ServiceState::kStopPending);
    kp::SleepMs(200);
  }
  return 0;
}
