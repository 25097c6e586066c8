// Direct I/O (K72Sdk_Pio...) against the real port monitor and virtual printer, and against a
// small fake monitor in the test for replies a real monitor never sends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/pipe.h"
#include "K72SDK.h"
#include "chain_processes.h"
#include "sdk_test_machine.h"

namespace k72::sdk {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;
using monitor::testing::WaitFor;

// SetUp installs this printer. StartChain points its port K72PORT1 at the virtual printer, and
// FakeMonitor listens on kPipe, so opening this printer reaches whichever monitor is running.
constexpr char kPrinter[] = "K-72 Receipt";
constexpr char kPipe[] = "\\\\.\\pipe\\K72PM-PORT-K72PORT1";
// These are the four bytes the virtual printer answers to the request in Status. They are only
// ever compared as a whole.
const Bytes kNewPrinterStatus = {0x80, 0x00, 0x19, 0x00};

// Reads four bytes as a little-endian value. Byte 3 is cast first because a uint8_t shifted by 24
// is promoted to int, and values of 0x80 and above would not fit a signed int.
uint32_t Le32(const uint8_t *bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
// Appends the value low byte first, so 0x00000103 becomes 03 01 00 00.
void PutLe32(Bytes &bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A reply as a monitor writes it.
Bytes ReplyBytes(uint32_t kind, uint32_t sequence, uint32_t value, const Bytes &data = {},
                 uint32_t magic = 0xAA55) {
  // The header is seven 32-bit fields, 28 bytes: magic, the header length 28 itself, a zero, kind,
  // data length, sequence and value. The data follows. Tests here use kind 6 for an
  // acknowledgement and 0x15 for a refusal, and build malformed replies by changing magic or the
  // length field.
  Bytes reply;
  for (uint32_t field : {magic, 28u, 0u, kind, static_cast<uint32_t>(data.size()), sequence, value})
    PutLe32(reply, field);
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

// A monitor in the test: serves the pipe one client at a time and answers each request with
// what answer() returns (by default an acknowledgement, a write's with its data length).
class FakeMonitor {
 public:
  // A request as the fake reads it. The first 24 bytes are always read. A header_length of 32 adds
  // count and timeout, which stay 0 otherwise, and data_length bytes of data follow. The four
  // bytes before header_length are read but not kept.
  struct Request {
    uint32_t header_length, thread, kind, data_length, sequence, count, timeout;
    Bytes data;
  };
  using Answer = std::function<Bytes(const Request &)>;

  // The pipe is created before the serving thread starts, so a client that opens right after
  // construction finds it. A null answer selects the default reply in Serve.
  explicit FakeMonitor(Answer answer = nullptr) : answer_(std::move(answer)) {
    EXPECT_TRUE(server_.Create(kPipe));
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve only checks stop_ between short waits, so join returns soon after stop_ is set.
  ~FakeMonitor() {
    stop_ = true;
    thread_.join();
  }
  // Returns a copy taken under the lock, because Serve appends from its own thread while the test
  // reads.
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Counts accepted connections. A count of 0 shows that no call reached the pipe.
  int clients() const { return clients_; }

 private:
  // The outer loop accepts one client and serves it until a read fails. Only then is the next
  // client accepted. The short waits in Accept and WaitReadable let both loops see stop_.
  void Serve() {
    while (!stop_) {
      platform::PipeConnection client = server_.Accept(20);
      if (!client.valid()) continue;
      ++clients_;
      while (!stop_) {
        uint8_t head[32];
        // Nothing is readable yet, so the loop goes round to check stop_ again instead of blocking
        // in ReadExact.
        if (!client.WaitReadable(20)) continue;
        // A failed or short read ends this client, and the outer loop goes back to Accept.
        if (!client.ReadExact(head, 24, 1000)) break;
        Request request{Le32(head + 4),
                        Le32(head + 8),
                        Le32(head + 12),
                        Le32(head + 16),
                        Le32(head + 20),
                        0,
                        0,
                        {}};
        // Only a 32-byte header carries count and timeout. In
        // RequestsCarryTheirFieldsAndSequenceNumbers, open, read-clear and close send 24 bytes,
        // while writes and reads send 32.
        if (request.header_length == 32) {
          if (!client.ReadExact(head + 24, 8, 1000)) break;
          request.count = Le32(head + 24);
          request.timeout = Le32(head + 28);
        }
        // A data_length of zero skips ReadExact. Otherwise the whole data must arrive within the
        // wait, or the client is dropped.
        request.data.resize(request.data_length);
        if (request.data_length &&
            !client.ReadExact(request.data.data(), request.data_length, 1000))
          break;
        {
          // The request is recorded before any answer, so a test sees it even when the answer is
          // empty.
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        // The default reply is kind 6 with the request's sequence. Its value is data_length for
        // kind 3, a write, and 0 otherwise, so a 3-byte write is acknowledged with 3.
        const Bytes reply =
            answer_ ? answer_(request)
                    : ReplyBytes(6, request.sequence, request.kind == 3 ? request.data_length : 0);
        // An empty answer sends nothing. AFailedOpenClosesThePipeAndKeepsItsError uses this to
        // make the open wait out its time-out.
        if (!reply.empty()) client.Write(reply.data(), reply.size(), 1000);
      }
    }
  }

  Answer answer_;
  platform::PipeServer server_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> clients_{0};
  std::mutex mutex_;
  std::vector<Request> requests_;
};

// The fixture is the SDK test machine with kPrinter installed. Only tests that call StartChain run
// the real monitor and virtual printer; the others use FakeMonitor or no monitor at all.
class DirectIoTest : public testing::SdkMachine {
 protected:
  void SetUp() override {
    SdkMachine::SetUp();
    AddPrinter(kPrinter);
  }
  // The virtual printer on the printer's port and the monitor serving it.
  void StartChain() {
    // The printer process is made first because its device is what the port is pointed at. The
    // monitor starts last and is waited for until it serves the K72PORT1 pipe, so an open right
    // after StartChain finds it.
    printer_ = std::make_unique<VirtualPrinterProcess>();
    ASSERT_TRUE(spooler_->SetPortDevice("K72PORT1", printer_->device()));
    monitor_ = std::make_unique<MonitorProcess>();
    ASSERT_TRUE(monitor_->WaitForPipe("K72PORT1"));
  }
  // Releases the monitor, then the printer, the reverse of StartChain. Both are null when
  // StartChain was never called.
  void TearDown() override {
    monitor_.reset();
    printer_.reset();
    SdkMachine::TearDown();
  }

  std::unique_ptr<VirtualPrinterProcess> printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

// A status request written and its answer read, as the tools do it.
Bytes Status(PrinterConnection connection) {
  static const uint8_t request[] = {0x1D, 0x61, 0x16};
  // Read-clear first drops any answer left from an earlier command, so the bytes read next answer
  // this request. Any failure returns an empty vector, which never equals kNewPrinterStatus.
  if (K72Sdk_PioPrinterReadClear(connection) != 1) return {};
  if (K72Sdk_PioPrinterWrite(connection, request, 3, 1000) != 3) return {};
  Bytes answer(4);
  // Read returns the count stored or -1. Taking the max with 0 turns -1 into an empty answer, and
  // a short read leaves fewer than 4 bytes.
  answer.resize(
      static_cast<size_t>(std::max(0, K72Sdk_PioPrinterRead(connection, answer.data(), 4, 1000))));
  return answer;
}

TEST_F(DirectIoTest, ExchangesBytesWithThePrinterThroughTheMonitor) {
  StartChain();
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 5000);
  ASSERT_NE(connection, nullptr) << K72Pf_GetLastError();
  EXPECT_EQ(Status(connection), kNewPrinterStatus);

  // The firmware version text, and read-clear dropping an answer nobody read.
  static const uint8_t version[] = {0x1D, 0x61, 0x01};
  // The answer is 6 bytes: the five characters of V3.00 and the terminator that EXPECT_STREQ
  // relies on.
  ASSERT_EQ(K72Sdk_PioPrinterWrite(connection, version, 3, 1000), 3);
  uint8_t text[16] = {};
  EXPECT_EQ(K72Sdk_PioPrinterRead(connection, text, 6, 1000), 6);
  EXPECT_STREQ(reinterpret_cast<char *>(text), "V3.00");
  // This second version request is read for one byte only, which leaves its other 5 bytes for
  // read-clear to drop. A read with time-out 0 then finds nothing.
  ASSERT_EQ(K72Sdk_PioPrinterWrite(connection, version, 3, 1000), 3);
  EXPECT_EQ(K72Sdk_PioPrinterRead(connection, text, 1, 1000), 1);  // the answer is there
  EXPECT_EQ(K72Sdk_PioPrinterReadClear(connection), 1);
  EXPECT_EQ(K72Sdk_PioPrinterRead(connection, text, 6, 0), 0) << "read-clear dropped the rest";

  // An upload-sized block goes out whole and is acknowledged with its length.
  Bytes pieces;
  // Each piece's 27 bytes hold its index, so no two pieces are alike.
  for (size_t i = 0; i < 151; ++i) {  // 151 data pieces of 27 bytes: 4681 bytes
    pieces.insert(pieces.end(), {0x1B, 0xCD, 0x1B, 0xF7});
    pieces.insert(pieces.end(), 27, static_cast<uint8_t>(i));
  }
  // Journal lines before this index belong to earlier exchanges, so counting from here sees only
  // this write's pieces.
  const unsigned from = printer_->JournalNext();
  EXPECT_EQ(
      K72Sdk_PioPrinterWrite(connection, pieces.data(), static_cast<uint32_t>(pieces.size()), 5000),
      static_cast<int>(pieces.size()));
  // The printer logs the pieces on its own side, so the count is polled until it reaches 151.
  EXPECT_TRUE(WaitFor([&] {
    int count = 0;
    for (const std::string &line : printer_->Journal(from))
      count += line.find(" DataPiece ") != std::string::npos;
    return count == 151;
  }));

  EXPECT_EQ(K72Sdk_PioPrinterClose(connection), 1);
  EXPECT_EQ(K72Sdk_PioPrinterClose(connection), 0) << "a closed connection is not one";
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_INVALID_HANDLE);
}

// A printer that takes no more bytes (a slow one has stopped reading): a large write is still
// sent whole, acknowledged with what the printer took once its time-out has run out, and the
// connection goes on working.
TEST_F(DirectIoTest, AWriteIntoAPausedPrinterIsAnsweredAtItsTimeOutAndTheConnectionLives) {
  StartChain();
  // Control's reply must start with ok: rfind at position 0 only matches a prefix.
  ASSERT_EQ(printer_->Control("set speed 1").rfind("ok", 0), 0u);
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 5000);
  ASSERT_NE(connection, nullptr) << K72Pf_GetLastError();
  // 15u << 20 is 15 × 1,048,576 = 15,728,640 bytes.
  const Bytes block(15u << 20, 0x0A);  // line feeds: 15 MiB more than the printer holds
  const auto start = Clock::now();
  // Returns the byte count the monitor acknowledged. With the printer not reading, this lies
  // strictly between 0 and the block size.
  const int taken =
      K72Sdk_PioPrinterWrite(connection, block.data(), static_cast<uint32_t>(block.size()), 1500);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_GT(taken, 0) << "the printer took its queue's worth";
  EXPECT_LT(taken, static_cast<int>(block.size()));
  EXPECT_GE(took.count(), 1400);
  EXPECT_LT(took.count(), 4000) << "answered near the time-out, not after the wait's end";

  // It reads again; working through what it holds takes seconds (minutes under sanitizers).
  ASSERT_EQ(printer_->Control("set speed 0").rfind("ok", 0), 0u);
  Bytes status;
  // Status is retried because requests queue behind the bytes the printer is still working
  // through. Each try is stored in status, so the last answer is the one checked below, and the
  // monitor's log is printed on a mismatch.
  EXPECT_TRUE(WaitFor([&] { return (status = Status(connection)).size() == 4; }, 300000))
      << "the same connection still exchanges requests";
  EXPECT_EQ(status, kNewPrinterStatus) << monitor_->Log();
  EXPECT_EQ(K72Sdk_PioPrinterClose(connection), 1);
}

TEST_F(DirectIoTest, ASecondClientWaitsUntilTheFirstCloses) {
  StartChain();
  PrinterConnection first = K72Sdk_PioPrinterOpen(kPrinter, 5000);
  ASSERT_NE(first, nullptr);
  // first_closed is set before the first close, so an open that succeeds only because of that
  // close reads it as true. A true opened_while_first_open would mean the second open returned
  // while the first was still open.
  std::atomic<bool> first_closed{false};
  std::atomic<bool> opened_while_first_open{false};
  PrinterConnection second = nullptr;
  // The second open runs on its own thread because it waits while the first connection holds the
  // monitor.
  std::thread waiter([&] {
    second = K72Sdk_PioPrinterOpen(kPrinter, 5000);
    opened_while_first_open = !first_closed;
  });
  // The first keeps working while the second tries to open (for a fifth of a second).
  const auto until = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < until) ASSERT_EQ(Status(first), kNewPrinterStatus);
  first_closed = true;
  EXPECT_EQ(K72Sdk_PioPrinterClose(first), 1);
  // The thread is joined before second is read, because the thread writes it.
  waiter.join();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(opened_while_first_open);
  EXPECT_EQ(Status(second), kNewPrinterStatus);
  K72Sdk_PioPrinterClose(second);
}

// Without StartChain no monitor serves the pipe. The bounds allow 5 of clock slack below 100 and
// scheduling delay above it.
TEST_F(DirectIoTest, OpenGivesUpAfterAbout100MsWhenNoMonitorRuns) {
  const auto start = Clock::now();
  EXPECT_EQ(K72Sdk_PioPrinterOpen(kPrinter, 0), nullptr);
  const auto took = Clock::now() - start;
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_TIMEOUT);
  EXPECT_GE(took, std::chrono::milliseconds(95));
  EXPECT_LT(took, std::chrono::milliseconds(400));
}

// The fake monitor runs so that any call reaching the pipe would show up in clients() or
// requests(). Other Printer is installed but refused, just like a missing name or null.
TEST_F(DirectIoTest, RefusedPrintersAndBadHandlesNeverTouchThePipe) {
  AddPrinter("Other Printer", "ACME LASER");
  FakeMonitor monitor;
  // Cleared first so the K72_ERROR_INVALID_HANDLE seen below comes from this open.
  K72Pf_SetLastError(0);
  EXPECT_EQ(K72Sdk_PioPrinterOpen("Other Printer", 1000), nullptr);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_INVALID_HANDLE);
  EXPECT_EQ(K72Sdk_PioPrinterOpen("No Such Printer", 1000), nullptr);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_INVALID_HANDLE);
  EXPECT_EQ(K72Sdk_PioPrinterOpen(nullptr, 1000), nullptr);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_INVALID_HANDLE);

  uint8_t byte = 0;
  // This handle points at a stack byte and was never returned by an open. Each call must reject it
  // as it rejects null.
  auto *made_up = reinterpret_cast<PrinterConnection>(&byte);
  // Each case names itself for SCOPED_TRACE, runs one call and gives the expected result: -1 for
  // write and read, 0 for read-clear and close. Every case must also set K72_ERROR_INVALID_HANDLE.
  const struct {
    const char *call;
    std::function<int()> run;
    int result;
  } kCases[] = {
      {"write null", [] { return K72Sdk_PioPrinterWrite(nullptr, nullptr, 1, 100); }, -1},
      {"write made-up", [&] { return K72Sdk_PioPrinterWrite(made_up, &byte, 1, 100); }, -1},
      {"read null", [&] { return K72Sdk_PioPrinterRead(nullptr, &byte, 1, 100); }, -1},
      {"read made-up", [&] { return K72Sdk_PioPrinterRead(made_up, &byte, 1, 100); }, -1},
      {"read-clear null", [] { return K72Sdk_PioPrinterReadClear(nullptr); }, 0},
      {"close null", [] { return K72Sdk_PioPrinterClose(nullptr); }, 0},
      {"close made-up", [&] { return K72Sdk_PioPrinterClose(made_up); }, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.call);
    // Reset before each call so that a code left by the previous case cannot pass the check.
    K72Pf_SetLastError(0);
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_INVALID_HANDLE);
  }
  // Zero accepted connections shows that none of the refusals above opened the pipe.
  EXPECT_EQ(monitor.clients(), 0);

  // An open connection: no data, no buffer; and nothing sent for zero bytes.
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 1000);
  ASSERT_NE(connection, nullptr);
  K72Pf_SetLastError(0);
  // Null data on a valid connection is refused before anything is sent.
  EXPECT_EQ(K72Sdk_PioPrinterWrite(connection, nullptr, 3, 100), -1);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_INVALID_HANDLE);
  EXPECT_EQ(K72Sdk_PioPrinterRead(connection, nullptr, 3, 100), -1);
  // The reset to 0 lets the check below show that zero-byte writes and reads return 0 without
  // setting any error.
  K72Pf_SetLastError(0);
  EXPECT_EQ(K72Sdk_PioPrinterWrite(connection, &byte, 0, 100), 0);
  EXPECT_EQ(K72Sdk_PioPrinterRead(connection, &byte, 0, 100), 0);
  EXPECT_EQ(K72Pf_GetLastError(), 0u);
  // The fake recorded the open and nothing else, so none of the four calls above sent a request.
  EXPECT_EQ(monitor.requests().size(), 1u) << "only the open request";
  K72Sdk_PioPrinterClose(connection);
}

