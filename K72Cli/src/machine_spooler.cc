/*
 * Validates and stores the spooler a machine prints through, then reports the choice on standard
 * output. Any kind other than "cups" becomes the local spooler, and a server is refused unless the
 * kind is CUPS. The platform's writer checks the server text, and its invalid-parameter code is
 * turned into a message that names the server. For CUPS, a printer enumeration tests whether the
 * scheduler answers. A failure there is only printed as a note, because the choice is already
 * stored by then.
 */
#include "machine_spooler.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler_cups.h"
#include "commands.h"

namespace k72::cli {

namespace kp = k72::platform;

void ChooseSpooler(const std::filesystem::path &root, const std::string &kind,
                   const std::string &server) {
  kp::SpoolerChoice choice;
  choice.kind = kind == "cups" ? kp::SpoolerKind::kCups : kp::SpoolerKind::kLocal;
  if (choice.kind != kp::SpoolerKind::kCups && !server.empty())
    throw CommandError("--server names a CUPS scheduler: use it with --spooler cups");
  choice.server = server;
  if (const uint32_t code = kp::WriteSpoolerChoice(root, choice)) {
    if (code == kp::kErrorInvalidParameter)
      throw CommandError("--server " + Quote(server) + " is not a socket path or HOST[:PORT]");
    throw CommandError("cannot store the spooler choice: " + DescribeError(code));
  }
  if (choice.kind == kp::SpoolerKind::kLocal) {
    std::printf("the machine prints through its own spooler and the K-72 port monitor\n");
    return;
  }
  const std::string shown = server.empty() ? "the default CUPS scheduler" : Quote(server);
  std::printf("the machine prints through %s: its printers are CUPS queues of the K-72 driver\n",
              shown.c_str());
  std::vector<kp::PrinterInfo2> printers;
  if (!kp::CupsSpooler(root, server)->EnumPrinters(&printers)) {
    std::printf("note: %s does not answer now (%s); start it before adding printers\n",
                shown.c_str(), DescribeError(kp::LastError()).c_str());
  }
}

}  // namespace k72::cli
