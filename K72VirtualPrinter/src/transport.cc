/*
 * Parses endpoint text, opens listening TCP or Unix sockets, sets up a raw pseudo-terminal behind
 * a symlink, and buffers bytes for non-blocking descriptors. Sockets and the pty master are
 * non-blocking and close-on-exec, so a poll loop can serve them without stalling. Listener and Pty
 * own their descriptors and files and release them in their destructors, which also covers their
 * failure returns. OutputBuffer keeps whatever a write could not send yet until the descriptor
 * becomes writable again.
 */
#include "transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace k72::vprinter {
namespace {

// Reads errno when called, so it must directly follow the failing call.
std::string ErrnoText(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

bool SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// IPv4 gives "host:port" and IPv6 gives "[host]:port"; any other family, such as a Unix peer,
// gives "local".
std::string PeerText(const sockaddr_storage &address) {
  if (address.ss_family == AF_INET) {
    const auto &in = reinterpret_cast<const sockaddr_in &>(address);
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in.sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(address);
    char host[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6.sin6_port));
  }
  return "local";
}

}  // namespace

std::optional<Endpoint> ParseEndpoint(std::string_view text, std::string &error) {
  const auto bad = [&](const std::string &why) -> std::optional<Endpoint> {
    error = "bad endpoint \"" + std::string(text) + "\": " + why;
    return std::nullopt;
  };
  // "stdin" is the only endpoint without a colon.
  if (text == "stdin") return Endpoint{Endpoint::Kind::kStdin, {}, 0, {}};
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return bad("expected tcp:HOST:PORT, unix:PATH or pty:PATH");
  const std::string_view scheme = text.substr(0, colon);
  const std::string_view rest = text.substr(colon + 1);
  if (scheme == "unix" || scheme == "pty") {
    if (rest.empty()) return bad("no path");
    // Everything after the first colon is the path, so a path may itself contain colons.
    return Endpoint{
        scheme == "unix" ? Endpoint::Kind::kUnix : Endpoint::Kind::kPty, {}, 0, std::string(rest)};
  }
  if (scheme != "tcp") return bad("unknown kind \"" + std::string(scheme) + "\"");
  // The port follows the last colon, so "tcp:[::1]:9100" gives host "::1" and port 9100. A colon
  // at 0 would mean an empty host.
  const size_t port_colon = rest.rfind(':');
  if (port_colon == std::string_view::npos || port_colon == 0) return bad("expected tcp:HOST:PORT");
  std::string_view host = rest.substr(0, port_colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::string_view port_text = rest.substr(port_colon + 1);
  unsigned port = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The whole port text must be digits: "91a" fails the end check and "70000" fails the range.
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() ||
      port > 65535)
    return bad("port must be 0 to 65535");
  return Endpoint{Endpoint::Kind::kTcp, std::string(host), static_cast<uint16_t>(port), {}};
}

std::unique_ptr<Listener> Listener::Open(const Endpoint &endpoint, std::string &error) {
  std::unique_ptr<Listener> listener(new Listener());
  if (endpoint.kind == Endpoint::Kind::kTcp) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string port = std::to_string(endpoint.port);
    const int rc = getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
      error = "cannot resolve " + endpoint.host + ": " + gai_strerror(rc);
      return nullptr;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
    // Only the first address getaddrinfo returns is tried.
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = ErrnoText("cannot create socket");
      return nullptr;
    }
    // Stored at once, so the destructor closes fd on every later failure return.
    listener->fd_ = fd;
    const int on = 1;
    // Lets a restarted printer bind the port again while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 8) != 0) {
      error = ErrnoText("cannot listen on " + endpoint.host + ":" + port);
      return nullptr;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // For port 0 the kernel picks a port; getsockname reports the real one, so address_ shows it.
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    listener->address_ = "tcp:" + PeerText(bound);
    return listener;
  }
  if (endpoint.kind == Endpoint::Kind::kUnix) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL, hence >=.
    if (endpoint.path.size() >= sizeof address.sun_path) {
      error = "socket path too long: " + endpoint.path;
      return nullptr;
    }
    std::memcpy(address.sun_path, endpoint.path.c_str(), endpoint.path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = ErrnoText("cannot create socket");
      return nullptr;
    }
    listener->fd_ = fd;
    // A socket file left by an earlier run is replaced; any other file is not touched.
    struct stat st {};
    if (lstat(endpoint.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      unlink(endpoint.path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
      error = ErrnoText("cannot listen on " + endpoint.path);
      return nullptr;
    }
    // The control interface can stop the printer and write files as its owner: the owner's only.
    chmod(endpoint.path.c_str(), 0600);
    // Set only here, so the destructor unlinks the path only for a listener that got this far.
    listener->unix_path_ = endpoint.path;
    listener->address_ = "unix:" + endpoint.path;
    return listener;
  }
  error = "not a socket endpoint";
  return nullptr;
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
  if (!unix_path_.empty()) unlink(unix_path_.c_str());
}

