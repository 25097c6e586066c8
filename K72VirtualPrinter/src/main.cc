// K72VirtualPrinter: a K-72 printer on a TCP port or a pseudo-terminal. See PROTOCOL.md.
//
//   K72VirtualPrinter --listen tcp:127.0.0.1:9100 --control tcp:127.0.0.1:9101 --flash p.flash
//   K72VirtualPrinter --pty /tmp/k72-printer --control stdin --journal p.journal
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "decoder.h"
#include "flash.h"
#include "journal.h"
#include "printer.h"
#include "render_control.h"
#include "renderer.h"
#include "server.h"
#include "ticket_folder.h"
#include "transport.h"

namespace {

// Reads the command line into server options, file paths, a firmware version code and a speed,
// then builds the printer's parts and runs the server until it stops. Every argument except
// --help, -h and --version takes the next argument as its value. A bad argument returns 2 with the
// usage text; a flash, journal, output folder or server that cannot start returns 1. The flash and
// journal are made before the printer that holds them, the renderer watches the printer, the
// decoder feeds it, and the server joins printer, decoder and journal with the render commands
// added to its control interface. After Run, the renderer turns what is left on the paper into a
// last ticket.
constexpr const char *kUsage =
    "usage: K72VirtualPrinter (--listen tcp:HOST:PORT | --pty PATH) [options]\n"
    "\n"
    "  --listen tcp:HOST:PORT     serve one host at a time on a TCP port (port 0: any free port)\n"
    "  --pty PATH                 create a pseudo-terminal and the symlink PATH to it\n"
    "  --control ENDPOINT         control interface: tcp:HOST:PORT, unix:PATH or stdin\n"
    "                             (may be given more than once)\n"
    "  --flash FILE               keep the 1 MiB flash image in FILE (and FILE.state)\n"
    "  --journal FILE             write the journal to FILE as well\n"
    "  --firmware-version CODE    version code of the firmware a new flash holds (default 3000)\n"
    "  --speed MM_PER_S           print at this paper speed (default 0: no waiting)\n"
    "  --command-timeout MS       drop a command left unfinished this long (default 2000, 0: "
    "never)\n"
    "  --output DIR               write every ticket as a PNG into DIR (made when missing)\n"
    "  --help                     this text\n"
    "\n"
    "On start it prints \"listen ADDRESS\" or \"pty PATH DEVICE\", a \"control ADDRESS\" line per\n"
    "control interface and \"ready\". It ends on the control command shutdown, SIGINT or "
    "SIGTERM.\n";

// Prints message and the usage text on stderr and returns 2, the exit code main gives for every
// command-line mistake.
int UsageError(const std::string &message) {
  std::fprintf(stderr, "K72VirtualPrinter: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

// True only when all of text is one number of type Number: "42" passes, while "", "42x" or a value
// out of the type's range fail.
template <typename Number>
bool ParseNumber(std::string_view text, Number &value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char **argv) {
  using namespace k72::vprinter;
  ServerOptions options;
  bool have_line = false;
  std::string flash_path;
  std::string journal_path;
  std::string output_path;
  unsigned version_code = 3000;
  double speed = 0;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::puts("K72VirtualPrinter " K72_SUITE_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The value is taken before the option is checked, so a last argument standing alone, known or
    // not, gets this message.
    if (i + 1 >= argc) return UsageError("unknown option or missing value: " + std::string(arg));
    const std::string_view value = argv[++i];
    std::string error;
    if (arg == "--listen" || arg == "--pty") {
      // have_line makes --listen and --pty exclusive and allows each only once.
      if (have_line) return UsageError("give one of --listen and --pty, once");
      // --pty's path is prefixed with "pty:" so ParseEndpoint yields a pty endpoint; --listen's
      // value is parsed as given and must then come out as TCP.
      const std::string text = arg == "--pty" ? "pty:" + std::string(value) : std::string(value);
      auto endpoint = ParseEndpoint(text, error);
      if (!endpoint) return UsageError(error);
      if (arg == "--listen" && endpoint->kind != Endpoint::Kind::kTcp)
        return UsageError("--listen takes tcp:HOST:PORT");
      options.line = *endpoint;
      have_line = true;
    } else if (arg == "--control") {
      auto endpoint = ParseEndpoint(value, error);
      // A pty is refused as a control endpoint; ParseEndpoint's own error is shown only when
      // parsing itself failed.
      if (!endpoint || endpoint->kind == Endpoint::Kind::kPty)
        return UsageError(endpoint ? "--control takes tcp:HOST:PORT, unix:PATH or stdin" : error);
      options.controls.push_back(*endpoint);
    } else if (arg == "--flash") {
      flash_path = value;
    } else if (arg == "--journal") {
      journal_path = value;
    } else if (arg == "--output") {
      if (value.empty()) return UsageError("--output takes a folder");
      output_path = value;
    } else if (arg == "--firmware-version") {
      // The range 1000 to 9999 keeps the code within the uint16_t it is cast to when the flash is
      // made.
      if (!ParseNumber(value, version_code) || version_code < 1000 || version_code > 9999)
        return UsageError("--firmware-version takes a version code from 1000 to 9999");
    } else if (arg == "--speed") {
      // Written as a negated range so NaN, which from_chars accepts as "nan", fails too: every
      // comparison with NaN is false.
      if (!ParseNumber(value, speed) || !(speed >= 0 && speed <= 1000))
        return UsageError("--speed takes mm/s from 0 to 1000");
    } else if (arg == "--command-timeout") {
      if (!ParseNumber(value, options.command_timeout_ms) || options.command_timeout_ms < 0)
        return UsageError("--command-timeout takes milliseconds, 0 or more");
    } else {
      return UsageError("unknown option: " + std::string(arg));
    }
  }
  if (!have_line) return UsageError("give --listen tcp:HOST:PORT or --pty PATH");

  std::string error;
  std::unique_ptr<Flash> flash;
  // Without --flash the flash lives only in memory; with it, Flash::Open gets the path and version
  // code and can fail.
  if (flash_path.empty()) {
    flash = std::make_unique<Flash>(static_cast<uint16_t>(version_code));
  } else {
    flash = Flash::Open(flash_path, static_cast<uint16_t>(version_code), error);
    if (!flash) {
      std::fprintf(stderr, "K72VirtualPrinter: %s\n", error.c_str());
      return 1;
    }
  }
  Journal journal;
  if (!journal_path.empty() && !journal.OpenFile(journal_path, error)) {
    std::fprintf(stderr, "K72VirtualPrinter: %s\n", error.c_str());
    return 1;
  }
  // The printer keeps references to flash and journal; both are declared before it, so they
  // outlive it.
  VirtualPrinter printer(*flash, journal);
  printer.SetSpeed(speed);
  Renderer renderer(printer, &journal);
  if (!output_path.empty()) {
    auto folder = TicketFolder::Open(output_path, error);
    if (!folder) {
      std::fprintf(stderr, "K72VirtualPrinter: %s\n", error.c_str());
      return 1;
    }
    renderer.SetFolder(std::move(folder));
  }
  // As an observer the renderer receives each command the printer passes on after carrying it out.
  printer.AddObserver(&renderer);
  Decoder decoder(printer);
  Server server(printer, decoder, journal);
  // The render commands join the control interface before Start, so they exist from the first
  // control connection.
  AddRenderCommands(server.control(), renderer, journal);
  if (!server.Start(options, error)) {
    std::fprintf(stderr, "K72VirtualPrinter: %s\n", error.c_str());
    return 1;
  }
  // Blocks until shutdown, SIGINT or SIGTERM; its result becomes the process exit code.
  const int exit_code = server.Run();
  // What is still on the paper is not lost: it becomes a last ("-uncut") ticket.
  renderer.Finish();
  return exit_code;
}
