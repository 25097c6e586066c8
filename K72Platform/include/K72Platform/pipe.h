// Named pipes: byte streams between processes of one machine, found by name. A pipe is a Unix
// domain stream socket in the machine's pipe/ folder (mode 0700). One server owns a name and
// talks to one client at a time; while it is busy with a client (or has not asked for the next
// one yet), opening the pipe fails with kErrorPipeBusy, and with kErrorFileNotFound while no
// server owns the name at all. Every wait has a deadline and is made with poll().
//
//   // server
//   k72::platform::PipeServer server;
//   if (!server.Create("\\\\.\\pipe\\K72PM-PORT-COM1")) return;
//   k72::platform::PipeConnection client = server.Accept(1000);
//
//   // client
//   k72::platform::PipeConnection pipe = k72::platform::OpenPipe("\\\\.\\pipe\\K72PM-PORT-COM1");
//   if (pipe.valid() && pipe.Write(request, sizeof request, 1000) == sizeof request) {
//     uint8_t header[28];
//     size_t seen = 0, waiting = 0;
//     pipe.Peek(header, sizeof header, &seen, &waiting);  // look without removing
//   }
//
// Names: "\\.\pipe\NAME" (prefix in any case) or NAME alone, up to 256 bytes, compared without
// regard to ASCII case. The socket's file name is NAME in small letters with every byte but
// letters, digits, '-' and '_' written as %XX; the owning server holds an flock on NAME@server,
// so a server that dies frees the name at once.
//
// When a client connects, the server answers with one byte (kPipeAcceptByte) before any data;
// OpenPipe() takes it, so both ends see only the bytes the other wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace k72::platform {

inline constexpr uint32_t kPipeWaitForever = 0xFFFFFFFFu;
inline constexpr size_t kMaxPipeNameLength = 256;
inline constexpr uint8_t kPipeAcceptByte = 0x06;

// One end of a connected pipe, on the client or the server side. Move-only; closes on
// destruction. One thread at a time.
class PipeConnection {
 public:
  PipeConnection() = default;
  explicit PipeConnection(int fd) : fd_(fd) {}
  ~PipeConnection() { Close(); }
  PipeConnection(PipeConnection &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  PipeConnection &operator=(PipeConnection &&other) noexcept;
  PipeConnection(const PipeConnection &) = delete;
  PipeConnection &operator=(const PipeConnection &) = delete;

  bool valid() const { return fd_ >= 0; }
  // The socket, for callers that poll() several pipes at once.
  int fd() const { return fd_; }

  // Looks at up to size waiting bytes without removing them (buffer may be null with size 0).
  // copied gets the bytes copied, available all bytes waiting (either may be null). False with
  // kErrorBrokenPipe when the other end has closed and nothing is left to read, or
  // kErrorInvalidHandle on a closed connection; a pipe with nothing waiting is not a failure.
  bool Peek(void *buffer, size_t size, size_t *copied, size_t *available);

  // Waits at most timeout_ms until a byte is waiting or the other end closed; false on time-out.
  bool WaitReadable(uint32_t timeout_ms);

  // Waits at most timeout_ms for the first byte, then takes what is waiting, up to size.
  // Returns the bytes read; 0 with kErrorTimeout when nothing came (or size is 0, without an
  // error), -1 with kErrorBrokenPipe when the other end closed.
  int64_t Read(void *buffer, size_t size, uint32_t timeout_ms);

  // Reads exactly size bytes before the deadline; false (with kErrorTimeout or
  // kErrorBrokenPipe) otherwise, when the bytes already read are lost.
  bool ReadExact(void *buffer, size_t size, uint32_t timeout_ms);

  // Writes all size bytes, waiting at most timeout_ms for room in the pipe. Returns the bytes
  // written: size on success, fewer with kErrorTimeout or kErrorBrokenPipe.
  int64_t Write(const void *data, size_t size, uint32_t timeout_ms);

  void Close() noexcept;

 private:
  int fd_ = -1;
};

// Opens the client end of the pipe name, waiting at most wait_ms for the server to take the
// connection. An invalid connection on failure, with the last error kErrorFileNotFound (no
// server owns the name), kErrorPipeBusy (the server serves another client or is not accepting
// yet; try again), kErrorInvalidName or kErrorAccessDenied.
PipeConnection OpenPipe(std::string_view name, uint32_t wait_ms = 1000);

// The server of one pipe name. Move-only; closes on destruction.
class PipeServer {
 public:
  PipeServer() = default;
  ~PipeServer() { Close(); }
  PipeServer(PipeServer &&other) noexcept;
  PipeServer &operator=(PipeServer &&other) noexcept;
  PipeServer(const PipeServer &) = delete;
  PipeServer &operator=(const PipeServer &) = delete;

  // Takes the name and starts listening: clients that open it from now on are queued until
  // Accept(). False with kErrorAlreadyExists (another server owns the name), kErrorInvalidName,
  // kErrorPathNotFound (no pipe folder in the machine) or kErrorAccessDenied.
  bool Create(std::string_view name);

  // Waits at most timeout_ms for a client and returns its connection (kErrorTimeout and an
  // invalid connection when none came). From then until the next Accept() the pipe is busy:
  // other clients are turned away.
  PipeConnection Accept(uint32_t timeout_ms);

  // Stops listening, removes the socket and frees the name. Open connections stay usable.
  void Close() noexcept;

  bool valid() const { return lock_fd_ >= 0; }
  const std::filesystem::path &socket_path() const { return socket_path_; }

 private:
  bool Listen();

  std::filesystem::path socket_path_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
};

// The socket file of a pipe name in the current machine; empty for an invalid name.
std::filesystem::path PipeSocketPath(std::string_view name);

}  // namespace k72::platform