int Listener::Accept(std::string &peer) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int fd =
      accept4(fd_, reinterpret_cast<sockaddr *>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // -1 leaves errno from accept4, e.g. EAGAIN when no connection waits.
  if (fd < 0) return -1;
  peer = PeerText(address);
  return fd;
}

std::unique_ptr<Pty> Pty::Open(const std::string &link, std::string &error) {
  std::unique_ptr<Pty> pty(new Pty());
  struct stat st {};
  // A missing path or an existing symlink is fine; anything else is refused untouched.
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = link + " exists and is not a symlink";
    return nullptr;
  }
  pty->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->master_ < 0 || grantpt(pty->master_) != 0 || unlockpt(pty->master_) != 0) {
    error = ErrnoText("cannot create a pseudo-terminal");
    return nullptr;
  }
  char name[128] = {};
  if (ptsname_r(pty->master_, name, sizeof name) != 0) {
    error = ErrnoText("cannot name the pseudo-terminal");
    return nullptr;
  }
  pty->slave_name_ = name;
  // Keeping the slave open here means the master does not report a hangup when a host program
  // closes its end.
  pty->slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->slave_ < 0) {
    error = ErrnoText("cannot open " + pty->slave_name_);
    return nullptr;
  }
  termios settings{};
  if (tcgetattr(pty->slave_, &settings) != 0) {
    error = ErrnoText("cannot read the line settings of " + pty->slave_name_);
    return nullptr;
  }
  // Raw mode turns off echo, line editing and byte translation, so binary printer commands pass
  // unchanged.
  cfmakeraw(&settings);
  if (tcsetattr(pty->slave_, TCSANOW, &settings) != 0 || !SetNonBlocking(pty->master_)) {
    error = ErrnoText("cannot set up " + pty->slave_name_);
    return nullptr;
  }
  // The link is made beside its place and renamed over it, replacing an old one in one step.
  const std::string temporary = link + ".new";
  // Removes a leftover from an interrupted run, which would make symlink fail.
  unlink(temporary.c_str());
  if (symlink(pty->slave_name_.c_str(), temporary.c_str()) != 0 ||
      rename(temporary.c_str(), link.c_str()) != 0) {
    error = ErrnoText("cannot create the symlink " + link);
    unlink(temporary.c_str());
    return nullptr;
  }
  pty->link_ = link;
  return pty;
}

Pty::~Pty() {
  if (!link_.empty()) {
    // Only our own link is removed; another printer may have taken the name since.
    char target[256] = {};
    // readlink does not add a NUL, so n gives the length; one byte is kept spare.
    const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0 && slave_name_ == std::string(target, static_cast<size_t>(n))) unlink(link_.c_str());
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool OutputBuffer::Append(std::span<const uint8_t> bytes, size_t limit) {
  // All or nothing: past the limit nothing is appended and the caller sees false.
  if (bytes_.size() + bytes.size() > limit) return false;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return true;
}

bool OutputBuffer::Flush(int fd) {
  size_t done = 0;
  while (done < bytes_.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE. A pty or standard
    // output gives ENOTSOCK and falls back to write.
    const ssize_t n = send(fd, bytes_.data() + done, bytes_.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = write(fd, bytes_.data() + done, bytes_.size() - done);
      if (w >= 0) {
        done += static_cast<size_t>(w);
        continue;
      }
    } else if (n >= 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // Reached on a failed send or write; an interrupted call is simply retried.
    if (errno == EINTR) continue;
    // The descriptor is full: the unsent rest stays buffered for the next writable poll.
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    // Any other error drops all pending bytes and reports false.
    bytes_.clear();
    return false;
  }
  // Only the sent prefix is removed, so a partial send keeps the bytes in order.
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(done));
  return true;
}

}  // namespace k72::vprinter
