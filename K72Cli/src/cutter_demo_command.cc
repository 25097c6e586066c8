// k72 cutter-demo PRINTER [--cut N] [--count N --interval S]: the cutter demo's sample tickets
// from a terminal, each followed until the printer confirms it, with a line for every step.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "commands.h"
#include "cutter_ticket.h"
#include "job_follower.h"
#include "printer_panels.h"

namespace k72::cli {
namespace {

namespace cd = k72::cutterdemo;

// Set to 1 by the SIGINT handler that InterruptGuard installs. WaitForEmptyQueue, the follow's
// stop test and the wait between tickets poll it, so Ctrl+C ends the command with a CommandError
// instead of killing the process.
volatile std::sig_atomic_t g_interrupted = 0;

// The parsed command line; CLI11 writes into it through the shared pointer made in
// AddCutterDemoCommand before the callback runs.
struct Options {
  std::string printer;
  uint32_t cut = 0;
  // Any value above 0 makes the run automatic: count numbered tickets, starting at first.
  int count = 0;  // 0: one single ticket
  int first = 1;
  double interval_s = 2.0;
  // timeout_s bounds both the wait for an empty queue and the wait for each confirmation.
  double timeout_s = 60.0;
};

// Restores the previous Ctrl+C handling when the command ends.
class InterruptGuard {
 public:
  // Clears the flag first so a Ctrl+C from an earlier run does not stop this one; the captureless
  // lambda converts to the plain function pointer std::signal takes.
  InterruptGuard() {
    g_interrupted = 0;
    previous_ = std::signal(SIGINT, [](int) { g_interrupted = 1; });
  }
  // Runs on a normal return and when a CommandError unwinds out of CutterDemo, so the earlier
  // handler is put back either way.
  ~InterruptGuard() { std::signal(SIGINT, previous_); }

