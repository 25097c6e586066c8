/*
 * Runs the printer's event loop on one thread with poll over a host line (a pseudo-terminal, or a
 * TCP listener serving one host at a time), control listeners and clients including standard
 * input, and a signalfd that turns SIGINT, SIGTERM and SIGHUP into a shutdown. Host bytes go to
 * the decoder, which hands commands to the printer; answers are buffered in host_output_ and
 * flushed when the line is writable. Control lines run one at a time with replies buffered per
 * client, and a client's reading pauses while its backlog is full. Each pass ends by running the
 * printer, applying the command timeout, flushing the host and closing finished control clients.
 */
#include "server.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace k72::vprinter {
namespace {

constexpr size_t kReadSize = 65536;
constexpr size_t kMaxControlLine = 65536;
// A control client's replies wait for it up to this much: while more waits, its further
// commands are not read (one reply may still be large: a whole journal).
constexpr size_t kControlBacklog = size_t{1} << 20;
// A reply that would push a client's waiting output past this closes that client instead.
constexpr size_t kMaxControlOutput = size_t{64} << 20;
// Control connections at once; more are refused with an error line.
constexpr size_t kMaxControlClients = 16;

void PrintLine(const std::string &line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Flushed at once, so a process reading standard output sees each line, and "ready", without
  // delay.
  std::fflush(stdout);
}

bool WriteAllBlocking(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // Interrupted writes are retried.
    if (n < 0 && errno == EINTR) continue;
    // When the descriptor is non-blocking and full, it waits up to a second for room and tries
    // again, holding up the loop rather than losing reply text.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 1000);
      continue;
    }
    // A zero write or any other error gives up.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Server::Server(VirtualPrinter &printer, Decoder &decoder, Journal &journal)
    : printer_(printer), decoder_(decoder), journal_(journal), control_(printer, journal) {}

Server::~Server() {
  // A pty's descriptor belongs to the Pty object, so only a socket is closed here.
  if (host_fd_ >= 0 && !pty_) close(host_fd_);
  if (pending_host_fd_ >= 0) close(pending_host_fd_);
  for (auto &client : control_clients_)
    if (client->fd >= 0) close(client->fd);
  if (signal_fd_ >= 0) close(signal_fd_);
}

bool Server::Start(const ServerOptions &options, std::string &error) {
  options_ = options;
  // With SIGPIPE ignored, writing to a closed socket fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGHUP);
  // The signals are blocked first, so they arrive only through the signalfd that the loop polls.
  if (sigprocmask(SIG_BLOCK, &mask, nullptr) != 0 ||
      (signal_fd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC)) < 0) {
    error = std::string("cannot watch signals: ") + std::strerror(errno);
    return false;
  }
  // Answers always pass through WriteHost into the host buffer, never straight to the descriptor.
  printer_.SetAnswerOutput([this](std::span<const uint8_t> bytes) { WriteHost(bytes); });

  std::string line_text;
  if (options.line.kind == Endpoint::Kind::kPty) {
    pty_ = Pty::Open(options.line.path, error);
    if (!pty_) return false;
    host_fd_ = pty_->fd();
    // A pty is connection 1 from the start; it has no accept step.
    connections_ = 1;
    journal_.SetConnection(connections_);
    line_text = "pty " + pty_->link() + " " + pty_->slave_name();
  } else if (options.line.kind == Endpoint::Kind::kTcp) {
    host_listener_ = Listener::Open(options.line, error);
    if (!host_listener_) return false;
    line_text = "listen " + host_listener_->address();
  } else {
    error = "the printer listens on tcp:HOST:PORT or a pty:PATH";
    return false;
  }

  std::vector<std::string> control_texts;
  for (const Endpoint &endpoint : options.controls) {
    if (endpoint.kind == Endpoint::Kind::kStdin) {
      // Standard input becomes one client however often it is listed; fd -1 marks it.
      if (!stdin_control_) {
        stdin_control_ = true;
        auto client = std::make_unique<ControlClient>();
        client->fd = -1;
        control_clients_.push_back(std::move(client));
      }
      control_texts.push_back("control stdin");
      continue;
    }
    if (endpoint.kind == Endpoint::Kind::kPty) {
      error = "a control interface listens on tcp:HOST:PORT, unix:PATH or stdin";
      return false;
    }
    auto listener = Listener::Open(endpoint, error);
    if (!listener) return false;
    control_texts.push_back("control " + listener->address());
    control_listeners_.push_back(std::move(listener));
  }

