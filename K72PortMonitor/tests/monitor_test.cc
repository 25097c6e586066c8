// K72PM as a process on a temporary machine, with the virtual printer as its printer: jobs and
// their bits, the status record, bad pipe clients, a printer that goes away and comes back.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/pipe.h"
#include "K72Platform/tick.h"
#include "chain_processes.h"
#include "packet.h"

namespace k72::monitor {
namespace {

using testing::ChainMachine;
using testing::MonitorProcess;
using testing::VirtualPrinterProcess;
using testing::WaitFor;
using Bytes = std::vector<uint8_t>;

constexpr char kPrinter[] = "K-72 Receipt";
constexpr char kPort[] = "K72PORT1";

// A pipe client that speaks the packets itself.
class RawClient {
 public:
  struct Reply {
    bool received = false;
    uint32_t kind = 0;
    uint32_t sequence = 0;
    uint32_t value = 0;
    Bytes data;
  };

  // Opens the port's pipe, retrying while it is busy, within timeout_ms.
  bool Open(int timeout_ms = 3000) {
    return WaitFor(
        [&] {
          pipe_ = platform::OpenPipe("\\\\.\\pipe\\K72PM-PORT-" + std::string(kPort), 200);
          return pipe_.valid();
        },
        timeout_ms);
  }
  bool SendRaw(const Bytes &bytes) {
    return pipe_.Write(bytes.data(), bytes.size(), 2000) == static_cast<int64_t>(bytes.size());
  }
  Reply Exchange(uint32_t kind, const Bytes &data = {}, uint32_t count = 0,
                 uint32_t timeout_ms = 1000) {
    RequestHeader header;
    header.header_length = (kind == kRequestWrite || kind == kRequestRead)
                               ? kLongRequestHeaderBytes
                               : kShortRequestHeaderBytes;
    header.kind = kind;
    header.sequence = ++sequence_;
    header.data_length = static_cast<uint32_t>(data.size());
    header.count = kind == kRequestWrite ? header.data_length : count;
    header.timeout_ms = timeout_ms;
    Bytes request(kLongRequestHeaderBytes);
    request.resize(EncodeRequestHeader(request.data(), header));
    request.insert(request.end(), data.begin(), data.end());
    Reply reply;
    if (!SendRaw(request)) return reply;
    uint8_t head[kReplyHeaderBytes];
    if (!pipe_.ReadExact(head, sizeof head, timeout_ms + 3000)) return reply;
    reply.received = GetLe32(head) == kPacketMagic;
    reply.kind = GetLe32(head + 12);
    reply.sequence = GetLe32(head + 20);
    reply.value = GetLe32(head + 24);
    reply.data.resize(GetLe32(head + 16));
    if (!reply.data.empty() && !pipe_.ReadExact(reply.data.data(), reply.data.size(), 3000))
      reply.received = false;
    return reply;
  }
  // The printer's four status bytes, asked for through the pipe.
  Bytes Status() {
    Exchange(kRequestReadClear);
    const Reply write = Exchange(kRequestWrite, {0x1D, 0x61, 0x16});
    if (write.value != 3) return {};
    return Exchange(kRequestRead, {}, 4, 2000).data;
  }
  void Close() {
    Exchange(kRequestClose);
    pipe_.Close();
  }
  platform::PipeConnection &pipe() { return pipe_; }

 private:
  platform::PipeConnection pipe_;
  uint32_t sequence_ = 0;
};

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.AddPrinter(kPrinter, kPort, printer_.device());
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    ASSERT_TRUE(monitor_->WaitForPipe(kPort));
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "monitor log:\n" << monitor_->Log();
  }

  K72PrinterStatus Record() { return machine_.StatusRecord(kPrinter); }
  void PresetJobBits(uint8_t job, uint32_t bits) {
    // Under the global lock, as the SDK does: the monitor writes the record meanwhile.
    K72GlobalLock *lock = K72Tb_MxLockGblMutex();
    K72PrinterHandle *handle = platform::OpenPrinter(kPrinter, platform::kPrinterAllAccess);
    ASSERT_NE(handle, nullptr);
    K72PrinterStatus record{};
    K72Tb_RdPrinterStatus(handle, &record, sizeof record, 1, 0);
    record.jobStatus[job] = bits;
    K72Tb_RdPrinterStatus(handle, &record, sizeof record, 0, 1);
    platform::ClosePrinter(handle);
    K72Tb_MxUnlockGblMutex(lock);
  }
  // The journal lines (from `from` on) whose command is name.
  std::vector<std::string> JournalOf(const std::string &name, unsigned from = 1) {
    std::vector<std::string> found;
    for (const std::string &line : printer_.Journal(from))
      if (line.find(" " + name + " ") != std::string::npos) found.push_back(line);
    return found;
  }

