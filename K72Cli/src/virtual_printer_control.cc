/*
 * Sends one command line over a Unix stream socket to the virtual printer's control endpoint and
 * returns the first line of its answer. AskVirtualPrinter fills a sockaddr_un from the path,
 * connects, sends until the whole line is out, then polls and reads until a newline arrives. Every
 * failure becomes a CommandError, and the Socket guard closes the descriptor whether the call
 * returns or throws.
 */
#include "virtual_printer_control.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands.h"

namespace k72::cli {
namespace {

// Applies to each poll separately, so a printer that sends a few bytes every few seconds keeps the
// loop going past 5 s in total.
constexpr int kReplyWaitMs = 5000;

// Owns the descriptor; -1 means there is nothing to close, so a failed ::socket call closes
// nothing.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string AskVirtualPrinter(const std::string &socket_path, const std::string &command) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must both fit, hence >=: with a 108-byte sun_path, 107
  // characters is the longest path accepted.
  if (socket_path.size() >= sizeof address.sun_path)
    throw CommandError("the control socket's path is too long: " + socket_path);
  // Copies size() + 1 bytes so the NUL comes along.
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  Socket socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  // errno comes from whichever of socket or connect failed; after a failed connect the guard
  // closes the open descriptor.
  if (socket.fd < 0 ||
      ::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
    throw CommandError("cannot reach the virtual printer's control socket " + socket_path + ": " +
                       std::strerror(errno));
  const std::string line = command + "\n";
  for (size_t sent = 0; sent < line.size();) {
    // MSG_NOSIGNAL makes a closed peer fail with an error instead of raising SIGPIPE; a partial
    // send resumes at offset sent.
    const ssize_t n = ::send(socket.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw CommandError("the virtual printer's control socket closed");
    sent += static_cast<size_t>(n);
  }
  std::string reply;
  // Anything after the first newline is read but dropped.
  while (reply.find('\n') == std::string::npos) {
    pollfd wait{socket.fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kReplyWaitMs);
    // A retry after EINTR restarts the full wait.
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) throw CommandError("the virtual printer did not answer within 5 s");
    char buffer[512];
    const ssize_t n = ::read(socket.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of stream before a newline is an error even when part of a reply arrived.
    if (n <= 0) throw CommandError("the virtual printer closed its control socket");
    reply.append(buffer, static_cast<size_t>(n));
  }
  // The newline is not returned: "ok x\nmore" gives "ok x".
  return reply.substr(0, reply.find('\n'));
}

}  // namespace k72::cli
