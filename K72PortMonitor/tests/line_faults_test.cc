// K72PM against the faults that used to lose receipts: a line held by another host, a printer
// that stops printing (paper out, cover open), a monitor killed and never reaped. Real processes:
// the monitor, the virtual printer, a temporary machine.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <string>
#include <vector>

#include "K72Platform/registry.h"
#include "chain_processes.h"
#include "port_report.h"
#include "port_worker.h"

namespace k72::monitor {
namespace {

using testing::ChainMachine;
using testing::MonitorProcess;
using testing::VirtualPrinterProcess;
using testing::WaitFor;
using Bytes = std::vector<uint8_t>;

constexpr char kPrinter[] = "K-72 Receipt";
constexpr char kPort[] = "K72PORT1";

// A receipt: its text, a line feed and, when cut, a full cut.
Bytes Receipt(const std::string &text, bool cut = true) {
  Bytes bytes(text.begin(), text.end());
  bytes.insert(bytes.end(), {0x00, 0x0A});
  if (cut) bytes.insert(bytes.end(), {0x1B, 0xCD, 0x04, 0xE8, 0x01, 0x01, 0x00, 0x00});
  return bytes;
}

// How often each text was printed, by the printer's journal.
int TimesPrinted(VirtualPrinterProcess &printer, const std::string &text, unsigned from = 1) {
  int count = 0;
  for (const std::string &line : printer.Journal(from))
    count += line.find(" Text ") != std::string::npos &&
             line.find("text=\"" + text + "\"") != std::string::npos;
  return count;
}

// What the monitor tells users about the port (port_report.h).
std::string PortValue(const std::string &name) {
  std::shared_ptr<platform::Registry> reg = platform::Registry::ForMachine();
  platform::RegistryKey key;
  platform::RegistryValue value;
  if (!reg ||
      reg->OpenKey(platform::kHkeyLocalMachine, std::string(kPortReportKey) + "\\" + kPort, &key) !=
          0 ||
      reg->GetValue(key, name, &value) != 0)
    return "";
  return value.AsString().value_or("");
}

uint32_t JobBits(ChainMachine &machine, uint8_t job) {
  return machine.StatusRecord(kPrinter).jobStatus[job];
}

// Another host holds the printer's only line: the monitor's connections are accepted and closed
// at once. No receipt may be taken into such a line; each prints once when the line is free.
TEST(LineFaultsTest, ReceiptsWaitForABusyLineAndEachPrintsOnce) {
  ChainMachine machine;
  VirtualPrinterProcess printer;
  machine.AddPrinter(kPrinter, kPort, printer.device());
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(printer.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string &line : printer.Journal())
      if (line.find("!connect") != std::string::npos) return true;
    return false;
  }));
  for (int i = 1; i <= 5; ++i)
    ASSERT_TRUE(machine.Spool(kPrinter, "Receipt [0" + std::to_string(i) + "]",
                              Receipt("receipt " + std::to_string(i))));

  MonitorProcess monitor({"--poll-ms", "100"});
  // Several connections of the monitor refused while the line is held.
  ASSERT_TRUE(WaitFor(
      [&] {
        int refused = 0;
        for (const std::string &line : printer.Journal())
          refused += line.find("!refused") != std::string::npos;
        return refused >= 3;
      },
      10000))
      << monitor.Log();
  EXPECT_EQ(machine.QueuedJobs(kPrinter), 5u) << monitor.Log();
  EXPECT_EQ(JobBits(machine, 1) & 0x08u, 0u) << "nothing was marked printed";
  EXPECT_EQ(PortValue("Last Connection Error").rfind("lost after ", 0), 0u)
      << PortValue("Last Connection Error");

  ::close(holder);
  ASSERT_TRUE(WaitFor([&] { return (JobBits(machine, 5) & 0x10u) != 0; }, 20000)) << monitor.Log();
  EXPECT_TRUE(WaitFor([&] { return machine.QueuedJobs(kPrinter) == 0; }));
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(JobBits(machine, static_cast<uint8_t>(i)), 0x1Cu);
    EXPECT_EQ(TimesPrinted(printer, "receipt " + std::to_string(i)), 1);
  }
  EXPECT_NE(printer.Control("status").find(" tickets=5 "), std::string::npos);
  EXPECT_EQ(PortValue("State"), "ready");
  EXPECT_NE(PortValue("Last Job").find("'Receipt [05]' of 'K-72 Receipt': confirmed"),
            std::string::npos)
      << PortValue("Last Job");
}

// While the cover is open the port's queue is held (and said to be); the receipt prints, and is
// confirmed, once the cover is closed.
TEST(LineFaultsTest, AReceiptQueuedWhileTheCoverIsOpenPrintsOnceItCloses) {
  ChainMachine machine;
  VirtualPrinterProcess printer;
  machine.AddPrinter(kPrinter, kPort, printer.device());
  MonitorProcess monitor({"--poll-ms", "100"});
  ASSERT_EQ(printer.Control("set cover open").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return PortValue("State") == "holding queue: cover open"; }))
      << monitor.Log();
  ASSERT_TRUE(machine.Spool(kPrinter, "Receipt [04]", Receipt("while open")));
  // The monitor keeps asking the printer and keeps the receipt.
  const unsigned from = printer.JournalNext();
  ASSERT_TRUE(WaitFor([&] {
    int polls = 0;
    for (const std::string &line : printer.Journal(from))
      polls += line.find("request=16") != std::string::npos;
    return polls >= 5;
  }));
  EXPECT_EQ(machine.QueuedJobs(kPrinter), 1u);
  EXPECT_EQ(TimesPrinted(printer, "while open"), 0);
  EXPECT_NE(monitor.Log().find("the printer reports cover open; its jobs wait"), std::string::npos)
      << monitor.Log();

  ASSERT_EQ(printer.Control("set cover closed").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return (JobBits(machine, 4) & 0x10u) != 0; })) << monitor.Log();
  EXPECT_EQ(TimesPrinted(printer, "while open"), 1);
  EXPECT_EQ(machine.QueuedJobs(kPrinter), 0u);
  EXPECT_EQ(PortValue("State"), "ready");
}