 private:
  void (*previous_)(int) = SIG_DFL;
};

// The part before ';' is the printer's condition, and the part after it carries the head
// temperatures and the raw status; OneTicket compares only the first part.
std::string PrinterInWords(const cd::StatusPanel &status) {
  if (!status.present)
    return "not answering (no status in the last 10 s: is the port monitor running and the "
           "printer on?)";
  static constexpr const char *kFlags[7] = {"fatal error (repower the printer)",
                                            "presenting a ticket",
                                            "temperature alert",
                                            "last printout incomplete",
                                            "paper jam",
                                            "paper low",
                                            "out of paper"};
  std::string words;
  // Walks from bit 6 down so the gravest condition comes first: flags 5 and 6 set give "out of
  // paper, paper low".
  for (int bit = 6; bit >= 0; --bit)
    if (status.flags[bit]) words += (words.empty() ? "" : ", ") + std::string(kFlags[bit]);
  if (words.empty()) words = "ready";
  return words + "; head " + status.celsius + " °C / " + status.fahrenheit + " °F, status " +
         status.hex;
}

// Reports the furthest stage that is set, tested from confirmed back to spooling, so bits with
// both PRINTED and CONFIRMED read as confirmed.
const char *JobStep(uint32_t bits) {
  if (bits & K72_JOB_CONFIRMED) return "confirmed by the printer";
  if (bits & K72_JOB_PRINTED) return "printed, waiting for the printer's confirmation";
  if (bits & K72_JOB_PRINTING) return "printing";
  if (bits & K72_JOB_SPOOLED) return "spooled, waiting for the port monitor";
  if (bits & K72_JOB_SPOOLING) return "spooling";
  return "waiting to be spooled";
}

uint32_t Milliseconds(double seconds) {
  const double ms = seconds * 1000.0;
  // Saturates at the uint32_t maximum instead of overflowing the cast: 2.5 s gives 2500, and the
  // --timeout maximum of 86400 s gives 86400000.
  return ms >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ms);
}

// Waits for the printer's queue to empty; false when it did not within timeout_ms (or Ctrl+C).
bool WaitForEmptyQueue(const std::string &printer, uint32_t timeout_ms) {
  const uint32_t start = platform::TickCount();
  bool told = false;
  while (!K72Sdk_PmIsSpoolerEmpty(printer.c_str())) {
    // The unsigned difference stays correct when the tick count wraps past its maximum between
    // start and now.
    if (g_interrupted || platform::TickCount() - start >= timeout_ms) return false;
    // The waiting line is printed once per wait, not on every 100 ms poll.
    if (!told) {
      std::printf("  waiting for the queue of %s to empty (%d job(s))\n", Quote(printer).c_str(),
                  K72Sdk_PmGetSpoolerJobCount(printer.c_str()));
      std::fflush(stdout);
      told = true;
    }
    platform::SleepMs(100);
  }
  return true;
}

// Prints one ticket and follows it; true when the printer confirmed it. shown_printer: the
// printer state last printed.
bool OneTicket(const Options &options, const cd::TicketContent &content, const std::string &label,
               std::string &shown_printer) {
  const uint32_t timeout_ms = Milliseconds(options.timeout_s);
  // Loops again only when PrintTicket finds the queue busy after the wait; every other path
  // returns or throws.
  for (;;) {
    if (!WaitForEmptyQueue(options.printer, timeout_ms)) {
      // WaitForEmptyQueue returns false for both Ctrl+C and the timeout, so the flag tells them
      // apart.
      if (g_interrupted) throw CommandError("stopped by Ctrl+C");
      throw CommandError("the queue of " + Quote(options.printer) + " did not empty within " +
                         std::to_string(timeout_ms / 1000) +
                         " s; printer: " + PrinterInWords(cd::ReadStatusPanel(options.printer)) +
                         " (k72 jobs " + Quote(options.printer) + " shows the queue)");
    }
    const cd::TicketResult result = cd::PrintTicket(options.printer, content);
    if (result.outcome == cd::TicketOutcome::kSpoolerNotEmpty) continue;  // someone was quicker
    if (result.outcome != cd::TicketOutcome::kPrinted)
      throw CommandError(label + ": " + cd::TicketErrorText(result.outcome));

    char job[8];
    // At least two digits: job 7 shows as 07, job 123 as 123.
    std::snprintf(job, sizeof job, "%02u", result.job);
    std::printf("%s: spooled as job %s\n", label.c_str(), job);
    std::fflush(stdout);
    const uint32_t start = platform::TickCount();
    cd::FollowOptions follow;
    follow.timeout_ms = timeout_ms;
    follow.stop = [] { return g_interrupted != 0; };
    // Starts at a value the bits are not expected to hold, so the first panel's stage is printed.
    uint32_t shown_bits = 0xFFFFFFFFu;
    const cd::FollowResult end =
        cd::FollowJob(options.printer, result.job, follow,
                      [&](const cd::JobPanel &panel, const cd::StatusPanel &status) {
                        if (panel.bits != shown_bits) {
                          std::printf("  job %s: %s (%.1f s)\n", job, JobStep(panel.bits),
                                      (platform::TickCount() - start) / 1000.0);
                          shown_bits = panel.bits;
                        }
                        const std::string words = PrinterInWords(status);
                        // The line appears when the printer's condition changes, not on each new
                        // temperature reading.
                        if (words.substr(0, words.find(';')) !=
                            shown_printer.substr(0, shown_printer.find(';'))) {
                          std::printf("  printer: %s\n", words.c_str());
                          shown_printer = words;
                        }
                        std::fflush(stdout);
                      });
    if (end == cd::FollowResult::kConfirmed) return true;
    if (end == cd::FollowResult::kStopped) throw CommandError("stopped by Ctrl+C");
    // A timeout is not thrown: the ticket counts as unconfirmed, and the run goes on to the next
    // ticket.
    std::printf("  job %s: not confirmed within %u s (%s); printer: %s\n", job, timeout_ms / 1000,
                JobStep(K72Sdk_PmGetJobStatus(options.printer.c_str(), result.job)),
                PrinterInWords(cd::ReadStatusPanel(options.printer)).c_str());
    std::fflush(stdout);
    return false;
  }
}

void CutterDemo(const Options &options) {
  RequireMachine();
  // A negative job count means the name is not a K-72 printer of this machine; the check runs
  // before the Ctrl+C handler is installed.
  if (K72Sdk_PmGetSpoolerJobCount(options.printer.c_str()) < 0)
    throw CommandError(Quote(options.printer) +
                       " is not a K-72 printer of this machine (k72 printers lists them)");
  InterruptGuard interrupt;
  const bool automatic = options.count > 0;
  // At least 1 ms, so an --interval of 0 still gives a nonzero interval.
  const uint32_t interval_ms = std::max(1u, Milliseconds(options.interval_s));
  if (automatic) {
    std::printf("cutter demo on %s: %d ticket(s) numbered from %d, one every %.3g s, %s\n",
                Quote(options.printer).c_str(), options.count, options.first, interval_ms / 1000.0,
                cd::CutOptionName(options.cut));
  } else {
    std::printf("cutter demo on %s: one ticket, %s\n", Quote(options.printer).c_str(),
                cd::CutOptionName(options.cut));
  }
  // The printer's state is shown again only when it changes.
  std::string shown_printer = PrinterInWords(cd::ReadStatusPanel(options.printer));
  std::printf("printer: %s\n", shown_printer.c_str());

  const int tickets = automatic ? options.count : 1;
  int confirmed = 0;
  for (int i = 0; i < tickets; ++i) {
    const uint32_t started = platform::TickCount();
    cd::TicketContent content;
    content.automatic = automatic;
    content.ticket_number = options.first + i;
    // Clamped to INT32_MAX because the field is a signed 32-bit value and interval_ms is unsigned.
    content.interval_ms = static_cast<int32_t>(std::min<uint32_t>(interval_ms, INT32_MAX));
    content.cut_option = options.cut;
    content.printed_at = cd::LocalTimeNow();
    const std::string label = automatic ? "ticket " + std::to_string(options.first + i) + " (" +
                                              std::to_string(i + 1) + " of " +
                                              std::to_string(tickets) + ")"
                                        : std::string("ticket");
    // shown_printer is carried across tickets, so an unchanged printer state is not repeated for
    // each ticket.
    if (OneTicket(options, content, label, shown_printer)) ++confirmed;
    // The next ticket starts one interval after this one started.
    while (i + 1 < tickets && !g_interrupted && platform::TickCount() - started < interval_ms)
      platform::SleepMs(std::min<uint32_t>(100, interval_ms - (platform::TickCount() - started)));
    // Catches a Ctrl+C that cut the interval wait short, which OneTicket would not see until its
    // next poll.
    if (g_interrupted) throw CommandError("stopped by Ctrl+C");
  }
  std::printf("%d of %d ticket(s) confirmed by the printer\n", confirmed, tickets);
  // Any unconfirmed ticket makes the whole command fail with status 1, after the summary line.
  if (confirmed < tickets)
    throw CommandError(std::to_string(tickets - confirmed) +
                       " ticket(s) not confirmed: the printer did not finish them");
}

}  // namespace