TEST_F(DirectIoTest, RequestsCarryTheirFieldsAndSequenceNumbers) {
  // With the default answers, each write is acknowledged with its length. The read gets an
  // acknowledgement with no data, so it returns 0.
  FakeMonitor monitor;
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 1000);
  ASSERT_NE(connection, nullptr);
  const uint8_t data[] = {0x1D, 0x61, 0x16};
  EXPECT_EQ(K72Sdk_PioPrinterWrite(connection, data, 3, 60000), 3);
  EXPECT_EQ(K72Sdk_PioPrinterWrite(connection, data, 3, 50), 3);
  uint8_t buffer[8];
  EXPECT_EQ(K72Sdk_PioPrinterRead(connection, buffer, 8, 50), 0);
  EXPECT_EQ(K72Sdk_PioPrinterReadClear(connection), 1);
  K72Sdk_PioPrinterClose(connection);
  // The close's request may be recorded after Close returns, so the count is polled.
  ASSERT_TRUE(WaitFor([&] { return monitor.requests().size() == 6; }));
  const auto requests = monitor.requests();
  // kind, header length, sequence, data length, count, time-out
  const uint32_t expected[6][6] = {{1, 24, 1, 0, 0, 0},   {3, 32, 2, 3, 3, 60000},
                                   {3, 32, 3, 3, 3, 100}, {4, 32, 4, 0, 8, 50},
                                   {7, 24, 5, 0, 0, 0},   {2, 24, 6, 0, 0, 0}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto &r = requests[i];
    // Every request carries the same thread value.
    EXPECT_EQ(r.thread, 0xFFFFFFFEu);
    const uint32_t seen[6] = {r.kind,        r.header_length, r.sequence,
                              r.data_length, r.count,         r.timeout};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(seen[f], expected[i][f]) << "field " << f;
  }
  // Both writes sent the same three bytes; only the first one's data is checked.
  EXPECT_EQ(requests[1].data, Bytes(data, data + 3));
}

