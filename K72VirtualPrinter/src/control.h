// The control interface: text commands, one per line, with which a test or a person sets the
// printer's conditions and reads its journal while a host talks to it. The server reads them from
// control sockets or standard input; each command gets one reply that starts with "ok" or "error"
// ("journal" replies "ok N" and then N lines).
//
//   k72::vprinter::Control control(printer, journal);
//   auto reply = control.Execute("set paper-out on");   // reply.text == "ok paper-out=on\n"
//
// Commands (PROTOCOL.md has the details):
//   status                      all conditions, the status bytes and the firmware version
//   set NAME on|off             power, paper-out, paper-low, jam, cover (also open|closed), fatal,
//                               presenting, incomplete, temperature-alert, mute
//   set temperature C           print-head temperature, -42 to 85
//   set speed MM_PER_S          emulated print speed, 0 (no waiting) to 1000
//   take                        the ticket in the presenter is taken (presenting off)
//   journal [FROM]              journal lines from sequence number FROM (default 1)
//   journal-next                the sequence number the next journal line will get
//   version                     the firmware version text
//   sector N                    flash sector N (0-255) as 8192 hex digits
//   help, quit, shutdown
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "journal.h"
#include "printer.h"

namespace k72::vprinter {

class Control {
 public:
  struct Reply {
    std::string text;       // one or more lines, each ending in "\n"
    bool close = false;     // the control connection ends
    bool shutdown = false;  // the printer program ends
  };

  // A further command: gets the words after its verb and replies as the others do.
  using Handler = std::function<Reply(const std::vector<std::string_view> &args)>;

  Control(VirtualPrinter &printer, Journal &journal) : printer_(printer), journal_(journal) {}

  // Adds the command verb (help: its line in "help") for parts beside the printer, such as the
  // renderer's "picture" and "job".
  void AddCommand(std::string verb, std::string help, Handler handler);

  Reply Execute(std::string_view line);
  // The "status" reply without "ok ": every condition as key=value.
  std::string StatusText() const;

 private:
  Reply Set(std::string_view name, std::string_view value);

  struct Extension {
    std::string verb;
    std::string help;
    Handler handler;
  };

  VirtualPrinter &printer_;
  Journal &journal_;
  std::vector<Extension> extensions_;
};

}  // namespace k72::vprinter