void AddCutterDemoCommand(CLI::App &app) {
  // Shared with the callback so that the parsed values outlive this function.
  auto options = std::make_shared<Options>();
  CLI::App *demo = app.add_subcommand(
      "cutter-demo",
      "Print the cutter demo's sample ticket (once, or --count times at an --interval) and "
      "follow each job until the printer confirms it");
  demo->add_option("PRINTER", options->printer, "A K-72 printer of the machine")->required();
  // CLI::Range rejects other cut numbers at parse time, before the callback runs.
  demo->add_option("--cut", options->cut,
                   "0 no cut (default), 1 full cut, 2 full cut and present, 3 partial cut, "
                   "4 partial cut and present")
      ->check(CLI::Range(0u, 4u));
  CLI::Option *count =
      demo->add_option("--count", options->count, "Print N numbered tickets instead of one")
          ->check(CLI::Range(1, 1000000));
  demo->add_option("--interval", options->interval_s,
                   "Seconds from one numbered ticket to the next (default 2)")
      ->check(CLI::Range(0.0, 86400.0))
      ->needs(count);
  demo->add_option("--first", options->first, "The number of the first ticket (default 1)")
      ->check(CLI::Range(0, 2000000000))
      ->needs(count);
  demo->add_option("--timeout", options->timeout_s,
                   "Seconds to wait for the queue and for each confirmation (default 60)")
      ->check(CLI::Range(1.0, 86400.0));
  demo->callback([options] { CutterDemo(*options); });
}

}  // namespace k72::cli