  ChainMachine machine_;
  VirtualPrinterProcess printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

Bytes TextJob(const std::string &text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0x00);
  bytes.push_back(0x0A);
  for (uint8_t byte : {0x1B, 0xCD, 0x04, 0xE8, 0x01, 0x01, 0x00, 0x00}) bytes.push_back(byte);
  return bytes;
}

TEST_F(MonitorTest, JobsPrintInOrderAndTheirNumbersAreConfirmed) {
  PresetJobBits(7, 0x03);  // spooling and spooled, as the SDK leaves a job
  PresetJobBits(8, 0x03);
  const unsigned from = printer_.JournalNext();
  ASSERT_TRUE(machine_.Spool(kPrinter, "Receipt [07]", TextJob("first")));
  ASSERT_TRUE(machine_.Spool(kPrinter, "Plain", TextJob("plain")));
  ASSERT_TRUE(machine_.Spool(kPrinter, "Receipt [08]", TextJob("third")));

  ASSERT_TRUE(WaitFor([&] { return (Record().jobStatus[8] & 0x10) != 0; }));
  const K72PrinterStatus record = Record();
  EXPECT_EQ(record.jobStatus[7], 0x1Fu);
  EXPECT_EQ(record.jobStatus[8], 0x1Fu);
  EXPECT_EQ(record.confirmedJobNumber, 8);
  EXPECT_TRUE(WaitFor([&] { return machine_.QueuedJobs(kPrinter) == 0; }))
      << "printed jobs leave the queue";

  // On the line: each job whole, in order; a status request after each numbered job only.
  std::vector<std::string> order;
  for (const std::string &line : printer_.Journal(from)) {
    for (const char *text : {"first", "plain", "third"})
      if (line.find(std::string("text=\"") + text + "\"") != std::string::npos)
        order.push_back(text);
    if (line.find(" StatusRequest ") != std::string::npos &&
        line.find("request=02") != std::string::npos)
      order.push_back("confirm");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "confirm", "plain", "third", "confirm"}));
}

TEST_F(MonitorTest, AJobWaitsWhileThePrinterIsOutOfPaper) {
  ASSERT_EQ(printer_.Control("set paper-out on").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return (Record().printerStatus & 0x40u) != 0; }));
  PresetJobBits(3, 0x03);
  const unsigned from = printer_.JournalNext();
  ASSERT_TRUE(machine_.Spool(kPrinter, "Receipt [03]", TextJob("waits")));
  ASSERT_TRUE(
      WaitFor([&] { return monitor_->Log().find("reports paper out") != std::string::npos; }));
  EXPECT_EQ(machine_.QueuedJobs(kPrinter), 1u);
  EXPECT_EQ(Record().jobStatus[3], 0x03u) << "not sent, so neither printing nor printed";
  ASSERT_EQ(printer_.Control("set paper-out off").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return Record().jobStatus[3] == 0x1Fu; }));
  EXPECT_EQ(JournalOf("Text", from).size(), 1u);
}

TEST_F(MonitorTest, StatusRecordFollowsThePrinterAndAgesOutWhenItIsGone) {
  ASSERT_TRUE(WaitFor([&] {
    const K72PrinterStatus record = Record();
    return record.statusTimeStamp != 0 && std::string(record.firmwareVersion) == "V3.00";
  }));
  EXPECT_EQ(Record().printerStatus, 0x00190080u);
  ASSERT_EQ(printer_.Control("set paper-low on").rfind("ok", 0), 0u);
  EXPECT_TRUE(WaitFor([&] { return (Record().printerStatus & 0x20u) != 0; }));

  printer_.Kill();
  // The last reading stays, and its stamp ages: nothing refreshes it while the printer is gone.
  uint32_t stamp = Record().statusTimeStamp;
  ASSERT_TRUE(WaitFor([&] {
    const uint32_t now = Record().statusTimeStamp;
    if (now != stamp) stamp = now;  // a reading taken just before the printer went
    return K72Tb_LtTimGetAgeMs(stamp) >= 1000;
  }));
  EXPECT_EQ(Record().statusTimeStamp, stamp);

  ASSERT_TRUE(printer_.Restart());
  EXPECT_TRUE(WaitFor([&] { return K72Tb_LtTimGetAgeMs(Record().statusTimeStamp) < 500; }))
      << "the stamp is fresh again once the printer is back";
  RawClient client;
  ASSERT_TRUE(client.Open());
  EXPECT_EQ(client.Status(), (Bytes{0x80, 0x00, 0x19, 0x00}));
}

