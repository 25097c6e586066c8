// k72 speed-test PRINTER [--speed MM_S] [--length CM] [--ticket standard|typical|full]: the speed
// test tool's run without its window: the same worker under the terminal progress front end.
//
//   k72 speed-test "K-72 Receipt" --speed 240 --length 200 --ticket full
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "K72SDK.h"
#include "K72SDK_cxx.h"
#include "K72TB2.h"
#include "commands.h"
#include "speed_test_thread.h"
#include "speed_test_tickets.h"

namespace k72::cli {
namespace {

namespace st = k72::speedtest;

// Defaults: 160 mm/s over 500 cm with the standard ticket.
struct SpeedTestOptions {
  std::string printer;
  int32_t speed = 160;
  int32_t length = 500;
  std::string ticket = "standard";
};

// Maps a ticket name to the number passed in SpeedTestParameters. Its keys match the IsMember list
// on --ticket, so the at() call in RunSpeedTestCommand gets only names that are present.
const std::map<std::string, int32_t> kTicketTypes = {{"standard", 0}, {"typical", 1}, {"full", 2}};

void RunSpeedTestCommand(const SpeedTestOptions &options) {
  RequireMachine();
  // Only whole tickets are printed, so the length must divide evenly into tickets before the count
  // is worked out.
  if (options.length % st::kTicketCm != 0)
    throw UsageError("--length must be a multiple of 10 cm (each ticket is 10 cm long)");
  if (!k72::sdk::IsListedK72Printer(options.printer))
    throw CommandError(Quote(options.printer) +
                       " is not a K-72 printer of this machine ('k72 printers' lists them)");

  // Field order is speed, length, ticket type, the same order as the options.
  SpeedTestParameters parameters{options.speed, options.length, kTicketTypes.at(options.ticket)};
  const int32_t tickets = options.length / st::kTicketCm;
  // The seconds of paper are the length in cm times 10 (giving mm) over the speed in mm/s, e.g.
  // 200 cm at 240 mm/s gives 2000 / 240 = 8.3 s.
  std::fprintf(stderr, "speed test on %s: %d cm at %d mm/s, %d %s ticket%s (%.1f s of paper)\n",
               Quote(options.printer).c_str(), options.length, options.speed, tickets,
               options.ticket.c_str(), tickets == 1 ? "" : "s",
               options.length * 10.0 / options.speed);
  const auto start = std::chrono::steady_clock::now();
  // Runs the SpeedTestThread worker for this printer with the parameters, with no window. Only a
  // result of 1 counts as complete; the worker reports its own failure before returning.
  const int32_t result = K72Tb2_DioDoDialogIo(nullptr, 0, st::SpeedTestThread,
                                              options.printer.c_str(), &parameters, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result != 1)
    throw CommandError("the speed test on " + Quote(options.printer) +
                       " did not complete (the reason is shown above)");
  std::printf("printed %d tickets (%d cm) on %s in %.1f s\n", tickets, options.length,
              Quote(options.printer).c_str(), seconds);
}

}  // namespace

void AddSpeedTestCommand(CLI::App &app) {
  CLI::App *command = app.add_subcommand(
      "speed-test",
      "Print 10 cm test tickets at a chosen speed over a chosen length, as the speed test tool "
      "does (Ctrl-C cancels after the ticket being written)");
  auto options = std::make_shared<SpeedTestOptions>();
  command->add_option("PRINTER", options->printer, "A K-72 printer of the machine")->required();
  // The accepted range is whatever ClampSpeed makes of 0 and 100000, so it follows the worker's
  // own limits.
  command->add_option("--speed", options->speed, "Print speed in mm/s, 30 to 240 (default 160)")
      ->check(CLI::Range(st::ClampSpeed(0), st::ClampSpeed(100000)));
  command
      ->add_option("--length", options->length,
                   "Printout length in cm, a multiple of 10 up to 100000 (default 500)")
      ->check(CLI::Range(10, 100000));
  command->add_option("--ticket", options->ticket, "Ticket type (default standard)")
      ->check(CLI::IsMember({"standard", "typical", "full"}));
  command->callback([options] { RunSpeedTestCommand(*options); });
}

}  // namespace k72::cli
