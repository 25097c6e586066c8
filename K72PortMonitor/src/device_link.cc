/*
 * Keeps one port's printer line: SetDevice parses the device text and arms an attempt, Maintain
 * runs attempts and connect time-outs, and OnEvents completes connections, reads and flushes. Any
 * failure goes through Lost to ScheduleRetry, which waits 50, 100, 200 … up to 2000 ms, and a
 * connection that lasts a second resets the wait. Queue writes straight to the line when nothing
 * waits and queues the rest for Flush. flushed_ counts bytes written over all connections, and
 * SampleAccepted turns the kernel's count of unsent bytes into accepted_through_ for each
 * connection generation. Repeated failures and short-lived connections are logged once through
 * last_report_ and quiet_losses_.
 */
#include "device_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log.h"

namespace k72::monitor {
namespace {

struct BaudConstant {
  uint32_t rate;
  speed_t constant;
};

constexpr BaudConstant kBauds[] = {{1200, B1200},       {2400, B2400},       {4800, B4800},
                                   {9600, B9600},       {19200, B19200},     {38400, B38400},
                                   {57600, B57600},     {115200, B115200},   {230400, B230400},
                                   {460800, B460800},   {500000, B500000},   {576000, B576000},
                                   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
                                   {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000},
                                   {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// Opens a serial line or pseudo-terminal raw (8 data bits, no parity, one stop bit, no echo, no
// translation). -1 with *error on failure.
int OpenLine(const DeviceAddress &address, std::string *error) {
  // O_NONBLOCK keeps open and later writes from waiting on the line. O_NOCTTY keeps a terminal
  // from becoming the monitor's controlling terminal.
  const int fd = ::open(address.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + address.path + ": " + ErrnoText(errno);
    return -1;
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    *error = address.path + " is not a serial line or terminal: " + ErrnoText(errno);
    ::close(fd);
    return -1;
  }
  ::cfmakeraw(&settings);
  // CLOCAL ignores the modem control lines, so a line without carrier still works. Parity and a
  // second stop bit are cleared for 8N1.
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB);
  if (address.kind == DeviceAddress::Kind::kSerial) {
    if (address.rtscts) {
      settings.c_cflag |= CRTSCTS;
    } else {
      settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    // A rate without a constant here sets no speed; ParseDeviceAddress only lets listed rates
    // through.
    for (const BaudConstant &baud : kBauds) {
      if (baud.rate != address.baud) continue;
      ::cfsetispeed(&settings, baud.constant);
      ::cfsetospeed(&settings, baud.constant);
    }
  }
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    *error = "cannot set up " + address.path + ": " + ErrnoText(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Starts a TCP connection; *pending when it completes later (poll for writing). -1 with *error.
int OpenTcp(const DeviceAddress &address, bool *pending, std::string *error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const std::string port = std::to_string(address.port);
  const int rc = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    *error = "cannot resolve " + address.host + ": " + ::gai_strerror(rc);
    return -1;
  }
  // Only the first address getaddrinfo returns is tried.
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = "cannot make a socket: " + ErrnoText(errno);
    ::freeaddrinfo(found);
    return -1;
  }
  // Small commands and status requests go out at once, not held back for more bytes.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int connected = ::connect(fd, found->ai_addr, found->ai_addrlen);
  // errno is kept before freeaddrinfo, which may change it.
  const int saved = errno;
  ::freeaddrinfo(found);
  if (connected == 0) {
    *pending = false;
    return fd;
  }
  // A non-blocking connect usually reports EINPROGRESS. The owner then polls for POLLOUT, and
  // OnEvents reads the outcome from SO_ERROR.
  if (saved == EINPROGRESS) {
    *pending = true;
    return fd;
  }
  *error = "cannot connect to " + address.host + ":" + port + ": " + ErrnoText(saved);
  ::close(fd);
  return -1;
}

}  // namespace

DeviceLink::DeviceLink(std::string port_name) : port_(std::move(port_name)) {}

DeviceLink::~DeviceLink() {
  CloseFd();
}

void DeviceLink::SetDevice(const std::string &device) {
  // The owner may pass the same text on every pass without dropping the line. configured_ makes a
  // first empty text still fail with a reason, because device_ also starts empty.
  if (configured_ && device == device_) return;
  if (configured_) Log("port %s: device changed to '%s'", port_.c_str(), device.c_str());
  configured_ = true;
  quiet_losses_ = false;
  device_ = device;
  CloseFd();
  output_.Clear();
  received_.Clear();
  retry_ = kFirstRetry;
  std::string error;
  address_ = ParseDeviceAddress(device_, &error);
  if (!address_) {
    state_ = State::kNoDevice;
    Report(error);
    return;
  }
  state_ = State::kWaiting;
  // The zero time point lies in the past, so the next Maintain attempts at once.
  next_attempt_ = Clock::time_point{};  // at once
}

void DeviceLink::Maintain(Clock::time_point now) {
  // While losses are quiet, Connected logs nothing. A connection that has now lasted
  // kSteadyConnection is announced here once and ends the quiet.
  if (state_ == State::kConnected && quiet_losses_ && now - connected_at_ >= kSteadyConnection) {
    quiet_losses_ = false;
    Log("port %s: connected to %s", port_.c_str(), device_.c_str());
  }
  if (state_ == State::kWaiting && now >= next_attempt_) Attempt(now);
  if (state_ == State::kConnecting && now >= connect_deadline_)
    Lost("no connection within " + std::to_string(kConnectTimeout.count()) + " ms", now);
}

// Lets the owner bound its poll time-out. Nothing comes back when connected or without a device,
// because then only fd events matter.
std::optional<DeviceLink::Clock::time_point> DeviceLink::next_event() const {
  if (state_ == State::kWaiting) return next_attempt_;
  if (state_ == State::kConnecting) return connect_deadline_;
  return std::nullopt;
}

short DeviceLink::events() const {
  if (state_ == State::kConnecting) return POLLOUT;
  if (state_ != State::kConnected) return 0;
  // POLLOUT is asked only while bytes wait, or poll would wake at once on every pass.
  return static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT));
}

void DeviceLink::Attempt(Clock::time_point now) {
  std::string error;
  // address_ is set here because only SetDevice enters kWaiting after a good parse, and Lost keeps
  // the address.
  if (address_->kind == DeviceAddress::Kind::kTcp) {
    bool pending = false;
    fd_ = OpenTcp(*address_, &pending, &error);
    is_socket_ = true;
    if (fd_ >= 0 && pending) {
      state_ = State::kConnecting;
      connect_deadline_ = now + kConnectTimeout;
      return;
    }
  } else {
    fd_ = OpenLine(*address_, &error);
    is_socket_ = false;
  }
  if (fd_ < 0) {
    Report(error);
    ScheduleRetry(now);
    return;
  }
  Connected(now);
}

void DeviceLink::Connected(Clock::time_point now) {
  state_ = State::kConnected;
  // The new connection starts with nothing accepted beyond what earlier connections wrote. Queues
  // are cleared so that no byte meant for the old connection reaches the new one.
  accepted_through_ = flushed_;
  connected_at_ = now;
  ++generation_;
  output_.Clear();
  received_.Clear();
  if (!quiet_losses_) {
    // Forgetting the last report lets the next failure be logged even when it repeats the one
    // before this connection.
    last_report_.clear();
    Log("port %s: connected to %s", port_.c_str(), device_.c_str());
  }
}

void DeviceLink::Lost(const std::string &why, Clock::time_point now) {
  const bool was_connected = state_ == State::kConnected;
  if (was_connected) {
    const auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(now - connected_at_);
    last_error_ = "lost after " + std::to_string(lived.count()) + " ms: " + why;
  } else {
    last_error_ = why;
  }
  // The kernel still knows what the peer acknowledged before the line died.
  if (was_connected) {
    // Sampled before CloseFd, while state_ is still kConnected and the kernel still holds the
    // count. Only the latest lost generation is remembered. received_ is not cleared, so the owner
    // can still take what the printer sent before the loss.
    SampleAccepted();
    lost_generation_ = generation_;
    lost_accepted_through_ = accepted_through_;
  }
  CloseFd();
  output_.Clear();
  if (was_connected && now - connected_at_ >= kSteadyConnection) {
    Log("port %s: lost %s: %s", port_.c_str(), device_.c_str(), why.c_str());
    last_report_ = why;
    // A connection that lasted gets the shortest wait back.
    retry_ = kFirstRetry;
  } else if (was_connected) {
    // A printer that takes connections and drops them at once (one that serves another host)
    // is told once, not at every attempt, until a connection lasts.
    if (!quiet_losses_) {
      const auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(now - connected_at_);
      Log("port %s: lost %s after %lld ms: %s; trying again", port_.c_str(), device_.c_str(),
          static_cast<long long>(lived.count()), why.c_str());
    }
    quiet_losses_ = true;
  } else {
    Report(why);
  }
  ScheduleRetry(now);
}

void DeviceLink::ScheduleRetry(Clock::time_point now) {
  state_ = State::kWaiting;
  next_attempt_ = now + retry_;
  // The wait just scheduled is used before doubling: 50 ms now, 100 ms next, 2000 ms at most.
  retry_ = std::min<Clock::duration>(retry_ * 2, kLongestRetry);
}

void DeviceLink::Report(const std::string &error) {
  last_error_ = error;
  // The same failure again and again is logged once.
  if (error == last_report_) return;
  last_report_ = error;
  Log("port %s: %s", port_.c_str(), error.c_str());
}

void DeviceLink::SampleAccepted() {
  if (fd_ < 0 || state_ != State::kConnected) return;
  int waiting = 0;
  // TIOCOUTQ and SIOCOUTQ are the same request: unsent or unacknowledged output bytes.
  if (::ioctl(fd_, TIOCOUTQ, &waiting) != 0 || waiting < 0) return;
  // flushed_=1000 with 300 bytes still in the kernel gives 700. The min keeps the subtraction from
  // going below zero, and the max keeps the value from moving back.
  const uint64_t unaccepted = std::min<uint64_t>(static_cast<uint64_t>(waiting), flushed_);
  accepted_through_ = std::max(accepted_through_, flushed_ - unaccepted);
}

uint64_t DeviceLink::accepted_through(uint64_t generation) const {
  // Any other generation, older than the last loss or not yet made, gives 0.
  if (generation == generation_ && state_ == State::kConnected) return accepted_through_;
  if (generation == lost_generation_) return lost_accepted_through_;
  return 0;
}

void DeviceLink::CloseFd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void DeviceLink::OnEvents(short revents, Clock::time_point now) {
  if (fd_ < 0 || revents == 0) return;
  if (state_ == State::kConnecting) {
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the non-blocking connect that POLLOUT announced.
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
      Lost("cannot connect to " + device_ + ": " + ErrnoText(error), now);
      return;
    }
    Connected(now);
    return;
  }
  if (state_ != State::kConnected) return;
  SampleAccepted();
  // A hang-up or error is read too, so read's 0 or errno names the loss. Each later step checks
  // the state again because ReadAvailable or Flush may have called Lost.
  if (revents & (POLLIN | POLLHUP | POLLERR)) ReadAvailable(now);
  if (state_ == State::kConnected && (revents & POLLOUT)) Flush(now);
  // With POLLIN also set, data may still wait; the read takes it, and a later poll reports the
  // hang-up again.
  if (state_ == State::kConnected && (revents & (POLLHUP | POLLERR)) && !(revents & POLLIN))
    Lost("the line hung up", now);
}

