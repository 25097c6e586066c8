// k72 send PRINTER (--hex BYTES | FILE) [--read N]: bytes straight to a printer through the port
// monitor (direct I/O, as the service tools send them), and what the printer answers, in hex.
//
//   k72 send "K-72 Receipt" --hex "1D 61 16" --read 4      # prints: 80 00 19 00
//   k72 send "K-72 Receipt" ticket.prn                    # or - for standard input
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "K72SDK.h"
#include "commands.h"
#include "job_stream.h"
#include "upload_state.h"

namespace k72::cli {
namespace {

// Files go out in blocks of this size, each acknowledged before the next.
constexpr size_t kBlock = 4096;

struct SendOptions {
  std::string printer;
  std::string hex;
  std::string file;
  uint32_t read = 0;
  uint32_t timeout_ms = 5000;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "1D 61 16", "1D6116", "0x1D,0x61,0x16": pairs of hex digits; blanks, commas and colons
// separate; a 0x before a group is allowed.
std::vector<uint8_t> ParseHex(const std::string &text) {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == ',' || c == ':') {
      ++at;
      continue;
    }
    size_t end = text.find_first_of(" \t,:", at);
    if (end == std::string::npos) end = text.size();
    std::string group = text.substr(at, end - at);
    at = end;
    if (group.size() > 2 && group[0] == '0' && (group[1] == 'x' || group[1] == 'X'))
      group = group.substr(2);
    if (group.size() % 2 != 0)
      throw CommandError("bad hex '" + Printable(group) + "': write every byte as two digits");
    for (size_t i = 0; i < group.size(); i += 2) {
      const int high = HexDigit(group[i]), low = HexDigit(group[i + 1]);
      if (high < 0 || low < 0)
        throw CommandError("bad hex '" + Printable(group) + "': only 0-9 and A-F");
      bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
  }
  return bytes;
}

std::string Hex(const uint8_t *bytes, size_t size) {
  std::string text;
  char digits[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

// Closes the connection when the command ends.
struct Connection {
  PrinterConnection handle;
  ~Connection() {
    if (handle != nullptr) K72Sdk_PioPrinterClose(handle);
  }
};

// Milliseconds since start, for messages that say how long a wait lasted.
uint32_t Since(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

// "within 5000 ms", or, when the wait ended early (the port monitor went away), what happened.
std::string HowLong(std::chrono::steady_clock::time_point start, uint32_t timeout_ms) {
  const uint32_t waited = Since(start);
  if (waited + 200 >= timeout_ms) return "within " + std::to_string(timeout_ms) + " ms";
  return "(the connection ended after " + std::to_string(waited) +
         " ms; is the port monitor "
         "still running?)";
}

void Send(const SendOptions &options) {
  RequireMachine();
  std::vector<uint8_t> bytes;
  std::unique_ptr<InputFile> input;
  if (!options.hex.empty()) {
    bytes = ParseHex(options.hex);
  } else if (!options.file.empty()) {
    input = std::make_unique<InputFile>(options.file);  // a file or standard input, streamed
  }
  if (bytes.empty() && !input && options.read == 0)
    throw CommandError("nothing to send: give --hex BYTES or a FILE (or --read N alone)");

  const std::string quoted = "'" + Printable(options.printer) + "'";
  auto start = std::chrono::steady_clock::now();
  Connection connection{K72Sdk_PioPrinterOpen(options.printer.c_str(), options.timeout_ms)};
  if (connection.handle == nullptr) {
    switch (K72Pf_GetLastError()) {
      case K72_ERROR_INVALID_HANDLE:
        throw CommandError(quoted + " is not a K-72 printer of this machine");
      case K72_ERROR_TIMEOUT:
        throw CommandError("the port monitor did not let " + quoted + " be opened within " +
                           std::to_string(options.timeout_ms) +
                           " ms: is it running ('k72 monitor start'), or is another program "
                           "connected to the printer?");
      default:
        throw CommandError("cannot open " + quoted + " (error " +
                           std::to_string(K72Pf_GetLastError()) + ")");
    }
  }
  // What the printer sent before is not the answer to these bytes.
  if (K72Sdk_PioPrinterReadClear(connection.handle) != 1)
    throw CommandError("the port monitor did not answer for " + quoted);
  uint64_t sent = 0;
  // Whether the bytes hold an upload command; the last bytes of a block are kept, so that a
  // command split across two blocks is seen as well.
  bool upload_seen = false;
  std::vector<uint8_t> seen_tail;
  auto send_block = [&](const uint8_t *data, uint32_t block, const std::string &of) {
    if (!upload_seen) {
      seen_tail.insert(seen_tail.end(), data, data + block);
      upload_seen = LooksLikeUpload(seen_tail);
      seen_tail.erase(seen_tail.begin(), seen_tail.end() - std::min<size_t>(3, seen_tail.size()));
    }
    start = std::chrono::steady_clock::now();
    const int taken = K72Sdk_PioPrinterWrite(connection.handle, data, block, options.timeout_ms);
    if (taken != static_cast<int>(block))
      throw CommandError("the printer took " + std::to_string(sent + std::max(taken, 0)) + " of " +
                         of + " bytes " + HowLong(start, std::min(options.timeout_ms, 10000u)) +
                         " (is it connected and on?)");
    sent += block;
  };
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    const uint32_t block = static_cast<uint32_t>(std::min(kBlock, bytes.size() - at));
    send_block(bytes.data() + at, block, std::to_string(bytes.size()));
  }
  if (input) {
    uint8_t block[kBlock];
    while (const size_t n = input->Read(block, sizeof block))
      send_block(block, static_cast<uint32_t>(n), "the file's");
  }
  if (sent > 0)
    std::fprintf(stderr, "sent %llu byte%s to %s\n", static_cast<unsigned long long>(sent),
                 sent == 1 ? "" : "s", quoted.c_str());
  if (options.read > 0) {
    std::vector<uint8_t> answer(options.read);
    start = std::chrono::steady_clock::now();
    const int got =
        K72Sdk_PioPrinterRead(connection.handle, answer.data(), options.read, options.timeout_ms);
    if (got < 0) throw CommandError("the read request did not reach the port monitor");
    if (got > 0) std::printf("%s\n", Hex(answer.data(), static_cast<size_t>(got)).c_str());
    std::fflush(stdout);
    if (static_cast<uint32_t>(got) < options.read)
      throw CommandError("the printer answered " + std::to_string(got) + " of " +
                         std::to_string(options.read) + " bytes " +
                         HowLong(start, options.timeout_ms));
  }
  if (upload_seen) {
    // The printer answers nothing to upload blocks: ask it, on a connection of its own, whether
    // it took every step.
    K72Sdk_PioPrinterClose(connection.handle);
    connection.handle = nullptr;
    CheckUploadAccepted(options.printer);
  }
}

}  // namespace

void AddSendCommand(CLI::App &app) {
  CLI::App *send = app.add_subcommand(
      "send", "Send bytes straight to a printer through the port monitor and show its answer");
  auto options = std::make_shared<SendOptions>();
  send->add_option("PRINTER", options->printer, "A K-72 printer of the machine")->required();
  CLI::Option *file = send->add_option(
      "FILE", options->file, "A file whose bytes are sent unchanged (- for standard input)");
  send->add_option("--hex", options->hex, "The bytes in hex, e.g. \"1D 61 16\"")->excludes(file);
  send->add_option("--read", options->read,
                   "Then read N bytes the printer answers and print them in hex");
  send->add_option("--timeout", options->timeout_ms,
                   "Milliseconds to wait for the monitor and the printer (default 5000)")
      ->check(CLI::Range(0u, 600000u));
  send->callback([options] { Send(*options); });
}

}  // namespace k72::cli
