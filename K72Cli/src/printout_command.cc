// k72 printout PRINTER firmware | info | feed AMOUNT | charset [--secondary] |
//                      wide SET [--index] [--scale N]
// The SDK's ready-made self-test printouts, each spooled as one job on a K-72 printer.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "K72Platform/K72Platform.h"
#include "K72SDK.h"
#include "K72SDK_cxx.h"
#include "commands.h"

namespace k72::cli {
namespace {

// Indexed by set number minus one; the wide callback checks that set lies in 1 to 4 before
// indexing, so set 3 reads "standard 20x20".
constexpr const char *kWideSetNames[] = {"standard 24x24", "GB2312 24x24", "standard 20x20",
                                         "KS5601 20x20"};

// Runs one printout and reports it in one line; a refusal becomes a CommandError that says why.
void RunPrintout(const std::string &printer, const std::string &what,
                 const std::function<int(const char *)> &printout) {
  RequireMachine();
  // The last error is cleared first, so a refusal that sets no code leaves 0 and the message omits
  // the ": ..." detail instead of carrying a code from an earlier call.
  K72Pf_SetLastError(0);
  // Only a result of 1 counts as spooled; any other result falls through to the error path.
  if (printout(printer.c_str()) == 1) {
    std::printf("spooled the %s printout on %s\n", what.c_str(), printer.c_str());
    return;
  }
  // The code is taken before the listing check runs, so the code reported is the one the printout
  // left.
  const uint32_t error = K72Pf_GetLastError();
  // A name that is not a listed K-72 printer gets its own message pointing to 'k72 printers',
  // ahead of the spooler's code.
  if (!k72::sdk::IsListedK72Printer(printer))
    throw CommandError("'" + printer +
                       "' is not a K-72 printer of this machine (list them with: k72 printers)");
  throw CommandError("the spooler did not take the " + what + " printout for '" + printer + "'" +
                     (error != 0 ? ": " + DescribeError(error) : std::string()));
}

// Accepts only a base-10 whole number that fills the whole text. "-12" gives -12; "12mm" and ""
// are refused; "0" is refused as nothing to feed; "3000000000" passes strtoll but fails the int32
// range check.
int32_t ParseAmount(const std::string &text) {
  const std::string hint =
      ": give a whole number of feed units, positive to feed forward, negative to feed backward";
  // strtoll sets ERANGE on overflow but never clears errno, so a value left over from an earlier
  // call would otherwise reject a good amount.
  errno = 0;
  char *end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0' || errno == ERANGE)
    throw CommandError("bad amount '" + text + "'" + hint);
  if (value == 0) throw CommandError("bad amount 0 (nothing to feed)" + hint);
  // strtoll reads into long long, so values past the int32 range but within long long reach this
  // point and are refused before the narrowing cast.
  if (value < INT32_MIN || value > INT32_MAX)
    throw CommandError("bad amount '" + text + "': it must lie between " +
                       std::to_string(INT32_MIN) + " and " + std::to_string(INT32_MAX));
  return static_cast<int32_t>(value);
}

// One set of option values shared by every printout subcommand; each callback reads only the
// fields its own subcommand fills, plus printer.
struct Options {
  std::string printer;
  std::string amount;
  bool secondary = false;
  int set = 0;
  bool index = false;
  int scale = 1;
};

}  // namespace

void AddPrintoutCommands(CLI::App &app) {
  // Held by shared_ptr because the callbacks run after this function returns, and CLI11 writes the
  // parsed values into these fields through the references passed to add_option.
  auto options = std::make_shared<Options>();
  CLI::App *printout = app.add_subcommand(
      "printout", "Print one of the ready-made self-test pages on a K-72 printer");
  printout->add_option("PRINTER", options->printer, "A K-72 printer of the machine")->required();
  // Exactly one of firmware, info, feed, charset or wide must follow the printer.
  printout->require_subcommand(1);

  printout->add_subcommand("firmware", "The firmware version page")->callback([options] {
    RunPrintout(options->printer, "firmware version", K72Sdk_PsPrintoutFirmwareVersion);
  });
  printout->add_subcommand("info", "The printer information page")->callback([options] {
    RunPrintout(options->printer, "printer information", K72Sdk_PsPrintoutPrinterInfo);
  });

  CLI::App *feed = printout->add_subcommand("feed", "Feed the paper forward or backward");
  // The amount is kept as text and parsed in the callback, so ParseAmount's messages apply; a
  // negative amount needs -- before it so that CLI11 does not read it as an option.
  feed->add_option("AMOUNT", options->amount,
                   "Feed units: positive forward, negative backward (put -- before a negative "
                   "amount)")
      ->required();
  feed->callback([options] {
    const int32_t amount = ParseAmount(options->amount);
    RunPrintout(options->printer,
                "paper feed (" + std::to_string(amount) + (amount > 0 ? " forward)" : " backward)"),
                [amount](const char *name) { return K72Sdk_PsPrintoutPaperfeed(name, amount); });
  });

  CLI::App *charset = printout->add_subcommand(
      "charset", "Every code of the 8-bit character set in the eight font sizes");
  charset->add_flag("--secondary", options->secondary,
                    "The secondary (registered) character set instead of the primary one");
  charset->callback([options] {
    const bool secondary = options->secondary;
    RunPrintout(options->printer, secondary ? "secondary character set" : "primary character set",
                [secondary](const char *name) {
                  // The SDK call takes the secondary choice as 1 or 0.
                  return K72Sdk_PsPrintoutCharset(name, secondary ? 1 : 0);
                });
  });

  CLI::App *wide = printout->add_subcommand("wide", "The characters of a wide character set");
  wide->add_option("SET", options->set,
                   "1 standard 24x24, 2 GB2312 24x24, 3 standard 20x20, 4 KS5601 20x20")
      ->required();
  CLI::Option *index =
      wide->add_flag("--index", options->index, "One code per line with its number, in four sizes");
  // --scale applies only to the table, so it cannot be combined with --index.
  wide->add_option("--scale", options->scale, "Enlarge the table's characters 1 to 4 times")
      ->excludes(index);
  wide->callback([options] {
    const int set = options->set, scale = options->scale;
    const bool index = options->index;
    // The option accepts any int, so the set range is checked here before kWideSetNames is
    // indexed.
    if (set < 1 || set > 4)
      throw CommandError("bad set number " + std::to_string(set) +
                         ": the wide character sets are 1 (standard 24x24), 2 (GB2312 24x24), "
                         "3 (standard 20x20) and 4 (KS5601 20x20)");
    if (scale < 1 || scale > 4)
      throw CommandError("bad scale " + std::to_string(scale) + ": the table prints 1 to 4 times");
    const std::string what = std::string("wide character set ") + std::to_string(set) + " (" +
                             kWideSetNames[set - 1] + ", " +
                             (index ? "index" : "table at scale " + std::to_string(scale)) + ")";
    // The copied locals are captured by value, so the lambda does not depend on the shared
    // options.
    RunPrintout(options->printer, what, [=](const char *name) {
      return K72Sdk_PsPrintoutWideCharset(name, set, index ? 1 : 0, scale);
    });
  });
}

}  // namespace k72::cli