void DeviceLink::ReadAvailable(Clock::time_point now) {
  // One read of at most 64 KiB for each event; more data makes poll report POLLIN again.
  constexpr size_t kPiece = 64u << 10;
  uint8_t *room = received_.Reserve(kPiece);
  const ssize_t n = ::read(fd_, room, kPiece);
  if (n > 0) {
    received_.Commit(static_cast<size_t>(n));
    // Keeps the newest kMaxReceived bytes: 1 MiB plus 10 bytes drops the oldest 10.
    if (received_.size() > kMaxReceived) received_.Consume(received_.size() - kMaxReceived);
    Debug("port %s: %zd bytes from the printer", port_.c_str(), n);
    return;
  }
  // The reserved room is committed empty so nothing is added.
  received_.Commit(0);
  if (n == 0) {
    Lost("the printer closed the line", now);
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    Lost(ErrnoText(errno), now);
  }
}

size_t DeviceLink::output_room() const {
  if (state_ != State::kConnected) return 0;
  // 0 when not connected, which makes Queue take nothing.
  return output_.size() >= kMaxOutput ? 0 : kMaxOutput - output_.size();
}

size_t DeviceLink::Queue(std::span<const uint8_t> bytes) {
  const size_t take = std::min(bytes.size(), output_room());
  if (take == 0) return 0;
  // Bytes go straight out only when nothing waits, which keeps their order. Taking 10000 with 4000
  // written appends the other 6000 and still returns 10000.
  if (output_.empty()) {
    // Straight to the line when nothing waits before these bytes.
    const ssize_t n = is_socket_ ? ::send(fd_, bytes.data(), take, MSG_NOSIGNAL | MSG_DONTWAIT)
                                 : ::write(fd_, bytes.data(), take);
    if (n > 0) {
      flushed_ += static_cast<uint64_t>(n);
      output_.Append(bytes.subspan(static_cast<size_t>(n), take - static_cast<size_t>(n)));
      SampleAccepted();
      return take;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      // Queue gets no time from its caller, so the loss is dated now.
      Lost(ErrnoText(errno), Clock::now());
      return 0;
    }
  }
  // Reached after EAGAIN or EINTR too: all taken bytes wait for POLLOUT.
  output_.Append(bytes.first(take));
  return take;
}

void DeviceLink::Flush(Clock::time_point now) {
  while (!output_.empty()) {
    const std::span<const uint8_t> front = output_.Front();
    const ssize_t n = is_socket_
                          ? ::send(fd_, front.data(), front.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                          : ::write(fd_, front.data(), front.size());
    if (n > 0) {
      flushed_ += static_cast<uint64_t>(n);
      output_.Consume(static_cast<size_t>(n));
      SampleAccepted();
      continue;
    }
    // EAGAIN stops the loop with the rest kept for the next POLLOUT. A write that took nothing
    // counts as a loss.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Lost(n == 0 ? "the line took nothing" : ErrnoText(errno), now);
    return;
  }
}

}  // namespace k72::monitor
