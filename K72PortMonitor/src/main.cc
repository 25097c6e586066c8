// K72PM: the port monitor of a K-72 machine. It serves every port of the machine's printers:
// the direct I/O pipe "K72PM-PORT-<port>", the port's spooler jobs and the printers' status
// records. It runs as the machine's "spooler" service (k72 monitor start) or in the foreground.
//
//   K72PM [--machine DIR] [--poll-ms N] [--service NAME] [--verbose]
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log.h"
#include "monitor.h"

namespace {

constexpr const char *kUsage =
    "usage: K72PM [--machine DIR] [--poll-ms N] [--service NAME] [--verbose]\n"
    "\n"
    "Serves every port of the machine's printers: the direct I/O pipe K72PM-PORT-<port>, the\n"
    "port's print jobs and the printers' status records. Ends on SIGTERM, SIGINT or SIGHUP.\n"
    "\n"
    "  --machine DIR     the machine folder (default: $K72_MACHINE, else "
    "~/.local/state/k72/machine)\n"
    "  --poll-ms N       ask idle printers for their status every N ms, 50 to 60000 (default 500)\n"
    "  --service NAME    report the states of the machine's service NAME (k72 monitor start\n"
    "                    passes --service spooler)\n"
    "  --verbose         log every request and every byte count\n";

int UsageError(const std::string &message) {
  std::fprintf(stderr, "K72PM: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  k72::monitor::MonitorOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::puts("K72PM " K72_SUITE_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--verbose") {
      k72::monitor::SetVerbose(true);
      continue;
    }
    if (i + 1 >= argc) return UsageError("unknown option or missing value: " + std::string(arg));
    const std::string_view value = argv[++i];
    if (arg == "--machine") {
      if (value.empty()) return UsageError("--machine takes a folder");
      ::setenv("K72_MACHINE", std::string(value).c_str(), 1);
    } else if (arg == "--poll-ms") {
      unsigned ms = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
      if (ec != std::errc() || end != value.data() + value.size() || ms < 50 || ms > 60000)
        return UsageError("--poll-ms takes milliseconds from 50 to 60000");
      options.port.poll_interval = std::chrono::milliseconds(ms);
    } else if (arg == "--service") {
      options.service = value;
    } else {
      return UsageError("unknown option: " + std::string(arg));
    }
  }
  return k72::monitor::Monitor(options).Run();
}