TEST_F(DirectIoTest, MalformedRepliesEndTheWaitAndLeaveThePipeClean) {
  // The reply each read gets, by the read's count (the next exchange shows the pipe is clean).
  FakeMonitor monitor([](const FakeMonitor::Request &r) -> Bytes {
    if (r.kind != 4) return ReplyBytes(6, r.sequence, r.kind == 3 ? r.data_length : 0);
    switch (r.count) {
      case 1:  // refused
        // Kind 0x15 with one data byte. The read stores nothing.
        return ReplyBytes(0x15, r.sequence, 0, {0x11});
      case 2: {  // more data than asked
        // Five bytes arrive for a read of 2. Only the first 2 are stored.
        return ReplyBytes(6, r.sequence, 5, {1, 2, 3, 4, 5});
      }
      case 3: {  // bad magic, then what looks like a reply
        // The first reply has magic 0x55AA instead of 0xAA55, and a well-formed reply follows it.
        // The read stores neither.
        Bytes bytes = ReplyBytes(6, r.sequence, 3, {7, 7, 7}, 0x55AA);
        const Bytes more = ReplyBytes(6, r.sequence, 3, {8, 8, 8});
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
      }
      case 4: {  // a late reply to an earlier request, with data, before this one's
        // Sequence − 1 is the write acknowledged just before. Its data 9 9 9 9 is passed over, and
        // this read's own 4 3 2 1 is stored.
        Bytes bytes = ReplyBytes(6, r.sequence - 1, 4, {9, 9, 9, 9});
        const Bytes mine = ReplyBytes(6, r.sequence, 4, {4, 3, 2, 1});
        bytes.insert(bytes.end(), mine.begin(), mine.end());
        return bytes;
      }
      default:  // a header length other than 28
        // Byte 4 is the low byte of the header-length field, changed from 28 to 32. The read
        // stores none of its 5 data bytes.
        Bytes bytes = ReplyBytes(6, r.sequence, 5, {5, 5, 5, 5, 5});
        bytes[4] = 32;
        return bytes;
    }
  });
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 1000);
  ASSERT_NE(connection, nullptr);
  // Each case's count is both the read's buffer size and its request count. stored is what the
  // buffer must hold after the call.
  const struct {
    const char *reply;
    uint32_t count;
    Bytes stored;
  } kCases[] = {
      {"refused", 1, {}},          {"more data than asked", 2, {1, 2}},
      {"bad magic", 3, {}},        {"a passed-over reply with data", 4, {4, 3, 2, 1}},
      {"header length 32", 5, {}},
  };
  const uint8_t byte = 0x0A;
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.reply);
    K72Pf_SetLastError(12345);
    Bytes buffer(c.count, 0xEE);
    const int stored = K72Sdk_PioPrinterRead(connection, buffer.data(), c.count, 100);
    ASSERT_GE(stored, 0);
    buffer.resize(static_cast<size_t>(stored));
    EXPECT_EQ(buffer, c.stored);
    EXPECT_EQ(K72Pf_GetLastError(), 12345u) << "a read that gets nothing sets no error code";
    // After each malformed reply, a 1-byte write must still get the default acknowledgement of 1.
    EXPECT_EQ(K72Sdk_PioPrinterWrite(connection, &byte, 1, 100), 1) << "the pipe is in step";
  }
  K72Sdk_PioPrinterClose(connection);
}

