// One direct-I/O client of a port's pipe, from the moment the pipe took it until it closes, goes
// away or is dropped. Its requests are carried out one at a time, in the order they came, and
// each is answered with its sequence number:
//
//   open, close        acknowledged (after a close the session ends and the port is free)
//   write              the data goes to the printer as the line takes it; acknowledged with the
//                      number of bytes the line accepted within the request's time-out
//   read               answered with up to count bytes the printer sent, as soon as count bytes
//                      are there or when the request's time-out runs out
//   read-clear         forgets what the printer sent and nobody read; acknowledged
//   any other kind     refused (reply kind 0x15)
//
// A client that breaks the packet rules (request_parser.h) is dropped at once; so is one that
// stops in the middle of a request for kStallLimit, and one that has not begun its first request
// (the open) within kFirstRequestLimit of connecting, as it holds the port for nothing. A client
// idle between requests after that is kept (a terminal session waits for its user). Write data is
// passed through in pieces, never held whole, so a client's claims cost no memory.
//
//   ClientSession session(std::move(connection), "K72PORT1", 1);
//   while (!session.finished()) {
//     poll session.fd() for session.events() ...
//     session.OnEvents(revents, now);
//     session.Advance(link, now);
//   }
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "K72Platform/pipe.h"
#include "byte_queue.h"
#include "device_link.h"
#include "request_parser.h"

namespace k72::monitor {

class ClientSession {
 public:
  using Clock = std::chrono::steady_clock;

  // A request begun and not finished by the client for this long drops the client.
  static constexpr auto kStallLimit = std::chrono::seconds(10);
  // A client that has not begun a request this long after connecting is dropped.
  static constexpr auto kFirstRequestLimit = std::chrono::seconds(3);
  // Request bytes read ahead at most.
  static constexpr size_t kInputRoom = 64u << 10;
  // While this many reply bytes wait for the client to read them, no further request is taken.
  static constexpr size_t kReplyBacklog = 2u << 20;

  ClientSession(platform::PipeConnection connection, std::string port, uint64_t number);

  // For poll(): -1 once the client has gone (nothing more to wait for on it).
  int fd() const;
  short events() const;
  // Reads request bytes and writes replies as poll() allows.
  void OnEvents(short revents, Clock::time_point now);
  // Carries out requests as far as the line and the client allow.
  void Advance(DeviceLink &link, Clock::time_point now);
  // When Advance() must run again without an event (a deadline); nothing when only events count.
  std::optional<Clock::time_point> next_event() const;

  // Closed, gone or dropped: the port is free for the next client or job.
  bool finished() const { return finished_; }
  uint64_t number() const { return number_; }

 private:
  struct Request {
    RequestHeader header;
    Clock::time_point deadline;
    bool data_done = false;
    // write
    uint64_t flushed_at_start = 0;
    uint64_t generation = 0;
    bool forwarding = false;  // some data went to the line
    bool failed = false;      // the rest of the data is read and dropped
  };

  // Mid-request with every byte read taken: only the client can move it on.
  bool WaitingForClient() const;
  bool Stalled(Clock::time_point now) const;
  void Begin(const RequestHeader &header, DeviceLink &link, Clock::time_point now);
  // Each returns true when the current request was answered.
  bool AdvanceWrite(DeviceLink &link, Clock::time_point now);
  bool AdvanceRead(DeviceLink &link, Clock::time_point now);
  // Reads past the current request's data; true once it has all gone by.
  bool SkipData();
  void Reply(uint32_t kind, uint32_t value, std::span<const uint8_t> data = {});
  void FlushReplies();
  void Drop(const char *why);
  void Finish(const char *how);

  platform::PipeConnection connection_;
  std::string port_;
  uint64_t number_;
  RequestParser parser_;
  ByteQueue input_;
  ByteQueue replies_;
  std::optional<Request> current_;
  bool peer_closed_ = false;
  bool closing_ = false;  // a close was acknowledged: finish once the reply is out
  bool finished_ = false;
  Clock::time_point last_input_;
  Clock::time_point connected_at_;
  bool began_ = false;  // the first request header came
};

}  // namespace k72::monitor
