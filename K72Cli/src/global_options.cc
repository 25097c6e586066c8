// What every k72 run shares: --version, the help's footer and how a usage fault is reported.
//
//   $ k72 --version          k72 1.1.8
//   $ k72 prnter list        k72: unknown command 'prnter' (see 'k72 --help')   (exit 2)
#include <cstdio>
#include <string>
#include <string_view>

#include "commands.h"

#ifndef K72_SUITE_VERSION
#define K72_SUITE_VERSION "unknown"
#endif

namespace k72::cli {
namespace {

constexpr const char *kFooter =
    "The machine is the folder $K72_MACHINE (default ~/.local/state/k72/machine); a printer's\n"
    "port is the spooler's name for its line, its device where the port monitor reaches it\n"
    "(tcp:HOST:PORT, serial:PATH?baud=N, pty:PATH). Listing and status commands take --json.\n"
    "\n"
    "Exit status: 0 success; 1 the command failed; 2 usage error (unknown command, bad option or\n"
    "value); 3 the printer reports a fault or the job failed (k72 status, k72 job); 4 no recent\n"
    "status (the port monitor is stopped or the printer does not answer).";

CLI::App *FindSubcommand(CLI::App &parent, std::string_view name) {
  for (CLI::App *sub : parent.get_subcommands([](CLI::App *) { return true; }))
    if (sub->check_name(std::string(name))) return sub;
  return nullptr;
}

bool HasPositionals(CLI::App &app) {
  for (const CLI::Option *option : app.get_options())
    if (option->get_positional()) return true;
  return false;
}

}  // namespace

void SetUpGlobalOptions(CLI::App &app) {
  app.set_version_flag("--version", "k72 " K72_SUITE_VERSION, "Print the suite's version");
  app.footer(kFooter);
}

int ReportParseError(CLI::App &app, const CLI::ParseError &error, int argc, char **argv) {
  if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
  // Walk the words as far as they name commands; a word where a command is due and none has
  // that name is the fault to report.
  CLI::App *current = &app;
  std::string path = "k72";
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.empty() || word[0] == '-') continue;
    if (CLI::App *sub = FindSubcommand(*current, word)) {
      current = sub;
      path += " " + std::string(word);
      continue;
    }
    if (!current->get_subcommands([](CLI::App *) { return true; }).empty() &&
        !HasPositionals(*current)) {
      std::fprintf(stderr, "k72: unknown command '%s' (see '%s --help')\n",
                   Printable(std::string(word)).c_str(), path.c_str());
      return kExitUsage;
    }
    break;
  }
  std::fprintf(stderr, "k72: %s (see '%s --help')\n", Printable(error.what()).c_str(),
               path.c_str());
  return kExitUsage;
}

}  // namespace k72::cli
