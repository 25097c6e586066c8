// The despool channel: how the CUPS backend program "k72" hands a job to the port monitor of
// its machine and learns how it went. One connection per job on the pipe kDespoolPipeName:
//
//   backend -> monitor   "K72-DESPOOL 1\n", then "job ID\n", "port PORT\n", "printer QUEUE\n",
//                        "title TITLE\n", "wait SECONDS\n" and an empty line; then the job's
//                        bytes as "data N\n" + N bytes (N <= kDespoolChunkBytes), then "end\n"
//   monitor -> backend   "queued\n" once the job is whole, "printing\n" when the port takes it,
//                        and one verdict: "printed\n", "failed TEXT\n" (the printer does not
//                        answer), "retry TEXT\n" (the monitor stops before it was sent)
//
// A backend that closes the connection before the verdict cancels the job (CUPS ends the backend
// of a cancelled job); a monitor that closes it without a verdict asks for a retry.
//
//   kp::DespoolStream stream(kp::OpenPipe(kp::kDespoolPipeName, 5000));
//   stream.WriteText(kp::DespoolHeader(request));
//   std::string line;
//   while (stream.ReadLine(&line, kp::kPipeWaitForever) && line != "printed") ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "K72Platform/pipe.h"

namespace k72::platform {

inline constexpr std::string_view kDespoolPipeName = "K72PM-DESPOOL";
inline constexpr std::string_view kDespoolGreeting = "K72-DESPOOL 1";
inline constexpr size_t kDespoolChunkBytes = 64u << 10;
inline constexpr size_t kDespoolMaxLineBytes = 8192;

struct DespoolRequest {
  uint32_t job = 0;  // the CUPS job id
  std::string port;
  std::string printer;
  std::string title;  // control characters become '?'
  uint32_t wait_seconds = 30;
};

// The header lines of request, greeting and closing empty line included.
std::string DespoolHeader(const DespoolRequest &request);
// Takes one header line (without its '\n') into request; false for an unknown or bad line.
bool ParseDespoolHeaderLine(std::string_view line, DespoolRequest *request);

// Line and block reads over a pipe connection, with the bytes that came early kept for the next
// read. False results leave the platform's last error (kErrorTimeout, kErrorBrokenPipe,
// kErrorInvalidData for a line longer than kDespoolMaxLineBytes).
class DespoolStream {
 public:
  DespoolStream() = default;
  explicit DespoolStream(PipeConnection connection) : connection_(std::move(connection)) {}

  bool valid() const { return connection_.valid(); }
  PipeConnection &connection() { return connection_; }
  // Bytes already read from the connection and not yet taken.
  bool buffered() const { return !buffer_.empty(); }

  bool ReadLine(std::string *line, uint32_t timeout_ms);
  bool ReadExact(void *data, size_t size, uint32_t timeout_ms);
  bool WriteText(std::string_view text, uint32_t timeout_ms = 10000);
  bool Write(const void *data, size_t size, uint32_t timeout_ms = 10000);

 private:
  PipeConnection connection_;
  std::string buffer_;
};

}  // namespace k72::platform