TEST_F(MonitorTest, ClientsReachThePrinterAgainAfterItWasKilledAndRestarted) {
  RawClient client;
  ASSERT_TRUE(client.Open());
  ASSERT_EQ(client.Status(), (Bytes{0x80, 0x00, 0x19, 0x00}));
  printer_.Kill();
  // While the printer is gone, a write is acknowledged with nothing accepted after its time-out.
  const RawClient::Reply lost = client.Exchange(kRequestWrite, {0x1D, 0x61, 0x16}, 0, 150);
  EXPECT_EQ(lost.kind, kReplyAcknowledge);
  EXPECT_EQ(lost.value, 0u);
  ASSERT_TRUE(printer_.Restart());
  EXPECT_TRUE(WaitFor([&] { return client.Status() == Bytes{0x80, 0x00, 0x19, 0x00}; }));
  client.Close();
}

TEST(MonitorJobTest, AJobCutOffByAPrinterThatWentAwayIsSentAgainWhole) {
  ChainMachine machine;
  // A slow printer on a terminal line: it stops reading once 1 MiB waits to be printed, and the
  // line holds little more, so the job stays on its way.
  VirtualPrinterProcess printer({"--speed", "1"}, VirtualPrinterProcess::Line::kPty);
  machine.AddPrinter(kPrinter, kPort, printer.device());
  MonitorProcess monitor;
  ASSERT_TRUE(monitor.WaitForPipe(kPort));
  // 1.75 MiB of text lines: more than the printer's queue and the line's buffers hold.
  Bytes job;
  std::string last;
  for (int line = 0; job.size() < (7u << 18); ++line) {
    last = "line " + std::to_string(line) + " ";
    const std::string text = last + std::string(990, '.');
    job.insert(job.end(), text.begin(), text.end());
    job.push_back(0x00);
    job.push_back(0x0A);
  }
  ASSERT_TRUE(machine.Spool(kPrinter, "Long [09]", job));
  ASSERT_TRUE(WaitFor([&] { return (machine.StatusRecord(kPrinter).jobStatus[9] & 0x04u) != 0; }));
  ASSERT_EQ(machine.StatusRecord(kPrinter).jobStatus[9] & 0x08u, 0u) << "still on its way";
  printer.Kill();
  ASSERT_TRUE(printer.Restart({}));  // back at full speed
  ASSERT_TRUE(
      WaitFor([&] { return (machine.StatusRecord(kPrinter).jobStatus[9] & 0x10u) != 0; }, 20000))
      << monitor.Log();
  EXPECT_TRUE(WaitFor([&] { return machine.QueuedJobs(kPrinter) == 0; }));
  // The printer that came back got the job from its first line to its last.
  std::string seen;
  for (const std::string &line : printer.Journal())
    if (line.find(" Text ") != std::string::npos &&
        (line.find("text=\"line 0 ") != std::string::npos ||
         line.find("text=\"" + last) != std::string::npos))
      seen += line.find("text=\"line 0 ") != std::string::npos ? "first " : "last";
  EXPECT_EQ(seen, "first last") << monitor.Log();
  EXPECT_NE(monitor.Log().find("goes back to the queue: the printer went away"), std::string::npos)
      << monitor.Log();
}

TEST_F(MonitorTest, PrintersPortsAndDevicesAddedLaterAreServed) {
  ASSERT_TRUE(WaitFor([&] { return Record().statusTimeStamp != 0; }));
  // Another maker's printer on a port of another monitor is that monitor's to serve.
  VirtualPrinterProcess kitchen;
  ASSERT_TRUE(
      machine_.spooler().AddPort("LPT1", kitchen.device(), platform::kLocalPortMonitorName));
  machine_.AddPrinter("Office", "LPT1", kitchen.device(), "Other Driver");
  ASSERT_TRUE(machine_.Spool("Office", "letter", {'x', '\n'}));
  // A second printer on a port of its own, with a printer of its own, while the monitor runs.
  machine_.AddPrinter("K-72 Kitchen", "K72PORT2", kitchen.device());
  ASSERT_TRUE(monitor_->WaitForPipe("K72PORT2"));
  EXPECT_FALSE(monitor_->WaitForPipe("LPT1", 200));
  EXPECT_EQ(machine_.QueuedJobs("Office"), 1u);
  ASSERT_EQ(kitchen.Control("set paper-low on").rfind("ok", 0), 0u);
  EXPECT_TRUE(
      WaitFor([&] { return (machine_.StatusRecord("K-72 Kitchen").printerStatus & 0x20u) != 0; }));
  EXPECT_EQ(Record().printerStatus & 0x20u, 0u) << "each port reads its own printer";

  // A third printer shares the first port; then that port moves to another printer.
  machine_.AddPrinter("K-72 Bar", kPort, printer_.device());
  EXPECT_TRUE(WaitFor([&] { return machine_.StatusRecord("K-72 Bar").statusTimeStamp != 0; }));
  VirtualPrinterProcess replacement;
  ASSERT_EQ(replacement.Control("set paper-low on").rfind("ok", 0), 0u);
  ASSERT_TRUE(machine_.spooler().SetPortDevice(kPort, replacement.device()));
  EXPECT_TRUE(WaitFor([&] {
    return (Record().printerStatus & 0x20u) != 0 &&
           (machine_.StatusRecord("K-72 Bar").printerStatus & 0x20u) != 0;
  }));
}

