// A client session against a real printer line: the session's client is one end of a socket
// pair, the printer the master side of a pseudo-terminal that the line opens as pty:PATH.
#include "client_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "device_link.h"
#include "packet.h"

namespace k72::monitor {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Builds one request packet. Write and read get the long header and every other kind the short
// one; a write's count is always its own data length. The buffer starts at the long size and is
// cut to what EncodeRequestHeader reports, then the data follows. For example,
// Request(kRequestWrite, 2, {0x1D, 0x61, 0x16}) gives a long header with data length 3 and count
// 3, then those three bytes.
Bytes Request(uint32_t kind, uint32_t sequence, Bytes data = {}, uint32_t count = 0,
              uint32_t timeout_ms = 1000) {
  RequestHeader header;
  header.header_length = (kind == kRequestWrite || kind == kRequestRead) ? kLongRequestHeaderBytes
                                                                         : kShortRequestHeaderBytes;
  header.kind = kind;
  header.sequence = sequence;
  header.data_length = static_cast<uint32_t>(data.size());
  header.count = kind == kRequestWrite ? header.data_length : count;
  header.timeout_ms = timeout_ms;
  Bytes bytes(kLongRequestHeaderBytes);
  bytes.resize(EncodeRequestHeader(bytes.data(), header));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// The fields Receive decodes from one reply. A Receive that times out returns it with kind and
// sequence 0, so any sequence check then fails.
struct Reply {
  uint32_t kind = 0;
  uint32_t sequence = 0;
  uint32_t value = 0;
  Bytes data;
};

// The test holds client_, the other end of the socket pair the session reads, and printer_, the
// pty master; the slave stays open until the rig is destroyed.
class SessionRig {
 public:
  SessionRig() : link_("TEST") {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client_ = pair[0];
    session_ = std::make_unique<ClientSession>(platform::PipeConnection(pair[1]), "TEST", 1);
    int slave = -1;
    char name[128] = {};
    EXPECT_EQ(::openpty(&printer_, &slave, name, nullptr, nullptr), 0);
    ::fcntl(printer_, F_SETFL, O_NONBLOCK);
    slave_ = slave;
    // The line opens the slave by its path, as it would a configured pty device.
    link_.SetDevice(std::string("pty:") + name);
    // Each test starts with a live line; a failure here is only recorded, and the test goes on.
    EXPECT_TRUE(Pump([&] { return link_.connected(); }));
  }
  ~SessionRig() {
    if (client_ >= 0) ::close(client_);
    ::close(printer_);
    ::close(slave_);
  }

  // Runs the session and the line as the port's worker does until done() or timeout_ms.
  bool Pump(const std::function<bool()> &done, int timeout_ms = 3000) {
    // Each round runs Maintain and Advance with the same time, then checks done. The deadline is
    // checked only after done, so a last round always runs. A poll of at most 5 ms then hands each
    // side its own revents.
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto now = Clock::now();
      link_.Maintain(now);
      session_->Advance(link_, now);
      if (done()) return true;
      if (now >= end) return false;
      pollfd fds[2] = {{link_.fd(), link_.events(), 0}, {session_->fd(), session_->events(), 0}};
      ::poll(fds, 2, 5);
      link_.OnEvents(fds[0].revents, Clock::now());
      session_->OnEvents(fds[1].revents, Clock::now());
    }
  }

  void Send(const Bytes &bytes) {
    ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Bytes readable without blocking; 0 when the ioctl fails, since n starts at 0.
  size_t Waiting(int fd) {
    int n = 0;
    ::ioctl(fd, FIONREAD, &n);
    return static_cast<size_t>(n);
  }
  // The next reply, pumping the session until it is there.
  Reply Receive(int timeout_ms = 3000) {
    Reply reply;
    uint8_t header[kReplyHeaderBytes];
    // Waits for a whole header before recv, so the recv below never gets part of one.
    if (!Pump([&] { return Waiting(client_) >= kReplyHeaderBytes; }, timeout_ms)) return reply;
    EXPECT_EQ(::recv(client_, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
    EXPECT_EQ(GetLe32(header), kPacketMagic);
    EXPECT_EQ(GetLe32(header + 4), kReplyHeaderBytes);
    // Header layout as decoded here: magic at 0, header length at 4, kind at 12, data length at
    // 16, sequence at 20, value at 24.
    reply.kind = GetLe32(header + 12);
    reply.sequence = GetLe32(header + 20);
    reply.value = GetLe32(header + 24);
    reply.data.resize(GetLe32(header + 16));
    if (!reply.data.empty()) {
      EXPECT_TRUE(Pump([&] { return Waiting(client_) >= reply.data.size(); }));
      EXPECT_EQ(::recv(client_, reply.data.data(), reply.data.size(), 0),
                static_cast<ssize_t>(reply.data.size()));
    }
    return reply;
  }
  // Bytes the printer received, waiting until n are there.
  Bytes PrinterReads(size_t n) {
    Bytes bytes;
    // Reads inside the condition so the line and session keep working between reads. It asks for
    // at most n minus what it has, so no byte past n is taken; on time-out it returns fewer.
    Pump([&] {
      uint8_t buffer[4096];
      const ssize_t got = ::read(printer_, buffer, std::min(sizeof buffer, n - bytes.size()));
      if (got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
      return bytes.size() >= n;
    });
    return bytes;
  }
  void PrinterSends(const Bytes &bytes) {
    ASSERT_EQ(::write(printer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int client_ = -1;
  int printer_ = -1;
  int slave_ = -1;
  DeviceLink link_;
  std::unique_ptr<ClientSession> session_;
};

// All five requests go in one send, and the replies must still come one by one in order. The
// printer sends five bytes to a read of four: the reply holds the first four with value 4, and the
// read-clear then discards the fifth.
TEST(ClientSessionTest, RequestsAreAnsweredInOrderWithTheirSequenceNumbers) {
  SessionRig rig;
  Bytes stream;
  for (const Bytes &request :
       {Request(kRequestOpen, 1), Request(kRequestWrite, 2, {0x1D, 0x61, 0x16}),
        Request(kRequestRead, 3, {}, 4), Request(kRequestReadClear, 4), Request(kRequestClose, 5)})
    stream.insert(stream.end(), request.begin(), request.end());
  rig.Send(stream);

  Reply open = rig.Receive();
  EXPECT_EQ(open.kind, kReplyAcknowledge);
  EXPECT_EQ(open.sequence, 1u);
  Reply write = rig.Receive();
  EXPECT_EQ(write.sequence, 2u);
  // A write's value is the count of bytes accepted, here all 3.
  EXPECT_EQ(write.value, 3u);
  EXPECT_EQ(rig.PrinterReads(3), (Bytes{0x1D, 0x61, 0x16}));
  rig.PrinterSends({0x80, 0x00, 0x19, 0x00, 0xEE});
  Reply read = rig.Receive();
  EXPECT_EQ(read.sequence, 3u);
  EXPECT_EQ(read.data, (Bytes{0x80, 0x00, 0x19, 0x00}));
  EXPECT_EQ(read.value, 4u);
  EXPECT_EQ(rig.Receive().sequence, 4u);
  EXPECT_TRUE(rig.link_.received().empty()) << "read-clear leaves the fifth byte behind";
  EXPECT_EQ(rig.Receive().sequence, 5u);
  EXPECT_TRUE(rig.Pump([&] { return rig.session_->finished(); })) << "a close ends the session";
}

// The three bytes are already at the line before the read asks for 8. The read waits its whole 150
// ms and answers with 3; 140 leaves slack for timing.
TEST(ClientSessionTest, ReadGivesWhatCameWithinItsTimeOut) {
  SessionRig rig;
  rig.PrinterSends({0x01, 0x02, 0x03});
  ASSERT_TRUE(rig.Pump([&] { return rig.link_.received().size() == 3; }));
  const auto start = Clock::now();
  rig.Send(Request(kRequestRead, 1, {}, 8, 150));
  Reply partial = rig.Receive();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
  EXPECT_EQ(partial.kind, kReplyAcknowledge);
  EXPECT_EQ(partial.data, (Bytes{0x01, 0x02, 0x03}));

  rig.Send(Request(kRequestRead, 2, {}, 0, 0));
  EXPECT_TRUE(rig.Receive().data.empty());
  // The first read handed out all three bytes, so nothing is left for this one.
  rig.Send(Request(kRequestRead, 3, {}, 2, 0));
  EXPECT_TRUE(rig.Receive().data.empty()) << "time-out 0 answers at once with what is there";
}

TEST(ClientSessionTest, WriteThePrinterDoesNotTakeIsAcknowledgedWithTheCountAccepted) {
  SessionRig rig;
  // The printer reads nothing: the terminal's buffer fills, the line's queue fills, and the
  // time-out runs out with most of the data still at the client.
  const Bytes data(4u << 20, 0x41);
  Bytes request = Request(kRequestWrite, 1, data, 0, 200);
  // A separate thread sends, because once the socket buffer fills the send blocks until the
  // session reads, and the session runs only while this thread pumps.
  std::thread writer([&] {
    size_t done = 0;
    while (done < request.size()) {
      const ssize_t n =
          ::send(rig.client_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  });
  Reply reply;
  // Receive pumps by itself inside this Pump's condition; the outer pump only waits for a header's
  // worth of bytes.
  EXPECT_TRUE(rig.Pump(
      [&] {
        if (rig.Waiting(rig.client_) < kReplyHeaderBytes) return false;
        reply = rig.Receive();
        return true;
      },
      10000));
  // The writer can end only as the session reads past the rest of the request, so the join comes
  // after the reply.
  writer.join();
  EXPECT_EQ(reply.kind, kReplyAcknowledge);
  EXPECT_GT(reply.value, 0u);
  EXPECT_LT(reply.value, data.size());
  // The rest of the data was read past: the next request is understood.
  rig.Send(Request(kRequestReadClear, 2));
  Reply next = rig.Receive();
  EXPECT_EQ(next.sequence, 2u);
  EXPECT_EQ(next.kind, kReplyAcknowledge);
}

TEST(ClientSessionTest, UnknownKindsAreRefusedAndTheSessionGoesOn) {
  SessionRig rig;
  // Kind 5 with two data bytes: the refusal keeps sequence 1, and the two bytes are skipped so the
  // open after them is read as a request.
  rig.Send(Request(5, 1, {0xAB, 0xCD}));
  Reply refused = rig.Receive();
  EXPECT_EQ(refused.kind, kReplyRefuse);
  EXPECT_EQ(refused.sequence, 1u);
  rig.Send(Request(kRequestOpen, 2));
  EXPECT_EQ(rig.Receive().kind, kReplyAcknowledge);
  EXPECT_FALSE(rig.session_->finished());
}

// Each case gets a fresh rig, and the session must end by itself.
TEST(ClientSessionTest, BadClientsAreDropped) {
  Bytes bad_magic = Request(kRequestOpen, 1);
  // Changes the magic's second byte.
  bad_magic[1] = 0;
  Bytes bad_length = Request(kRequestOpen, 1);
  PutLe32(bad_length.data() + 4, 28);
  Bytes too_long = Request(kRequestWrite, 1);
  // Offset 16 is the data length.
  PutLe32(too_long.data() + 16, kMaxRequestData + 1);
  Bytes half = Request(kRequestOpen, 1);
  half.resize(10);
  const struct {
    const char *name;
    Bytes stream;
    bool hang_up;
  } kCases[] = {
      {"wrong magic", bad_magic, false},
      {"header length 28", bad_length, false},
      {"data beyond 16 MiB", too_long, false},
      {"gone in the middle of a header", half, true},
      {"gone in the middle of the data",
       [] {
         // Cut to 50 bytes, short of its header and 100 data bytes together.
         Bytes write = Request(kRequestWrite, 1, Bytes(100, 0x20));
         write.resize(50);
         return write;
       }(),
       true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    SessionRig rig;
    rig.Send(c.stream);
    // Only the hang-up cases close the client; the others stay connected, so the session must drop
    // them for what they sent alone.
    if (c.hang_up) {
      ::close(rig.client_);
      rig.client_ = -1;
    }
    EXPECT_TRUE(rig.Pump([&] { return rig.session_->finished(); }));
  }
}

TEST(ClientSessionTest, AWholeWriteStillReachesThePrinterWhenTheClientLeavesAtOnce) {
  SessionRig rig;
  // The whole packet is in the socket before the close, so the session still writes all three
  // bytes to the printer and only then finishes.
  rig.Send(Request(kRequestWrite, 1, {0x48, 0x69, 0x00}));
  ::close(rig.client_);
  rig.client_ = -1;
  EXPECT_EQ(rig.PrinterReads(3), (Bytes{0x48, 0x69, 0x00}));
  EXPECT_TRUE(rig.Pump([&] { return rig.session_->finished(); }));
}

}  // namespace
}  // namespace k72::monitor