  journal_.Note(
      "start",
      "line=" + line_text.substr(line_text.find(' ') + 1) + " version=" + printer_.FirmwareText() +
          " flash=" + (printer_.flash().path().empty() ? "memory" : printer_.flash().path()));
  PrintLine(line_text);
  for (const std::string &text : control_texts) PrintLine(text);
  // "ready" comes last, after every endpoint line, so a reader can wait for it.
  PrintLine("ready");
  return true;
}

void Server::WriteHost(std::span<const uint8_t> bytes) {
  // Answers are dropped while no host is connected.
  if (host_fd_ < 0) return;
  // When the buffer refuses the bytes, the answer is lost and only journaled.
  if (!host_output_.Append(bytes)) journal_.Note("answer-dropped", "reason=host-not-reading");
}

void Server::AcceptHost() {
  std::string peer;
  const int fd = host_listener_->Accept(peer);
  if (fd < 0) return;
  if (host_fd_ < 0) {
    TakeHost(fd, peer);
    return;
  }
  // A host that has already hung up is only being drained: the newcomer (a monitor reconnecting
  // at once) waits its turn instead of being turned away.
  pollfd old{host_fd_, POLLRDHUP, 0};
  // A zero timeout checks the old host without waiting.
  const bool old_gone = poll(&old, 1, 0) > 0 && (old.revents & (POLLRDHUP | POLLHUP | POLLERR));
  // Only one newcomer can wait; a second one is refused like any other.
  if (old_gone && pending_host_fd_ < 0) {
    pending_host_fd_ = fd;
    pending_peer_ = peer;
    return;
  }
  journal_.Note("refused", "peer=" + peer + " reason=busy");
  close(fd);
}

void Server::TakeHost(int fd, const std::string &peer) {
  host_fd_ = fd;
  journal_.SetConnection(++connections_);
  decoder_.Reset();
  // Resetting the decoder and starting a new line keep the old host's partial bytes and pending
  // answers from reaching the new one.
  printer_.NewLine();
  // Starts the command-timeout clock for this host.
  last_received_ = VirtualPrinter::Clock::now();
  journal_.Note("connect", "peer=" + peer);
}

void Server::DropHost(const std::string &why) {
  // A pty line is never dropped.
  if (host_fd_ < 0 || pty_) return;
  decoder_.EndOfStream();
  // The last incomplete command is ended and what is due is carried out before the line closes;
  // answers it produces are then discarded with the output buffer.
  printer_.Run();
  journal_.Note("disconnect", "reason=" + why);
  close(host_fd_);
  host_fd_ = -1;
  host_output_.clear();
  decoder_.Reset();
  printer_.NewLine();
  // A host waiting its turn is taken over at once.
  if (pending_host_fd_ >= 0) {
    const int fd = pending_host_fd_;
    pending_host_fd_ = -1;
    TakeHost(fd, pending_peer_);
  }
}

