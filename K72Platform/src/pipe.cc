/*
 * Implements named pipes as Unix stream sockets in the machine's pipe folder. A server claims a
 * name by taking an exclusive flock on a "<socket>@server" lock file, then binds and listens.
 * Accept hands out one connection, sends it an accept byte and closes the listener, so other
 * clients are turned away until the next Accept listens again. A client connects and waits for
 * that byte; when it fails, the lock file tells a busy pipe from a missing one. Sockets are
 * non-blocking throughout, with Deadline and poll bounding every wait, and failures go to the last
 * error.
 */
#include "K72Platform/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "object_name.h"

namespace k72::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Stripped from the front of a pipe name, compared without regard to ASCII case.
constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
// Appended to the socket path to name the lock file that marks a live server.
constexpr std::string_view kServerSuffix = "@server";

// A deadline that polls can count down to.
class Deadline {
 public:
  // With no timeout, end_ is just now and is never consulted, since forever_ short-circuits both
  // queries.
  explicit Deadline(uint32_t timeout_ms)
      : forever_(timeout_ms == kPipeWaitForever),
        end_(Clock::now() + std::chrono::milliseconds(forever_ ? 0 : timeout_ms)) {}
  // Milliseconds left for poll(): -1 for ever, 0 once passed (rounded up otherwise).
  int PollMs() const {
    if (forever_) return -1;
    const auto left = end_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Capped at 2^30 ms so the cast to int for poll() cannot overflow on very long timeouts.
    return static_cast<int>(std::min<int64_t>(ms, 1 << 30));
  }
  bool Passed() const { return !forever_ && Clock::now() >= end_; }

 private:
  bool forever_;
  Clock::time_point end_;
};

// poll() for events until the deadline; true when they came (or an error/hang-up is pending).
bool PollFor(int fd, short events, const Deadline &deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, deadline.PollMs());
    // A positive count also covers POLLERR and POLLHUP, so the caller's next recv or send is what
    // reports the failure.
    if (n > 0) return true;
    if (n == 0) {
      // poll can time out a little before the deadline, since PollMs rounds up to whole
      // milliseconds; in that case it polls again rather than giving up.
      if (deadline.Passed()) return false;
      continue;
    }
    // Interrupted polls are retried; any other poll error counts as not ready.
    if (errno != EINTR) return false;
  }
}

// The pipe's own name without the "\\.\pipe\" prefix, as a file name; nothing when invalid.
std::optional<std::string> PipeFileName(std::string_view name) {
  // The length limit applies to the name as given, prefix included.
  if (name.size() > kMaxPipeNameLength) return std::nullopt;
  if (name.size() >= kPipePrefix.size() &&
      detail::SameIgnoringAsciiCase(name.substr(0, kPipePrefix.size()), kPipePrefix)) {
    name.remove_prefix(kPipePrefix.size());
  }
  // Case is folded, so "\\.\pipe\MyPipe" and "mypipe" name the same socket file "mypipe".
  return detail::ObjectFileName(name, true);
}

// Runs op (bind or connect) on fd with the socket file path. Paths longer than sun_path are
// reached through the folder's descriptor (/proc/self/fd/N/NAME). Returns op's result; errno
// as op left it.
template <typename Op>
int WithAddress(const fs::path &path, Op op) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string full = path.string();
  // The path and its terminating NUL must fit in sun_path.
  if (full.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, full.c_str(), full.size() + 1);
    return op(reinterpret_cast<sockaddr *>(&address), static_cast<socklen_t>(sizeof address));
  }
  // O_PATH is enough to name the folder through /proc; the descriptor is only used to shorten the
  // path.
  const int dir = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  const std::string via = "/proc/self/fd/" + std::to_string(dir) + "/" + path.filename().string();
  int result = -1;
  if (via.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, via.c_str(), via.size() + 1);
    result = op(reinterpret_cast<sockaddr *>(&address), static_cast<socklen_t>(sizeof address));
  } else {
    errno = ENAMETOOLONG;
  }
  // close() may change errno, so op's errno is kept across it for the caller's error mapping.
  const int saved = errno;
  ::close(dir);
  errno = saved;
  return result;
}

uint32_t OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorAccessDenied;
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    default:
      return kErrorCantOpen;
  }
}

// Whether a server owns the pipe whose socket is path: its lock file is locked.
bool ServerAlive(const fs::path &socket) {
  // A missing lock file means no server, and so does a lock file that takes a shared lock. The
  // server holds LOCK_EX for its whole life, and the kernel drops that lock when the server dies.
  const fs::path lock = socket.string() + std::string(kServerSuffix);
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return !free;
}

}  // namespace

// An empty path marks an invalid name; OpenPipe and Create test for it.
std::filesystem::path PipeSocketPath(std::string_view name) {
  const std::optional<std::string> file = PipeFileName(name);
  if (!file) return {};
  return MachinePath(MachineRoot(), kPipeFolder) / *file;
}

