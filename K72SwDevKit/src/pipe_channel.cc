#include "pipe_channel.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "K72TB.h"

namespace k72::sdk {
namespace {

constexpr uint32_t kReplyHeaderBytes = 28;
constexpr uint32_t kShortHeaderBytes = 24;
constexpr uint32_t kLongHeaderBytes = 32;
constexpr uint32_t kOpenAckWaitMs = 1000;
constexpr uint32_t kCloseAckWaitMs = 1000;
constexpr uint32_t kOpenRetryMs = 10;
constexpr uint32_t kControlTransferMs = 1000;
// Data of a reply that already began is given at least this long to arrive.
constexpr uint32_t kDataGraceMs = 100;
// A request's data goes to the pipe in pieces of this size, each with its own stall limit.
constexpr size_t kSendPiece = 256u << 10;

uint32_t GetLe32(const uint8_t *bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutLe32(uint8_t *bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Milliseconds of a limit that are left since start (toolbox ticks, as every wait here).
class Stopwatch {
 public:
  explicit Stopwatch(uint32_t limit_ms) : start_(K72Tb_LtTimGetStampMs()), limit_(limit_ms) {}
  uint32_t elapsed() const { return K72Tb_LtTimGetAgeMs(start_); }
  bool exceeded() const { return elapsed() > limit_; }
  uint32_t left() const {
    const uint32_t age = elapsed();
    return age >= limit_ ? 0 : limit_ - age;
  }

 private:
  uint32_t start_;
  uint32_t limit_;
};

}  // namespace

PipeChannel *PipeChannel::Open(const char *printerName, uint32_t timeout_ms, uint32_t *error) {
  PipeChannel *channel = new (std::nothrow) PipeChannel;
  if (channel == nullptr) {
    *error = K72_ERROR_NO_MEMORY;
    return nullptr;
  }
  // The pipe is named after the printer's port.
  auto *info = static_cast<K72PrinterInfo2 *>(K72Tb_PrtCreatePrinterInfo(printerName, 2));
  if (info == nullptr || info->portName == nullptr) {
    K72Tb_PrtDestroyPrinterInfo(info);
    delete channel;
    *error = K72_ERROR_NO_MEMORY;
    return nullptr;
  }
  try {
    channel->pipe_name_ = std::string(kPioPipePrefix) + info->portName;
  } catch (const std::bad_alloc &) {
    K72Tb_PrtDestroyPrinterInfo(info);
    delete channel;
    *error = K72_ERROR_NO_MEMORY;
    return nullptr;
  }
  K72Tb_PrtDestroyPrinterInfo(info);

  const uint32_t limit = PioLimit(timeout_ms);
  const Stopwatch since_start(limit);
  // The monitor serves one client at a time: while it is busy (or not there) the pipe does not
  // open; try again every 10 ms.
  for (;;) {
    const uint32_t wait = std::max<uint32_t>(since_start.left(), kOpenRetryMs);
    channel->pipe_ = platform::OpenPipe(channel->pipe_name_, std::min(wait, kOpenAckWaitMs));
    if (channel->pipe_.valid()) break;
    if (since_start.exceeded()) {
      Close(channel);
      *error = K72_ERROR_TIMEOUT;
      return nullptr;
    }
    platform::SleepMs(kOpenRetryMs);
  }
  channel->Drain();
  for (;;) {
    const uint32_t sequence = channel->NextSequence();
    if (channel->Send(kPioOpen, sequence, {}, false, 0, 0, kControlTransferMs) &&
        channel->Receive(nullptr, 0, kOpenAckWaitMs, sequence).acknowledged)
      return channel;
    if (since_start.exceeded()) {
      Close(channel);
      *error = K72_ERROR_TIMEOUT;
      return nullptr;
    }
    platform::SleepMs(kOpenRetryMs);
  }
}

void PipeChannel::Close(PipeChannel *channel) {
  if (channel == nullptr) return;
  if (channel->pipe_.valid()) {
    const uint32_t sequence = channel->NextSequence();
    if (channel->Send(kPioClose, sequence, {}, false, 0, 0, kControlTransferMs))
      channel->Receive(nullptr, 0, kCloseAckWaitMs, sequence);
    channel->Drain();
    channel->pipe_.Close();
  }
  channel->magic_ = 0;
  delete channel;
}

bool PipeChannel::Send(uint32_t kind, uint32_t sequence, std::span<const uint8_t> data,
                       bool long_header, uint32_t count, uint32_t timeout_ms, uint32_t stall_ms) {
  if (!pipe_.valid()) return false;
  uint8_t header[kLongHeaderBytes];
  const uint32_t header_bytes = long_header ? kLongHeaderBytes : kShortHeaderBytes;
  PutLe32(header + 0, kPioMagic);
  PutLe32(header + 4, header_bytes);
  PutLe32(header + 8, kPioThread);
  PutLe32(header + 12, kind);
  PutLe32(header + 16, static_cast<uint32_t>(data.size()));
  PutLe32(header + 20, sequence);
  if (long_header) {
    PutLe32(header + 24, count);
    PutLe32(header + 28, timeout_ms);
  }
  // Header and data leave together when the pipe has room, without copying the data; what does
  // not fit follows within transfer_ms.
  iovec pieces[2] = {{header, header_bytes}, {const_cast<uint8_t *>(data.data()), data.size()}};
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = data.empty() ? 1 : 2;
  ssize_t sent = ::sendmsg(pipe_.fd(), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    sent = 0;
  }
  size_t done = static_cast<size_t>(sent);
  const size_t total = header_bytes + data.size();
  // The rest goes out piece by piece; the stall limit starts again with every piece taken.
  while (done < total) {
    const bool in_header = done < header_bytes;
    const uint8_t *from = in_header ? header + done : data.data() + (done - header_bytes);
    const size_t rest = in_header ? header_bytes - done : total - done;
    const size_t piece = std::min<size_t>(rest, kSendPiece);
    const int64_t n = pipe_.Write(from, piece, stall_ms);
    if (n <= 0) {
      // Nothing more goes: a request cut short would garble every later one.
      if (done > 0) pipe_.Close();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Reads a reply stream from the pipe with a look-ahead of a few KiB, waiting with poll() before
// each read, so a reply that arrives in one piece costs one poll and one read. What it reads
// beyond the reply awaited is dropped with the rest of the pipe afterwards.
class ReplyReader {
 public:
  explicit ReplyReader(int fd) : fd_(fd) {}

  // Makes n bytes (at most the look-ahead) ready at data(); false when they do not come within
  // the stopwatch's time or the pipe closed.
  bool Fill(size_t n, const Stopwatch &time) {
    if (end_ - begin_ >= n) return true;
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < n) {
      const ssize_t got = ReadSome(buffer_ + end_, sizeof buffer_ - end_, time);
      if (got <= 0) return false;
      end_ += static_cast<size_t>(got);
    }
    return true;
  }
  const uint8_t *data() const { return buffer_ + begin_; }
  void Consume(size_t n) { begin_ += n; }

  // Moves up to n bytes to out (or drops them when out is null): what was read ahead first, the
  // rest straight from the pipe. Returns the bytes moved; fewer when they stopped coming.
  uint64_t Take(uint8_t *out, uint64_t n, const Stopwatch &time) {
    uint64_t done = std::min<uint64_t>(n, end_ - begin_);
    if (out != nullptr) std::memcpy(out, buffer_ + begin_, done);
    begin_ += done;
    uint8_t scratch[4096];
    while (done < n) {
      uint8_t *into = out != nullptr ? out + done : scratch;
      const uint64_t limit =
          out != nullptr ? n - done : std::min<uint64_t>(n - done, sizeof scratch);
      const size_t room = static_cast<size_t>(limit);
      const ssize_t got = ReadSome(into, room, time);
      if (got <= 0) break;
      done += static_cast<uint64_t>(got);
    }
    return done;
  }

 private:
  ssize_t ReadSome(uint8_t *into, size_t room, const Stopwatch &time) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<uint32_t>(time.left(), INT32_MAX)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return 0;
      const ssize_t got = ::recv(fd_, into, room, MSG_DONTWAIT);
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return got;  // 0: the monitor closed the pipe
    }
  }

  int fd_;
  uint8_t buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace

PipeReply PipeChannel::Receive(uint8_t *buffer, size_t capacity, uint32_t timeout_ms,
                               uint32_t sequence) {
  PipeReply reply;
  if (!pipe_.valid()) return reply;
  const Stopwatch waiting(PioLimit(timeout_ms));
  ReplyReader reader(pipe_.fd());
  for (;;) {
    // A header that does not come in time, or a pipe the monitor closed, ends the wait.
    if (!reader.Fill(kReplyHeaderBytes, waiting)) break;
    const uint8_t *header = reader.data();
    // Anything but a reply header means the stream is lost: nothing after it can be trusted.
    if (GetLe32(header) != kPioMagic || GetLe32(header + 4) != kReplyHeaderBytes) break;
    const uint32_t kind = GetLe32(header + 12);
    const uint32_t data_length = GetLe32(header + 16);
    const uint32_t replied = GetLe32(header + 20);
    const uint32_t value = GetLe32(header + 24);
    reader.Consume(kReplyHeaderBytes);
    // Data of a reply that began is given a little time even when the wait is over.
    const Stopwatch data_time(std::max(waiting.left(), kDataGraceMs));
    if (replied != sequence) {
      // A reply to an earlier request, too late: passed over whole, data and all.
      if (reader.Take(nullptr, data_length, data_time) < data_length) break;
      continue;
    }
    uint64_t wanted = 0;
    uint64_t stored = 0;
    if (kind == kPioAcknowledge) {
      reply.acknowledged = true;
      reply.value = value;
      wanted = buffer != nullptr ? std::min<uint64_t>(capacity, data_length) : 0;
      stored = reader.Take(buffer, wanted, data_time);  // a failed read stops with what came
      reply.stored = static_cast<uint32_t>(stored);
    }
    // The data beyond the buffer (or of a refusal) is read and dropped.
    if (stored == wanted) reader.Take(nullptr, data_length - stored, data_time);
    break;
  }
  Drain();
  return reply;
}

void PipeChannel::Drain() {
  if (!pipe_.valid()) return;
  int waiting = 0;
  if (::ioctl(pipe_.fd(), FIONREAD, &waiting) != 0 || waiting <= 0) return;
  uint8_t scratch[4096];
  size_t left = static_cast<size_t>(waiting);
  while (left > 0) {
    const ssize_t n = ::recv(pipe_.fd(), scratch, std::min(left, sizeof scratch), MSG_DONTWAIT);
    if (n <= 0) return;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace k72::sdk