TEST_F(DirectIoTest, ARefusedWriteFailsWithTheWriteError) {
  FakeMonitor monitor([](const FakeMonitor::Request &r) -> Bytes {
    // Writes (kind 3) are refused with 0x15 and everything else is acknowledged. The open
    // succeeds, and the write returns 0 with K72_ERROR_WRITE.
    return ReplyBytes(r.kind == 3 ? 0x15 : 6, r.sequence, 0);
  });
  PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 1000);
  ASSERT_NE(connection, nullptr);
  const uint8_t byte = 0x0A;
  EXPECT_EQ(K72Sdk_PioPrinterWrite(connection, &byte, 1, 100), 0);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_WRITE);
  K72Sdk_PioPrinterClose(connection);
}

TEST_F(DirectIoTest, AFailedOpenClosesThePipeAndKeepsItsError) {
  // A monitor that takes the connection but never acknowledges the open.
  FakeMonitor monitor([](const FakeMonitor::Request &) { return Bytes{}; });
  const auto start = Clock::now();
  // The open given 200 fails with the time-out error, and the whole call stays under 3500.
  EXPECT_EQ(K72Sdk_PioPrinterOpen(kPrinter, 200), nullptr);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_TIMEOUT);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
  const auto requests = monitor.requests();
  // There are at least the open and a closing request: the first has kind 1, and the last has kind
  // 2, the same kind as the close in RequestsCarryTheirFieldsAndSequenceNumbers.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front().kind, 1u);
  EXPECT_EQ(requests.back().kind, 2u) << "the clean-up says goodbye";
}

}  // namespace
}  // namespace k72::sdk