// ---------------------------------------------------------------- PipeConnection

PipeConnection &PipeConnection::operator=(PipeConnection &&other) noexcept {
  // The old descriptor is closed before this one takes over the other's, and the other is left at
  // -1 so its own Close does nothing.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void PipeConnection::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PipeConnection::Peek(void *buffer, size_t size, size_t *copied, size_t *available) {
  if (copied) *copied = 0;
  if (available) *available = 0;
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  int waiting = 0;
  // FIONREAD gives the bytes queued; if the ioctl fails, the count is treated as zero and the
  // probe below decides.
  if (::ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
  if (waiting == 0) {
    // Nothing waiting: tell a closed peer from a quiet one.
    char probe;
    // recv returning 0 is an orderly shutdown by the peer. EAGAIN means it is merely quiet, and a
    // peek consumes nothing either way.
    const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      SetLastError(kErrorBrokenPipe);
      return false;
    }
    // Data arrived between the ioctl and the probe; at least one byte is known to wait.
    if (n > 0) waiting = 1;  // arrived just now
  }
  if (available) *available = static_cast<size_t>(waiting);
  if (buffer != nullptr && size > 0 && waiting > 0) {
    const ssize_t n = ::recv(fd_, buffer, size, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 && copied) *copied = static_cast<size_t>(n);
    // The peek can return more than FIONREAD reported if more arrived in between, so available is
    // raised to match.
    if (n > 0 && available && *available < static_cast<size_t>(n))
      *available = static_cast<size_t>(n);
  }
  return true;
}

bool PipeConnection::WaitReadable(uint32_t timeout_ms) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (!PollFor(fd_, POLLIN, Deadline(timeout_ms))) {
    SetLastError(kErrorTimeout);
    return false;
  }
  return true;
}

// Returns the bytes read (at least 1), 0 on timeout, or -1 on a closed peer or bad arguments.
int64_t PipeConnection::Read(void *buffer, size_t size, uint32_t timeout_ms) {
  if (fd_ < 0 || buffer == nullptr) {
    SetLastError(kErrorInvalidHandle);
    return -1;
  }
  // A zero-size read returns at once without checking whether the peer is still there.
  if (size == 0) return 0;
  const Deadline deadline(timeout_ms);
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n > 0) return n;
    // End of stream: the peer closed its end.
    if (n == 0) {
      SetLastError(kErrorBrokenPipe);
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SetLastError(kErrorBrokenPipe);
      return -1;
    }
    // Only waits when the socket has nothing; all retries share one deadline.
    if (!PollFor(fd_, POLLIN, deadline)) {
      SetLastError(kErrorTimeout);
      return 0;
    }
  }
}

bool PipeConnection::ReadExact(void *buffer, size_t size, uint32_t timeout_ms) {
  const Deadline deadline(timeout_ms);
  auto *bytes = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < size) {
    // Each Read gets the time left on one overall deadline, so the whole call is bounded by
    // timeout_ms. When it has passed, PollMs gives 0 and the Read polls without waiting.
    const int left = deadline.PollMs();
    const uint32_t wait = left < 0 ? kPipeWaitForever : static_cast<uint32_t>(left);
    const int64_t n = Read(bytes + done, size - done, wait);
    // Covers both timeout and a closed peer; bytes already read stay in the buffer but the call
    // reports failure.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Returns how many bytes went out; fewer than size means a timeout or broken pipe, noted in the
// last error.
int64_t PipeConnection::Write(const void *data, size_t size, uint32_t timeout_ms) {
  if (fd_ < 0 || (data == nullptr && size > 0)) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  const Deadline deadline(timeout_ms);
  const auto *bytes = static_cast<const uint8_t *>(data);
  size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error here instead of a SIGPIPE that would
    // end the process.
    const ssize_t n = ::send(fd_, bytes + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!PollFor(fd_, POLLOUT, deadline)) {
        SetLastError(kErrorTimeout);
        break;
      }
      continue;
    }
    SetLastError(kErrorBrokenPipe);
    break;
  }
  return static_cast<int64_t>(done);
}

// ---------------------------------------------------------------- client