void Server::ReadHost() {
  uint8_t buffer[kReadSize];
  const ssize_t n = read(host_fd_, buffer, sizeof buffer);
  if (n > 0) {
    last_received_ = VirtualPrinter::Clock::now();
    decoder_.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // A pty read of zero or an error does not end the line.
  if (pty_) return;  // a pseudo-terminal has no end; the slave we hold keeps it open
  DropHost(n == 0 ? "closed" : std::string("error:") + std::strerror(errno));
}

void Server::AcceptControl(Listener &listener) {
  std::string peer;
  const int fd = listener.Accept(peer);
  if (fd < 0) return;
  size_t connected = 0;
  // Only socket clients count; standard input has fd -1.
  for (const auto &open : control_clients_) connected += open->fd >= 0 ? 1 : 0;
  if (connected >= kMaxControlClients) {
    static constexpr char kBusy[] = "error too many control connections\n";
    [[maybe_unused]] const ssize_t n =
        send(fd, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    close(fd);
    journal_.Note("refused", "peer=" + peer + " reason=control-clients");
    return;
  }
  auto client = std::make_unique<ControlClient>();
  client->fd = fd;
  control_clients_.push_back(std::move(client));
}

void Server::ReadControl(ControlClient &client) {
  char buffer[4096];
  const int fd = client.fd >= 0 ? client.fd : STDIN_FILENO;
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // End of stream or an error: the client closes and replies not yet sent are discarded.
  if (n <= 0) {
    // The controller went away; for standard input the printer keeps running.
    client.closing = true;
    client.output.clear();
    return;
  }
  client.input.append(buffer, static_cast<size_t>(n));
  HandleControlLines(client);
}

void Server::HandleControlLines(ControlClient &client) {
  size_t newline;
  // Lines are taken while the client is open, a complete line waits and, for a socket client, the
  // backlog is below kControlBacklog; standard input has no such limit since its replies are
  // written blocking.
  while (!client.closing && (client.fd < 0 || client.output.size() < kControlBacklog) &&
         (newline = client.input.find('\n')) != std::string::npos) {
    const std::string line = client.input.substr(0, newline);
    client.input.erase(0, newline + 1);
    const Control::Reply reply = control_.Execute(line);
    if (client.fd < 0) {
      // Standard input's replies go straight to standard output.
      WriteAllBlocking(STDOUT_FILENO, reply.text);
    } else if (!client.output.Append(
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(reply.text.data()),
                                            reply.text.size()),
                   kMaxControlOutput)) {
      // Output past kMaxControlOutput closes the client.
      client.closing = true;
      client.output.clear();
    }
    // A closing client still gets its buffered replies; it is closed once they are flushed.
    if (reply.close) client.closing = true;
    if (reply.shutdown) shutdown_ = true;
  }
  // Checked after the loop, so only a rest without newline that exceeds the limit is refused: it
  // is answered and dropped, a socket client is closed and standard input keeps reading.
  if (client.input.size() > kMaxControlLine) {
    const std::string error = "error line too long\n";
    if (client.fd < 0) {
      WriteAllBlocking(STDOUT_FILENO, error);
    } else {
      client.output.Append(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(error.data()), error.size()));
    }
    client.input.clear();
    client.closing = client.fd >= 0;
  }
}

int Server::PollTimeoutMs() const {
  using std::chrono::milliseconds;
  const auto now = VirtualPrinter::Clock::now();
  std::optional<VirtualPrinter::Clock::time_point> wake = printer_.NextDue();
  // The timeout applies only while the decoder holds bytes of an unfinished command.
  if (options_.command_timeout_ms > 0 && decoder_.PendingBytes() > 0) {
    const auto deadline = last_received_ + milliseconds(options_.command_timeout_ms);
    if (!wake || deadline < *wake) wake = deadline;
  }
  if (!wake) return -1;
  if (*wake <= now) return 0;
  // Rounded up, so the loop does not wake just before the moment and spin.
  const auto wait = std::chrono::ceil<milliseconds>(*wake - now).count();
  // Capped at a minute, so a far-off moment still wakes the loop now and then.
  return static_cast<int>(std::min<int64_t>(wait, 60000));
}

