// The despool channel's header lines and its buffered reads.
#include "K72Platform/despool_channel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"

namespace k72::platform {
namespace {

// Cuts the value to kDespoolMaxLineBytes - 16 bytes, which leaves room for the field name, its
// blank and the newline within the line limit ReadLine enforces. It turns every control byte and
// DEL into '?', so a value can never end its header line early or add a line of its own.
std::string Clean(std::string_view text) {
  std::string out(text.substr(0, kDespoolMaxLineBytes - 16));
  for (char &c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return out;
}

// Accepts plain decimal digits only: no sign, blank or empty text. Ten digits at most keeps n
// within uint64_t before the range check, so "4294967296" passes the length test but fails against
// UINT32_MAX.
bool Number(std::string_view text, uint32_t *value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

// One "name value" line per field after the greeting, and an empty line ends the header. The text
// fields go through Clean, so each fits on one line.
std::string DespoolHeader(const DespoolRequest &request) {
  std::string header(kDespoolGreeting);
  header += "\njob " + std::to_string(request.job);
  header += "\nport " + Clean(request.port);
  header += "\nprinter " + Clean(request.printer);
  header += "\ntitle " + Clean(request.title);
  header += "\nwait " + std::to_string(request.wait_seconds);
  header += "\n\n";
  return header;
}

// Splits at the first blank only, so a title may itself contain blanks. A job id of 0 is refused.
// A port is stored even when it is not a valid port name, but the result is then false. Any other
// field name gives false.
bool ParseDespoolHeaderLine(std::string_view line, DespoolRequest *request) {
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, blank);
  const std::string_view value = line.substr(blank + 1);
  if (name == "job") return Number(value, &request->job) && request->job != 0;
  if (name == "wait") return Number(value, &request->wait_seconds);
  if (name == "port") {
    request->port = value;
    return IsValidPortName(value);
  }
  if (name == "printer") {
    request->printer = Clean(value);
    return true;
  }
  if (name == "title") {
    request->title = Clean(value);
    return true;
  }
  return false;
}

// Returns whole lines without the newline and keeps any bytes after the line in buffer_, so that
// ReadExact can still use them. The length limit is checked before each further read. It fails
// when the connection reads 0 or fewer bytes.
bool DespoolStream::ReadLine(std::string *line, uint32_t timeout_ms) {
  for (;;) {
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      line->assign(buffer_, 0, end);
      buffer_.erase(0, end + 1);
      return true;
    }
    if (buffer_.size() > kDespoolMaxLineBytes) {
      SetLastError(kErrorInvalidData);
      return false;
    }
    char piece[4096];
    const int64_t n = connection_.Read(piece, sizeof piece, timeout_ms);
    if (n <= 0) return false;
    buffer_.append(piece, static_cast<size_t>(n));
  }
}

// The body's first bytes may already sit in buffer_, read along with the header lines. Those are
// handed out first, and only the rest comes from the connection.
bool DespoolStream::ReadExact(void *data, size_t size, uint32_t timeout_ms) {
  const size_t early = std::min(size, buffer_.size());
  std::memcpy(data, buffer_.data(), early);
  buffer_.erase(0, early);
  if (early == size) return true;
  return connection_.ReadExact(static_cast<char *>(data) + early, size - early, timeout_ms);
}

bool DespoolStream::WriteText(std::string_view text, uint32_t timeout_ms) {
  return Write(text.data(), text.size(), timeout_ms);
}

// True only when the connection reports every one of the size bytes as written.
bool DespoolStream::Write(const void *data, size_t size, uint32_t timeout_ms) {
  return connection_.Write(data, size, timeout_ms) == static_cast<int64_t>(size);
}

}  // namespace k72::platform
