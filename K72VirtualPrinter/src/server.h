// The printer program's event loop: one host line (a TCP listener serving one host at a time, or a
// pseudo-terminal), control connections, and the printer's own timing, all waited on with poll().
//
//   k72::vprinter::Server server(printer, decoder, journal);
//   if (!server.Start(options, error)) die(error);   // prints "listen ...", "control ...", "ready"
//   return server.Run();                            // until "shutdown", SIGINT or SIGTERM
//
// A second host that connects while one is served is accepted and closed at once, unless the one
// served has already hung up and is only being drained: then it waits its turn. When a host
// goes away, a command it left unfinished is dropped (journaled as Incomplete) and the next host
// starts a fresh stream. A command that stays unfinished for command_timeout_ms is dropped the
// same way (on a pseudo-terminal, where the printer cannot see the host go away).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control.h"
#include "decoder.h"
#include "journal.h"
#include "printer.h"
#include "transport.h"

namespace k72::vprinter {

struct ServerOptions {
  Endpoint line{Endpoint::Kind::kTcp, "127.0.0.1", 0, {}};  // kTcp or kPty
  std::vector<Endpoint> controls;                           // kTcp, kUnix or kStdin
  int command_timeout_ms = 2000;                            // 0: never
};

class Server {
 public:
  // Reading from the host pauses while this many bytes wait to be printed.
  static constexpr size_t kMaxQueuedBytes = 1 << 20;

  Server(VirtualPrinter &printer, Decoder &decoder, Journal &journal);
  ~Server();
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;

  // The control interface, for adding commands before Start.
  Control &control() { return control_; }

  bool Start(const ServerOptions &options, std::string &error);
  // Serves until shutdown; returns the program's exit code.
  int Run();

 private:
  struct ControlClient {
    int fd = -1;  // -1 for standard input / output
    std::string input;
    OutputBuffer output;
    bool closing = false;
  };

  void AcceptHost();
  void TakeHost(int fd, const std::string &peer);
  void ReadHost();
  void DropHost(const std::string &why);
  void WriteHost(std::span<const uint8_t> bytes);
  void AcceptControl(Listener &listener);
  void ReadControl(ControlClient &client);
  void HandleControlLines(ControlClient &client);
  int PollTimeoutMs() const;

  VirtualPrinter &printer_;
  Decoder &decoder_;
  Journal &journal_;
  Control control_;
  ServerOptions options_;

  std::unique_ptr<Listener> host_listener_;
  std::unique_ptr<Pty> pty_;
  int host_fd_ = -1;          // the connected host, or the pty master
  int pending_host_fd_ = -1;  // the next host, waiting while the last one is drained
  std::string pending_peer_;
  OutputBuffer host_output_;
  unsigned connections_ = 0;
  VirtualPrinter::Clock::time_point last_received_{};

  std::vector<std::unique_ptr<Listener>> control_listeners_;
  std::vector<std::unique_ptr<ControlClient>> control_clients_;
  bool stdin_control_ = false;

  int signal_fd_ = -1;
  bool shutdown_ = false;
};

}  // namespace k72::vprinter