PipeConnection OpenPipe(std::string_view name, uint32_t wait_ms) {
  const fs::path socket_path = PipeSocketPath(name);
  if (socket_path.empty()) {
    SetLastError(kErrorInvalidName);
    return {};
  }
  // Created non-blocking, so connect does not block on a full listen queue.
  PipeConnection pipe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!pipe.valid()) {
    SetLastError(kErrorNotEnoughMemory);
    return {};
  }
  const int rc = WithAddress(socket_path, [&](const sockaddr *address, socklen_t length) {
    return ::connect(pipe.fd(), address, length);
  });
  // EINPROGRESS is let through; whether the server took the connection is settled by the accept
  // byte below.
  if (rc != 0 && errno != EINPROGRESS) {
    const int error = errno;
    if (error == EACCES || error == EPERM) {
      SetLastError(kErrorAccessDenied);
    } else if (error == ENAMETOOLONG) {
      SetLastError(kErrorFilenameExcedRange);
    } else {
      // Refused, missing or a full queue: busy while a server owns the name.
      SetLastError(ServerAlive(socket_path) ? kErrorPipeBusy : kErrorFileNotFound);
    }
    return {};
  }
  // The server answers a taken connection with one byte; a connection it turned away (or never
  // took before it stopped listening) closes without it.
  uint8_t answer = 0;
  // A server that turned the connection away closes it, so Read sees end of stream (-1). A server
  // that never answers makes it time out (0).
  const int64_t n = pipe.Read(&answer, 1, wait_ms);
  if (n == 1 && answer == kPipeAcceptByte) return pipe;
  // With no accept byte, a live lock holder means the pipe is busy; otherwise the server is gone.
  SetLastError(ServerAlive(socket_path) ? kErrorPipeBusy : kErrorFileNotFound);
  return {};
}

// ---------------------------------------------------------------- server

PipeServer::PipeServer(PipeServer &&other) noexcept
    : socket_path_(std::move(other.socket_path_)),
      lock_fd_(other.lock_fd_),
      listen_fd_(other.listen_fd_) {
  // Leaving the source with no lock and an empty path keeps its Close from unlinking the socket
  // now owned here.
  other.lock_fd_ = -1;
  other.listen_fd_ = -1;
  other.socket_path_.clear();
}

PipeServer &PipeServer::operator=(PipeServer &&other) noexcept {
  if (this != &other) {
    // Releases this server's own name first, unlinking its socket and dropping its lock.
    Close();
    socket_path_ = std::move(other.socket_path_);
    lock_fd_ = other.lock_fd_;
    listen_fd_ = other.listen_fd_;
    other.lock_fd_ = -1;
    other.listen_fd_ = -1;
    other.socket_path_.clear();
  }
  return *this;
}

bool PipeServer::Create(std::string_view name) {
  Close();
  const fs::path socket_path = PipeSocketPath(name);
  if (socket_path.empty()) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  const fs::path lock = socket_path.string() + std::string(kServerSuffix);
  // The lock file stays on disk after Close; only the flock on it marks ownership.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(OpenError(errno));
    return false;
  }
  // Fails while another live server holds the name. A lock file left by a dead server does not
  // block, because its lock died with its process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(kErrorAlreadyExists);
    return false;
  }
  // Set before Listen, which binds to socket_path_ and relies on the lock being held.
  lock_fd_ = fd;
  socket_path_ = socket_path;
  if (!Listen()) {
    // Kept across Close so the caller sees why listening failed.
    const uint32_t error = LastError();
    Close();
    SetLastError(error);
    return false;
  }
  return true;
}

bool PipeServer::Listen() {
  // Accept closes the listener after each connection; this is a no-op while one is open.
  if (listen_fd_ >= 0) return true;
  // The name is ours (we hold its lock), so a socket file left by a dead server can go.
  ::unlink(socket_path_.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetLastError(kErrorNotEnoughMemory);
    return false;
  }
  const int rc = WithAddress(socket_path_, [&](const sockaddr *address, socklen_t length) {
    return ::bind(fd, address, length);
  });
  // Up to 8 pending connections queue; errno comes from whichever of bind or listen failed.
  if (rc != 0 || ::listen(fd, 8) != 0) {
    // Set before close so errno is still that of bind or listen.
    SetLastError(OpenError(errno));
    ::close(fd);
    return false;
  }
  ::chmod(socket_path_.c_str(), 0600);  // the folder is the owner's already; the socket too
  listen_fd_ = fd;
  return true;
}

PipeConnection PipeServer::Accept(uint32_t timeout_ms) {
  if (lock_fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return {};
  }
  // Reopens the listener that the previous Accept closed; until then new clients were refused.
  if (!Listen()) return {};
  const Deadline deadline(timeout_ms);
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      PipeConnection client(fd);
      const uint8_t accepted = kPipeAcceptByte;
      // A client that already left cannot take the byte, so the loop moves on to the next pending
      // connection.
      if (::send(fd, &accepted, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1) continue;  // gone already
      // Busy from now on: clients queued behind this one are turned away, new ones refused.
      ::close(listen_fd_);
      listen_fd_ = -1;
      return client;
    }
    // ECONNABORTED means a client gave up while queued; the server keeps waiting for others.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SetLastError(kErrorCantOpen);
      return {};
    }
    // Waits for a new connection on the listener, within the deadline set for this call.
    if (!PollFor(listen_fd_, POLLIN, deadline)) {
      SetLastError(kErrorTimeout);
      return {};
    }
  }
}

void PipeServer::Close() noexcept {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  if (lock_fd_ >= 0) {
    ::unlink(socket_path_.c_str());
    ::close(lock_fd_);
  }
  lock_fd_ = -1;
  socket_path_.clear();
}

}  // namespace k72::platform
