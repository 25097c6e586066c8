/*
 * Serves one pipe client: OnEvents() moves bytes between the socket and two ByteQueues (request
 * bytes read ahead, reply bytes not yet sent), and Advance() feeds the read-ahead bytes through
 * the RequestParser and carries out one request at a time against the DeviceLink. A request lives
 * in current_ from its header until it is answered, and the parser is shared between header
 * parsing here and data handling in the per-kind helpers. Session state only moves forward:
 * peer_closed_ and closing_ lead to finished_, after which the connection is closed and nothing is
 * read or written.
 */
#include "client_session.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "log.h"

namespace k72::monitor {

ClientSession::ClientSession(platform::PipeConnection connection, std::string port, uint64_t number)
    : connection_(std::move(connection)),
      port_(std::move(port)),
      number_(number),
      last_input_(Clock::now()),
      connected_at_(last_input_) {}

int ClientSession::fd() const {
  return finished_ || peer_closed_ ? -1 : connection_.fd();
}

short ClientSession::events() const {
  short events = 0;
  // Reading stops while kInputRoom bytes are read ahead, so a fast client cannot make input_ grow
  // without bound; POLLOUT is asked for only while replies wait.
  if (input_.size() < kInputRoom) events |= POLLIN;
  if (!replies_.empty()) events |= POLLOUT;
  return events;
}

bool ClientSession::WaitingForClient() const {
  // Once all data of the current request is read, the request waits for the printer or its
  // deadline, not for the client, so it cannot count as a stall.
  return !peer_closed_ && input_.empty() && parser_.mid_request() &&
         !(current_ && current_->data_done);
}

bool ClientSession::Stalled(Clock::time_point now) const {
  return WaitingForClient() && now - last_input_ >= kStallLimit;
}

std::optional<ClientSession::Clock::time_point> ClientSession::next_event() const {
  if (finished_) return std::nullopt;
  // The earliest of the request deadline, the first-request limit (until a header has come) and
  // the stall limit (while waiting for the client).
  std::optional<Clock::time_point> next;
  if (current_) next = current_->deadline;
  if (!began_) {
    const Clock::time_point limit = connected_at_ + kFirstRequestLimit;
    if (!next || limit < *next) next = limit;
  }
  if (WaitingForClient()) {
    const Clock::time_point stall = last_input_ + kStallLimit;
    if (!next || stall < *next) next = stall;
  }
  return next;
}

void ClientSession::OnEvents(short revents, Clock::time_point now) {
  if (finished_ || peer_closed_ || revents == 0) return;
  if (revents & POLLOUT) FlushReplies();
  if (!peer_closed_ && (revents & (POLLIN | POLLHUP | POLLERR))) {
    // Only the room left below kInputRoom is read, e.g. 60 KiB waiting gives a 4 KiB read.
    const size_t room = kInputRoom - std::min(kInputRoom, input_.size());
    if (room == 0) {
      // Nothing read now: a hang-up is noticed once the requests read ahead are taken.
      if (revents & (POLLHUP | POLLERR)) peer_closed_ = true;
      return;
    }
    uint8_t *into = input_.Reserve(room);
    const ssize_t n = ::recv(connection_.fd(), into, room, MSG_DONTWAIT);
    // A failed or empty recv() commits nothing; only 0 (orderly close) or a hard error marks the
    // peer as gone, while EAGAIN and EINTR just wait for the next poll().
    input_.Commit(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) {
      last_input_ = now;
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      peer_closed_ = true;
    }
  }
}

void ClientSession::Advance(DeviceLink &link, Clock::time_point now) {
  while (!finished_) {
    if (closing_) {
      // After a close is acknowledged, the session ends once the reply is sent, or at once if
      // nobody is left to send it to.
      if (replies_.empty() || peer_closed_) Finish("closed");
      return;
    }
    if (replies_.size() > kReplyBacklog && !peer_closed_) return;  // the client must read first
    if (!current_) {
      // Only a header is expected here; a partial one is kept in the parser and input_ is drained
      // as far as it goes.
      const RequestParser::Step step = parser_.Next(input_.Front());
      input_.Consume(step.consumed);
      if (step.event == RequestParser::Event::kError) {
        Drop(DescribeError(parser_.error()).data());
        return;
      }
      // No whole header yet: the session ends only for a gone client, a stall, or no first header
      // within kFirstRequestLimit; otherwise the next event or deadline retries.
      if (step.event != RequestParser::Event::kHeader) {
        if (peer_closed_) {
          Finish(parser_.mid_request() ? "went away in the middle of a request" : "went away");
        } else if (Stalled(now)) {
          Drop("stopped in the middle of a request");
        } else if (!began_ && now - connected_at_ >= kFirstRequestLimit) {
          Drop("sent no request within 3 s of connecting");
        }
        return;
      }
      began_ = true;
      Begin(parser_.header(), link, now);
    }
    bool answered = false;
    switch (current_->header.kind) {
      case kRequestWrite:
        answered = AdvanceWrite(link, now);
        break;
      case kRequestRead:
        answered = AdvanceRead(link, now);
        break;
      case kRequestOpen:
      case kRequestClose:
      case kRequestReadClear:
        // Open, close and read-clear carry no meaning in their data, so it is read past before the
        // acknowledgement.
        if ((answered = SkipData())) {
          if (current_->header.kind == kRequestReadClear) link.received().Clear();
          Reply(kReplyAcknowledge, 0);
          closing_ = current_->header.kind == kRequestClose;
        }
        break;
      default:
        if ((answered = SkipData())) Reply(kReplyRefuse, 0);
        break;
    }
    if (!answered) {
      if (peer_closed_) {
        // Nothing more comes from the client: give up what waits for it, or for the printer on
        // its behalf; a write already complete still goes out.
        const bool needs_client = input_.empty() && !current_->data_done;
        // A write whose data is all read, with the line still connected, can still be answered by
        // the printer, so the session keeps it going.
        const bool needs_printer = current_->header.kind != kRequestWrite || !link.connected();
        if (needs_client || needs_printer) Finish("went away before its request was answered");
      } else if (Stalled(now)) {
        Drop("stopped in the middle of a request");
      }
      return;
    }
    // Answered: the loop goes on to the next request already read ahead.
    current_.reset();
  }
}

void ClientSession::Begin(const RequestHeader &header, DeviceLink &link, Clock::time_point now) {
  Request request;
  request.header = header;
  // For example, a header with timeout_ms 5000 taken at time t must be answered by t + 5 s.
  request.deadline = now + std::chrono::milliseconds(header.timeout_ms);
  // The link's flushed count at the start; the bytes accepted for this write are measured as the
  // growth from here.
  request.flushed_at_start = link.flushed();
  request.generation = link.generation();
  current_ = request;
  Debug("port %s: client %llu: request %u kind %u, %u data bytes, count %u, %u ms", port_.c_str(),
        static_cast<unsigned long long>(number_), header.sequence, header.kind, header.data_length,
        header.count, header.timeout_ms);
}

bool ClientSession::SkipData() {
  Request &request = *current_;
  // Data events are discarded; only the end of the data matters, and kNeedMore leaves the rest for
  // a later call.
  while (!request.data_done) {
    const RequestParser::Step step = parser_.Next(input_.Front());
    input_.Consume(step.consumed);
    if (step.event == RequestParser::Event::kEnd) request.data_done = true;
    if (step.event == RequestParser::Event::kNeedMore) return false;
  }
  return true;
}

bool ClientSession::AdvanceWrite(DeviceLink &link, Clock::time_point now) {
  Request &request = *current_;
  const bool late = now >= request.deadline;
  if (!request.failed) {
    // Data that began on one connection never continues on the next; and the line must come
    // before the time-out does.
    const bool line_lost =
        request.forwarding && (!link.connected() || link.generation() != request.generation);
    // Once failed, a write never recovers: its remaining data is read and dropped, and the answer
    // reports only what the line accepted.
    if (line_lost || (late && !request.data_done)) request.failed = true;
  }
  // A port without a usable device has no line to wait for.
  if (!request.failed && !request.forwarding && link.state() == DeviceLink::State::kNoDevice)
    request.failed = true;
  while (!request.data_done) {
    // A failed write reads data in any size just to drop it; a live one is capped at the link's
    // output room so the link never has to hold more than it can.
    size_t room = SIZE_MAX;
    if (!request.failed) {
      if (!link.connected()) return false;  // waits for the line until the time-out
      // Until the first byte is queued, the write follows whatever connection the line has now;
      // after that a new generation means the line was lost.
      if (!request.forwarding) request.generation = link.generation();
      room = link.output_room();
    }
    const RequestParser::Step step = parser_.Next(input_.Front(), room);
    input_.Consume(step.consumed);
    if (step.event == RequestParser::Event::kNeedMore) return false;
    if (step.event == RequestParser::Event::kEnd) request.data_done = true;
    if (step.event == RequestParser::Event::kData && !request.failed) {
      request.forwarding = true;
      link.Queue(step.data);
    }
  }
  // Every data byte is queued or dropped: answer once the line took them, it was lost, or the
  // time ran out (bytes still queued then were not accepted).
  const bool same_line = link.connected() && link.generation() == request.generation;
  // Waits while the line still works through this write's bytes and the deadline has not passed.
  if (!request.failed && same_line && link.pending_output() > 0 && !late) return false;
  // Bytes left queued on the same connection when the write is answered are discarded, so they are
  // not sent after the client was told they were not taken.
  if (link.pending_output() > 0 && same_line) link.DiscardOutput();
  // For example, flushed going from 1000 to 1300 for a 500-byte write gives 300; the cap keeps the
  // answer within the request's own length.
  const uint64_t accepted =
      std::min<uint64_t>(link.flushed() - request.flushed_at_start, request.header.data_length);
  if (accepted < request.header.data_length)
    Log("port %s: client %llu: the printer took %llu of %u bytes", port_.c_str(),
        static_cast<unsigned long long>(number_), static_cast<unsigned long long>(accepted),
        request.header.data_length);
  Reply(kReplyAcknowledge, static_cast<uint32_t>(accepted));
  return true;
}

bool ClientSession::AdvanceRead(DeviceLink &link, Clock::time_point now) {
  if (!SkipData()) return false;
  const Request &request = *current_;
  ByteQueue &received = link.received();
  const size_t wanted = std::min<size_t>(request.header.count, DeviceLink::kMaxReceived);
  // For example, count 100 with 40 bytes received waits; if the deadline then passes, the reply
  // carries those 40 bytes and the value 40.
  if (received.size() < wanted && now < request.deadline) return false;
  const size_t n = std::min(wanted, received.size());
  Reply(kReplyAcknowledge, static_cast<uint32_t>(n), received.Front().first(n));
  received.Consume(n);
  return true;
}

void ClientSession::Reply(uint32_t kind, uint32_t value, std::span<const uint8_t> data) {
  if (peer_closed_) return;  // nobody to read it
  uint8_t header[kReplyHeaderBytes];
  // The reply takes the sequence number of current_, so a reply is only made while a request is
  // current.
  EncodeReplyHeader(header, ReplyHeader{.kind = kind,
                                        .data_length = static_cast<uint32_t>(data.size()),
                                        .sequence = current_->header.sequence,
                                        .value = value});
  replies_.Append(header);
  replies_.Append(data);
  // Sent at once where the socket allows; the rest goes out on later POLLOUT events.
  FlushReplies();
}

void ClientSession::FlushReplies() {
  while (!replies_.empty() && !peer_closed_) {
    const std::span<const uint8_t> front = replies_.Front();
    const ssize_t n =
        ::send(connection_.fd(), front.data(), front.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      replies_.Consume(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A zero send or a hard error means the client is gone, so the unsent replies are discarded.
    peer_closed_ = true;
    replies_.Clear();
  }
}

// Drop() and Finish() differ only in the log line: both mark the session finished and close the
// connection.
void ClientSession::Drop(const char *why) {
  Log("port %s: client %llu dropped: %s", port_.c_str(), static_cast<unsigned long long>(number_),
      why);
  finished_ = true;
  connection_.Close();
}

void ClientSession::Finish(const char *how) {
  Log("port %s: client %llu %s", port_.c_str(), static_cast<unsigned long long>(number_), how);
  finished_ = true;
  connection_.Close();
}

}  // namespace k72::monitor
