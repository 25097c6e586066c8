// k72 virtual-printer, k72 monitor and k72 send: the chain a person starts from the command
// line, run as the real programs on a temporary machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "run_k72.h"
#include "temp_machine.h"

namespace {

// Stops whatever a test started, also when it failed half-way.
class ChainCommandsTest : public ::testing::Test {
 protected:
  // Stops the monitor before the virtual printer and ignores both results, because either may not
  // be running.
  void TearDown() override {
    RunK72({"monitor", "stop"}, machine_.root());
    RunK72({"virtual-printer", "stop"}, machine_.root());
  }
  // Runs the k72 program against this test's own machine root.
  RunResult K72(std::vector<std::string> args) { return RunK72(std::move(args), machine_.root()); }

  TempMachine machine_;
};

TEST_F(ChainCommandsTest, VirtualPrinterMonitorAndSendWorkTogether) {
  const std::filesystem::path tickets = machine_.root() / "pictures";
  // --output picks the folder the printer writes its pictures into; it is read back at the end.
  RunResult r = K72({"virtual-printer", "start", "--output", tickets.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("virtual printer running (pid "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  tickets  " + tickets.string() + "\n"), std::string::npos) << r.out;
  // A second start for the same machine is refused with status 1 while the first runs.
  r = K72({"virtual-printer", "start"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("runs for this machine already"), std::string::npos) << r.err;

  r = K72({"virtual-printer", "address"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(OneLine(r.out)) << r.out;
  // Drops the trailing newline that OneLine has just confirmed.
  const std::string device = r.out.substr(0, r.out.size() - 1);
  // rfind(prefix, 0) == 0 is a starts-with check.
  EXPECT_EQ(device.rfind("tcp:127.0.0.1:", 0), 0u) << device;
  r = K72({"printer", "add", "K-72 Receipt", "--port", "K72PORT1", "--device", device});
  ASSERT_EQ(r.status, 0) << r.err;

  // Without a port monitor running, send fails with status 1 and names the command that starts
  // one.
  r = K72({"send", "K-72 Receipt", "--hex", "1D 61 16", "--read", "4", "--timeout", "200"});
  EXPECT_EQ(r.status, 1) << "no monitor yet";
  EXPECT_NE(r.err.find("is it running ('k72 monitor start')"), std::string::npos) << r.err;

  r = K72({"monitor", "start"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("port monitor running (pid "), std::string::npos) << r.out;
  // Unlike a second virtual-printer start, a second monitor start succeeds and only says so.
  r = K72({"monitor", "start"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("already"), std::string::npos) << r.out;

  // The three bytes go out, exactly four bytes come back as hex on stdout, and the progress note
  // goes to stderr.
  r = K72({"send", "K-72 Receipt", "--hex", "1D 61 16", "--read", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "80 00 19 00\n");
  EXPECT_EQ(r.err, "sent 3 bytes to 'K-72 Receipt'\n");
  // --hex also accepts 0x prefixes and commas between bytes.
  r = K72({"send", "K-72 Receipt", "--hex", "0x1D,0x61,0x01", "--read", "6"});
  EXPECT_EQ(r.out, "56 33 2E 30 30 00\n") << r.err;  // "V3.00"

  // A file of several blocks goes out whole; the printer's journal shows its text.
  const std::filesystem::path file = machine_.root() / "ticket.prn";
  {
    // Opened in binary mode so the NUL bytes reach the file unchanged.
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 1000; ++i) out << "line " << i << std::string(1, '\0') << "\n";
  }
  r = K72({"send", "K-72 Receipt", file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = K72({"monitor", "status"});
  EXPECT_NE(r.out.find("port monitor running"), std::string::npos) << r.out;
  // monitor status names the printer, its port and device, and the status it last read.
  EXPECT_NE(r.out.find("'K-72 Receipt' on K72PORT1 (" + device + "): status 00190080"),
            std::string::npos)
      << r.out;
  // The printer journals what it decoded a moment after the monitor handed it over.
  bool journaled = false;
  for (int i = 0; i < 500 && !journaled; ++i) {
    std::ifstream journal(machine_.root() / "virtual-printer" / "journal.log");
    const std::string text((std::istreambuf_iterator<char>(journal)), {});
    journaled = text.find("text=\"line 999\"") != std::string::npos;
    if (!journaled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(journaled);

  // The exact stop message is part of the command's output.
  r = K72({"monitor", "stop"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "port monitor stopped\n");
  r = K72({"virtual-printer", "stop"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = K72({"virtual-printer", "status"});
  EXPECT_NE(r.out.find("no virtual printer runs"), std::string::npos) << r.out;
  // The 1000 lines were never cut: they came out in parts of the longest picture, and the
  // printer's end turned what was left into the last one.
  std::vector<std::string> pictures;
  for (const auto &entry : std::filesystem::directory_iterator(tickets))
    pictures.push_back(entry.path().filename().string());
  // The numbers in the names are zero-padded, so sorting by name also sorts by number.
  std::sort(pictures.begin(), pictures.end());
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(pictures.front().rfind("ticket-000001", 0), 0u) << pictures.front();
  // For 3 pictures the last is expected to be "ticket-000003-uncut.png"; for 12 it is
  // "ticket-000012-uncut.png".
  EXPECT_EQ(pictures.back(), "ticket-" + std::string(pictures.size() < 10 ? "00000" : "0000") +
                                 std::to_string(pictures.size()) + "-uncut.png");
}

// Each bad command line must fail with status 1 and a single error line.
TEST_F(ChainCommandsTest, SendExplainsWhatIsWrong) {
  ASSERT_EQ(
      K72({"printer", "add", "K-72 Receipt", "--port", "K72PORT1", "--device", "tcp:127.0.0.1:9"})
          .status,
      0);
  const struct {
    std::vector<std::string> args;
    const char *message;
  } kCases[] = {
      {{"send", "No Such Printer", "--hex", "1D"}, "'No Such Printer' is not a K-72 printer"},
      {{"send", "K-72 Receipt", "--hex", "1G"}, "bad hex '1G': only 0-9 and A-F"},
      {{"send", "K-72 Receipt", "--hex", "1D6"}, "bad hex '1D6': write every byte as two digits"},
      {{"send", "K-72 Receipt"}, "nothing to send"},
      {{"send", "K-72 Receipt", "/no/such/file"}, "cannot read '/no/such/file'"},
      {{"virtual-printer", "address"}, "no virtual printer runs for this machine"},
  };
  for (const auto &c : kCases) {
    // args[1] labels each case, so the several "K-72 Receipt" cases share a label.
    SCOPED_TRACE(c.args[1]);
    const RunResult r = K72(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The address is kept across a stop and start as long as no other program has taken its port.
TEST_F(ChainCommandsTest, ARestartedVirtualPrinterKeepsItsAddressWhileItIsFree) {
  ASSERT_EQ(K72({"virtual-printer", "start"}).status, 0);
  const std::string first = K72({"virtual-printer", "address"}).out;
  ASSERT_EQ(K72({"virtual-printer", "stop"}).status, 0);
  RunResult r = K72({"virtual-printer", "start"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(K72({"virtual-printer", "address"}).out, first);
  ASSERT_EQ(K72({"virtual-printer", "stop"}).status, 0);

  // Another program holds the port now: a free one, and the printers on the old one are named.
  const int port = std::stoi(first.substr(first.rfind(':') + 1));
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  // The holder is closed before the assertion, so a failed start does not leave the socket open.
  r = K72({"virtual-printer", "start"});
  ::close(holder);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string second = K72({"virtual-printer", "address"}).out;
  EXPECT_NE(second, first);
  // first still ends in a newline, which is cut off before it is searched for in the message.
  EXPECT_NE(r.out.find("its former address " + first.substr(0, first.size() - 1) + " is taken"),
            std::string::npos)
      << r.out;
}

}  // namespace
