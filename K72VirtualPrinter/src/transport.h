// The lines the virtual printer is reached on: a listening TCP or Unix socket, or a pseudo-terminal
// whose slave side a symlink names (opened by the host like a serial line).
//
//   std::string error;
//   auto endpoint = k72::vprinter::ParseEndpoint("tcp:127.0.0.1:0", error);
//   auto listener = k72::vprinter::Listener::Open(*endpoint, error);   // port 0: any free port
//   std::cout << listener->address();                                   // "tcp:127.0.0.1:40123"
//   auto pty = k72::vprinter::Pty::Open("/tmp/k72-printer", error);     // symlink -> /dev/pts/N
//
// Every descriptor is non-blocking and close-on-exec; callers wait on them with poll().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k72::vprinter {

struct Endpoint {
  enum class Kind { kTcp, kUnix, kPty, kStdin };
  Kind kind;
  std::string host;   // kTcp
  uint16_t port = 0;  // kTcp; 0 picks a free port
  std::string path;   // kUnix, kPty
};

// "tcp:HOST:PORT", "unix:PATH", "pty:PATH" or "stdin"; nullopt with error for anything else.
std::optional<Endpoint> ParseEndpoint(std::string_view text, std::string &error);

class Listener {
 public:
  static std::unique_ptr<Listener> Open(const Endpoint &endpoint, std::string &error);
  ~Listener();
  Listener(const Listener &) = delete;
  Listener &operator=(const Listener &) = delete;

  int fd() const { return fd_; }
  // The address really bound, in endpoint form.
  const std::string &address() const { return address_; }
  // A new non-blocking connection and its peer as text, or -1 when none is waiting.
  int Accept(std::string &peer);

 private:
  Listener() = default;
  int fd_ = -1;
  std::string address_;
  std::string unix_path_;  // removed again when the listener closes
};

class Pty {
 public:
  // Creates a pseudo-terminal in raw mode and the symlink link to its slave side (an old symlink
  // there is replaced; any other file there is an error).
  static std::unique_ptr<Pty> Open(const std::string &link, std::string &error);
  ~Pty();
  Pty(const Pty &) = delete;
  Pty &operator=(const Pty &) = delete;

  int fd() const { return master_; }
  const std::string &slave_name() const { return slave_name_; }
  const std::string &link() const { return link_; }

 private:
  Pty() = default;
  int master_ = -1;
  int slave_ = -1;  // held open so the line keeps its raw settings between hosts
  std::string slave_name_;
  std::string link_;
};

// Bytes waiting to go out on a non-blocking descriptor.
class OutputBuffer {
 public:
  // Queues bytes; false (nothing queued) when more than limit bytes would wait.
  bool Append(std::span<const uint8_t> bytes, size_t limit = 1 << 20);
  // Writes what the descriptor takes now; false when the descriptor failed.
  bool Flush(int fd);
  bool empty() const { return bytes_.empty(); }
  size_t size() const { return bytes_.size(); }
  void clear() { bytes_.clear(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace k72::vprinter