int Server::Run() {
  enum class Source { kSignal, kHostListener, kHost, kControlListener, kControlClient };
  struct Watched {
    Source source;
    size_t index;
  };
  while (!shutdown_) {
    // Rebuilt every pass, because the host and control clients come and go.
    std::vector<pollfd> fds;
    std::vector<Watched> watched;
    const auto watch = [&](int fd, short events, Source source, size_t index = 0) {
      fds.push_back(pollfd{fd, events, 0});
      watched.push_back(Watched{source, index});
    };
    watch(signal_fd_, POLLIN, Source::kSignal);
    if (host_listener_) watch(host_listener_->fd(), POLLIN, Source::kHostListener);
    if (host_fd_ >= 0) {
      // The host is not read while the printer holds kMaxQueuedBytes or more, so a fast host is
      // held back on its line.
      short events = printer_.QueuedBytes() < kMaxQueuedBytes ? POLLIN : 0;
      if (!host_output_.empty()) events |= POLLOUT;
      watch(host_fd_, events, Source::kHost);
    }
    for (size_t i = 0; i < control_listeners_.size(); ++i)
      watch(control_listeners_[i]->fd(), POLLIN, Source::kControlListener, i);
    for (size_t i = 0; i < control_clients_.size(); ++i) {
      const ControlClient &client = *control_clients_[i];
      // A closing client with nothing left to send is skipped; standard input, once closing, is
      // never polled again.
      if (client.closing && (client.fd < 0 || client.output.empty())) continue;
      // A client that does not read its replies is not read either.
      short events = client.closing || client.output.size() >= kControlBacklog ? 0 : POLLIN;
      if (!client.output.empty()) events |= POLLOUT;
      watch(client.fd >= 0 ? client.fd : STDIN_FILENO, events, Source::kControlClient, i);
    }

    // -1 waits until a descriptor is ready.
    const int ready = poll(fds.data(), fds.size(), PollTimeoutMs());
    // An interrupted poll just starts the next pass.
    if (ready < 0 && errno != EINTR) {
      journal_.Note("error", std::string("poll:") + std::strerror(errno));
      return 1;
    }
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      const short revents = fds[i].revents;
      if (revents == 0) continue;
      switch (watched[i].source) {
        case Source::kSignal: {
          signalfd_siginfo info{};
          if (read(signal_fd_, &info, sizeof info) > 0)
            journal_.Note("signal", "number=" + std::to_string(info.ssi_signo));
          // Any signal ends the loop after this pass.
          shutdown_ = true;
          break;
        }
        case Source::kHostListener:
          AcceptHost();
          break;
        case Source::kHost:
          // Hang-up and error are read too, so ReadHost sees the end of the stream.
          if (revents & (POLLIN | POLLHUP | POLLERR)) ReadHost();
          // ReadHost may have dropped the host, hence the descriptor check.
          if (host_fd_ >= 0 && (revents & POLLOUT) && !host_output_.Flush(host_fd_))
            DropHost("write-failed");
          break;
        case Source::kControlListener:
          AcceptControl(*control_listeners_[watched[i].index]);
          break;
        case Source::kControlClient: {
          // The index stays valid: clients are only removed after this dispatch.
          ControlClient &client = *control_clients_[watched[i].index];
          if (!client.closing && (revents & (POLLIN | POLLHUP | POLLERR))) ReadControl(client);
          if (client.fd >= 0 && !client.output.empty() && !client.output.Flush(client.fd)) {
            client.closing = true;
            client.output.clear();
          }
          // Commands read while its backlog was full are carried out once it has shrunk.
          if (!client.closing && client.output.size() < kControlBacklog) HandleControlLines(client);
          break;
        }
      }
    }

    // Runs after all input, so commands read this pass are carried out at once when due.
    printer_.Run();
    if (options_.command_timeout_ms > 0 && decoder_.PendingBytes() > 0 &&
        VirtualPrinter::Clock::now() - last_received_ >=
            std::chrono::milliseconds(options_.command_timeout_ms)) {
      journal_.Note("command-timeout", "bytes=" + std::to_string(decoder_.PendingBytes()));
      // The unfinished command is ended as the stream would end it, then run.
      decoder_.EndOfStream();
      printer_.Run();
    }
    // Answers produced by Run go out in this same pass.
    if (host_fd_ >= 0 && !host_output_.empty() && !host_output_.Flush(host_fd_))
      DropHost("write-failed");

    // Control connections that are done and have nothing left to say are closed.
    for (size_t i = 0; i < control_clients_.size();) {
      ControlClient &client = *control_clients_[i];
      // Standard input is never closed here; only socket clients with fd 0 or above are.
      if (client.closing && client.fd >= 0 && client.output.empty()) {
        close(client.fd);
        control_clients_.erase(control_clients_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
    }
  }
  // Reached on a signal or on a control command that asked for shutdown.
  journal_.Note("stop");
  return 0;
}

}  // namespace k72::vprinter