TEST_F(MonitorTest, BadClientsAreDroppedAndTheNextIsServed) {
  Bytes bad_magic(24, 0);
  PutLe32(bad_magic.data(), 0xAA56);
  Bytes bad_length(24, 0);
  PutLe32(bad_length.data(), kPacketMagic);
  PutLe32(bad_length.data() + 4, 20);
  Bytes too_long(32, 0);
  PutLe32(too_long.data(), kPacketMagic);
  PutLe32(too_long.data() + 4, 32);
  PutLe32(too_long.data() + 12, kRequestWrite);
  PutLe32(too_long.data() + 16, 0xFFFFFFF0u);
  Bytes half_write(32 + 10, 0x41);
  EncodeRequestHeader(half_write.data(), RequestHeader{.header_length = 32,
                                                       .kind = kRequestWrite,
                                                       .data_length = 1000,
                                                       .sequence = 1,
                                                       .count = 1000,
                                                       .timeout_ms = 1000});
  std::mt19937 random(72);
  std::vector<std::pair<std::string, Bytes>> streams = {
      {"wrong magic", bad_magic},
      {"header length 20", bad_length},
      {"data length near 4 GiB", too_long},
      {"gone in the middle of a write", half_write}};
  for (int i = 0; i < 12; ++i) {
    Bytes noise(1 + random() % 200);
    for (uint8_t &byte : noise) byte = static_cast<uint8_t>(random());
    // Half of them start like a packet, so the nonsense comes later.
    if (i % 2 == 0 && noise.size() >= 8) {
      PutLe32(noise.data(), kPacketMagic);
      PutLe32(noise.data() + 4, (random() % 2) ? 24 : 32);
    }
    streams.emplace_back("random bytes " + std::to_string(i), noise);
  }
  for (const auto &[name, stream] : streams) {
    SCOPED_TRACE(name);
    {
      RawClient bad;
      ASSERT_TRUE(bad.Open());
      bad.SendRaw(stream);
    }  // and gone
    RawClient good;
    ASSERT_TRUE(good.Open());
    EXPECT_EQ(good.Status(), (Bytes{0x80, 0x00, 0x19, 0x00}));
    good.Close();
  }
  EXPECT_NE(monitor_->Log().find("dropped: a packet without the magic value AA55"),
            std::string::npos);
}

TEST_F(MonitorTest, AJobWaitsWhileAClientHoldsThePort) {
  RawClient client;
  ASSERT_TRUE(client.Open());
  // An answered request shows that the monitor serves the client: it holds the port now.
  ASSERT_EQ(client.Status().size(), 4u);
  const unsigned from = printer_.JournalNext();
  ASSERT_TRUE(machine_.Spool(kPrinter, "Receipt [05]", TextJob("job")));
  // The client's bytes go out while the job waits.
  Bytes text = {'c', 'l', 'i', 'e', 'n', 't', 0x00};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(client.Exchange(kRequestWrite, text).value, text.size());
    EXPECT_EQ(client.Status().size(), 4u);
  }
  EXPECT_EQ(machine_.QueuedJobs(kPrinter), 1u);
  client.Close();
  ASSERT_TRUE(WaitFor([&] { return machine_.QueuedJobs(kPrinter) == 0; }));
  std::string texts;
  for (const std::string &line : JournalOf("Text", from))
    texts += line.find("\"job\"") != std::string::npos ? "J" : "C";
  EXPECT_EQ(texts, "CCCCCJ");
}

}  // namespace
}  // namespace k72::monitor