// Paper runs out while a receipt is printing: that one ends printed, not confirmed (and says
// so); once paper is back an uncut receipt is confirmed, the lost printout notwithstanding.
TEST(LineFaultsTest, AfterPaperOutAnUncutReceiptIsConfirmed) {
  ChainMachine machine;
  VirtualPrinterProcess printer({"--speed", "25"});
  machine.AddPrinter(kPrinter, kPort, printer.device());
  MonitorProcess monitor({"--poll-ms", "100"});
  Bytes long_receipt;
  for (int line = 0; line < 60; ++line) {
    const Bytes text = Receipt("long line " + std::to_string(line), false);
    long_receipt.insert(long_receipt.end(), text.begin(), text.end());
  }
  ASSERT_TRUE(machine.Spool(kPrinter, "Receipt [01]", long_receipt));
  ASSERT_TRUE(WaitFor([&] { return (JobBits(machine, 1) & 0x08u) != 0; })) << monitor.Log();
  ASSERT_EQ(printer.Control("set paper-out on").rfind("ok", 0), 0u);  // half-way through
  ASSERT_TRUE(WaitFor([&] { return machine.QueuedJobs(kPrinter) == 0; }, 20000)) << monitor.Log();
  EXPECT_EQ(JobBits(machine, 1), 0x0Cu) << "printed, never confirmed";
  // The port's report follows the job's bits.
  EXPECT_TRUE(WaitFor([&] {
    return PortValue("Last Job").find("printed, not confirmed") != std::string::npos;
  })) << PortValue("Last Job");

  ASSERT_EQ(printer.Control("set paper-out off").rfind("ok", 0), 0u);
  ASSERT_TRUE(machine.Spool(kPrinter, "Receipt [02]", Receipt("uncut", false)));
  EXPECT_TRUE(WaitFor([&] { return (JobBits(machine, 2) & 0x10u) != 0; })) << monitor.Log();
  EXPECT_EQ(machine.StatusRecord(kPrinter).confirmedJobNumber, 2);
}

// A monitor killed with its job on the line, and left a zombie by a parent that never reaps it:
// the next monitor finds the job at once and prints it before the newer ones.
TEST(LineFaultsTest, AZombieMonitorsJobPrintsBeforeNewerOnes) {
  ChainMachine machine;
  VirtualPrinterProcess printer({"--speed", "1"}, VirtualPrinterProcess::Line::kPty);
  machine.AddPrinter(kPrinter, kPort, printer.device());
  ProgramProcess first;  // this test is its parent, and does not reap it until the end
  ASSERT_TRUE(first.Start({K72_PM_PROGRAM}, ProgramProcess::Input::kNone,
                          machine.root() / "first-monitor.log"));
  Bytes job;
  for (int line = 0; job.size() < (3u << 19); ++line) {
    const Bytes text = Receipt("old " + std::to_string(line) + std::string(900, '.'), false);
    job.insert(job.end(), text.begin(), text.end());
  }
  ASSERT_TRUE(machine.Spool(kPrinter, "Old [09]", job));
  ASSERT_TRUE(WaitFor([&] { return (JobBits(machine, 9) & 0x04u) != 0; }));
  ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] {
    std::ifstream stat("/proc/" + std::to_string(first.pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    return text.find(") Z ") != std::string::npos;
  })) << "a zombie";
  for (int i = 10; i <= 12; ++i)
    ASSERT_TRUE(machine.Spool(kPrinter, "New [" + std::to_string(i) + "]",
                              Receipt("new " + std::to_string(i))));
  printer.Kill();
  ASSERT_TRUE(printer.Restart({}));  // at full speed, its queue empty

  MonitorProcess second({"--poll-ms", "100"});
  ASSERT_TRUE(WaitFor([&] { return (JobBits(machine, 12) & 0x10u) != 0; }, 20000)) << second.Log();
  std::vector<std::string> order;
  for (const std::string &line : printer.Journal()) {
    if (line.find(" Text ") == std::string::npos) continue;
    if (line.find("text=\"old 0.") != std::string::npos) order.push_back("old");
    if (line.find("text=\"new ") != std::string::npos) order.push_back("new");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"old", "new", "new", "new"})) << second.Log();
  EXPECT_EQ(JobBits(machine, 9) & 0x10u, 0x10u);
}

// A pipe client that connects and never begins a request does not hold the port for ever.
TEST(LineFaultsTest, APipeClientThatSendsNoRequestIsDropped) {
  ChainMachine machine;
  VirtualPrinterProcess printer;
  machine.AddPrinter(kPrinter, kPort, printer.device());
  MonitorProcess monitor;
  ASSERT_TRUE(monitor.WaitForPipe(kPort));
  platform::PipeConnection silent = platform::OpenPipe(PortWorker::PipeName(kPort), 2000);
  ASSERT_TRUE(silent.valid());
  uint8_t byte = 0;
  EXPECT_EQ(silent.Read(&byte, 1, 6000), -1) << "the monitor closed it";
  EXPECT_NE(monitor.Log().find("dropped: sent no request within 3 s"), std::string::npos)
      << monitor.Log();
  platform::PipeConnection next;
  EXPECT_TRUE(WaitFor([&] {
    next = platform::OpenPipe(PortWorker::PipeName(kPort), 200);
    return next.valid();
  })) << "the port is free again";
}

}  // namespace
}  // namespace k72::monitor
