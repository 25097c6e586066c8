// A one-line conversation with a running virtual printer's control socket (unix:PATH): the
// command goes out, the reply's first line ("ok ..." or "error ...") comes back.
//
//   std::string reply = AskVirtualPrinter("/m/virtual-printer/control.sock", "set paper-out on");
//   // "ok paper-out=on"
#pragma once

#include <string>

namespace k72::cli {

// Throws CommandError when the socket cannot be reached or does not answer within 5 s.
std::string AskVirtualPrinter(const std::string &socket_path, const std::string &command);

}  // namespace k72::cli
