// The real K72VirtualPrinter program as a process, reached over TCP, a pseudo-terminal and its
// control interface, as the port monitor and people reach it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "K72TB.h"
#include "test_processes.h"
#include "test_support.h"

namespace k72::vprinter {
namespace {

using testing::Bytes;
using testing::FromHex;
using testing::TempDir;
using testing::ToHex;

// Reads exactly n bytes within timeout_ms; fewer when the peer closes or the time runs out.
Bytes ReadBytes(int fd, size_t n, int timeout_ms = 5000) {
  Bytes bytes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (bytes.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    uint8_t buffer[4096];
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, n - bytes.size()));
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

void WriteBytes(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(n, 0) << std::strerror(errno);
    done += static_cast<size_t>(n);
  }
}

int ConnectTcp(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectUnix(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The program, started with arguments; its start-up lines tell where it listens.
class PrinterProcess {
 public:
  explicit PrinterProcess(std::vector<std::string> args) {
    args.insert(args.begin(), K72_VIRTUAL_PRINTER_PROGRAM);
    EXPECT_TRUE(program_.Start(std::move(args)));
    // Start-up lines up to "ready".
    std::string text;
    while (text.find("ready\n") == std::string::npos) {
      const Bytes more = ReadBytes(program_.stdout_fd(), 1, 10000);
      if (more.empty()) break;
      text += static_cast<char>(more[0]);
    }
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.rfind("listen tcp:127.0.0.1:", 0) == 0) port_ = std::stoi(line.substr(21));
      if (line.rfind("control tcp:127.0.0.1:", 0) == 0) control_port_ = std::stoi(line.substr(22));
      if (line.rfind("control unix:", 0) == 0) control_path_ = line.substr(13);
    }
    ready_ = text.find("ready\n") != std::string::npos;
  }
  ~PrinterProcess() {
    if (control_ >= 0) close(control_);
  }

  bool ready() const { return ready_; }
  uint16_t port() const { return static_cast<uint16_t>(port_); }

  // One control command and its reply (with the lines of a "journal" reply).
  std::string Control(const std::string &command) {
    if (control_ < 0)
      control_ = control_path_.empty() ? ConnectTcp(static_cast<uint16_t>(control_port_))
                                       : ConnectUnix(control_path_);
    const std::string line = command + "\n";
    WriteBytes(control_, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(line.data()),
                                                  line.size()));
    // The reply: one line, or for "ok N" to journal and help, N more lines.
    std::string reply;
    size_t lines_wanted = 1;
    while (true) {
      const size_t lines = static_cast<size_t>(std::count(reply.begin(), reply.end(), '\n'));
      if (lines == 1 && lines_wanted == 1 && reply.rfind("ok ", 0) == 0 &&
          (command.rfind("journal", 0) == 0 && command != "journal-next"))
        lines_wanted = 1 + std::stoul(reply.substr(3));
      if (lines >= lines_wanted) break;
      const Bytes more = ReadBytes(control_, 1, 5000);
      if (more.empty()) break;
      reply += static_cast<char>(more[0]);
      // Whatever else is already there comes in one read.
      char buffer[65536];
      const ssize_t n = recv(control_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) reply.append(buffer, static_cast<size_t>(n));
    }
    return reply;
  }

  // Waits for the program to end; its exit code, or -1.
  int Wait() { return program_.Wait(); }
  void Signal(int number) { program_.Signal(number); }

 private:
  ProgramProcess program_;
  int control_ = -1;
  bool ready_ = false;
  int port_ = 0;
  int control_port_ = 0;
  std::string control_path_;
};

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  Bytes Ask(const char *hex, size_t answer_bytes, int timeout_ms = 5000) {
    WriteBytes(fd_, FromHex(hex));
    return ReadBytes(fd_, answer_bytes, timeout_ms);
  }
  void Close() {
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(IntegrationTest, TcpHostsComeAndGo) {
  PrinterProcess printer({"--listen", "tcp:127.0.0.1:0", "--control", "tcp:127.0.0.1:0"});
  ASSERT_TRUE(printer.ready());
  {
    Connection host(ConnectTcp(printer.port()));
    ASSERT_GE(host.fd(), 0);
    EXPECT_EQ(ToHex(host.Ask("1D 61 16", 4)), "80001900");
    // A second host is turned away while the first is served.
    Connection other(ConnectTcp(printer.port()));
    EXPECT_TRUE(ReadBytes(other.fd(), 1, 2000).empty());
    EXPECT_EQ(ToHex(host.Ask("1D 61 02", 4)), "80001900");
    // Gone in the middle of a command.
    WriteBytes(host.fd(), FromHex("1B 21 00 1D 61"));
  }
  // The next host starts afresh: its 16 is not taken as the end of the old request.
  Connection host(ConnectTcp(printer.port()));
  EXPECT_EQ(ToHex(host.Ask("16 1D 61 01", 6)), "56332E303000");
  EXPECT_EQ(printer.Control("set paper-out on"), "ok paper-out=on\n");
  EXPECT_EQ(ToHex(host.Ask("1D 61 16", 4)), "C0001900");

  const std::string journal = printer.Control("journal");
  EXPECT_NE(journal.find("!refused peer=127.0.0.1"), std::string::npos);
  EXPECT_NE(journal.find("Incomplete len=2 hex=1D61"), std::string::npos);
  EXPECT_NE(journal.find("!disconnect reason=closed"), std::string::npos);
  EXPECT_NE(journal.find(" 2 0 Unknown len=1 hex=16"), std::string::npos) << journal;
}

TEST(IntegrationTest, GarbageDoesNotStopThePrinter) {
  PrinterProcess printer({"--listen", "tcp:127.0.0.1:0", "--control", "tcp:127.0.0.1:0"});
  ASSERT_TRUE(printer.ready());
  std::mt19937 random(5);
  for (int round = 0; round < 5; ++round) {
    Connection host(ConnectTcp(printer.port()));
    ASSERT_GE(host.fd(), 0);
    Bytes garbage(100000);
    for (uint8_t &byte : garbage) byte = static_cast<uint8_t>(random());
    WriteBytes(host.fd(), garbage);

    // The garbage may end inside a command that swallows what follows; a new host is clean.
  }
  // Like the monitor, a host that is turned away while the printer still drains the last one
  // tries again a little later.
  std::string status;
  for (int attempt = 0; attempt < 50 && status.empty(); ++attempt) {
    Connection host(ConnectTcp(printer.port()));
    status = ToHex(host.Ask("1D 61 16", 4, 200));
  }
  EXPECT_EQ(status.substr(0, 2), "80") << printer.Control("journal-next");
  EXPECT_EQ(printer.Control("version"), "ok V3.00\n");
  const std::string journal = printer.Control("journal");
  EXPECT_NE(journal.find("Unknown"), std::string::npos);
}

TEST(IntegrationTest, PseudoTerminalIsASerialLine) {
  TempDir dir;
  const std::string link = (dir / "k72-printer").string();
  PrinterProcess printer({"--pty", link, "--control", "unix:" + (dir / "control").string(),
                          "--command-timeout", "300"});
  ASSERT_TRUE(printer.ready());
  for (int round = 0; round < 2; ++round) {
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    Connection line(fd);
    // Raw line: no echo, no translation of 0A, answers come back byte for byte.
    EXPECT_EQ(ToHex(line.Ask("0A 1D 61 16", 4)), "80001900");
    EXPECT_EQ(ToHex(line.Ask("1D 61 01", 6)), "56332E303000");
    // A command left unfinished is dropped after the command time-out.
    WriteBytes(line.fd(), FromHex("1D 61"));
  }
  usleep(500 * 1000);
  const std::string journal = printer.Control("journal");
  EXPECT_NE(journal.find("!command-timeout bytes=2"), std::string::npos) << journal;
  printer.Signal(SIGTERM);
  EXPECT_EQ(printer.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(IntegrationTest, FlashSurvivesARestart) {
  TempDir dir;
  const std::string flash = (dir / "printer.flash").string();
  const std::string journal = (dir / "printer.journal").string();
  K72UploadSession *session = K72Tb_UcfStartConfigUpload(3000, 1, 2, 0, 1, 2);
  ASSERT_NE(session, nullptr);
  uint8_t *data = nullptr;
  uint16_t length = 0;
  K72Tb_UcfGetConfigData(session, &data, &length);
  const Bytes piece(data, data + length);
  K72Tb_UcfEndConfigUpload(session);
  {
    PrinterProcess printer({"--listen", "tcp:127.0.0.1:0", "--control", "tcp:127.0.0.1:0",
                            "--flash", flash, "--journal", journal});
    ASSERT_TRUE(printer.ready());
    Connection host(ConnectTcp(printer.port()));
    WriteBytes(host.fd(), piece);
    EXPECT_EQ(ToHex(host.Ask("1D 61 16", 4)), "80001901");  // byte 3: upload open
    EXPECT_EQ(printer.Control("shutdown"), "ok shutting down\n");
    EXPECT_EQ(printer.Wait(), 0);
  }
  std::ifstream in(journal);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("record=configuration written sector=35"), std::string::npos) << text;

  PrinterProcess printer(
      {"--listen", "tcp:127.0.0.1:0", "--control", "tcp:127.0.0.1:0", "--flash", flash});
  ASSERT_TRUE(printer.ready());
  const std::string sector = printer.Control("sector 35");
  EXPECT_EQ(sector.substr(3, 24), ToHex(std::span<const uint8_t>(piece).subspan(9)));
  EXPECT_EQ(sector.substr(27, 8), "FFFFFFFF");
}

TEST(IntegrationTest, BadArgumentsAreRefused) {
  TempDir dir;
  testing::WriteFile(dir / "short.flash", FromHex("00"));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--listen", "udp:1.2.3.4:5"},
      {"--listen", "tcp:127.0.0.1:0", "--speed", "fast"},
      {"--listen", "tcp:127.0.0.1:0", "--flash", (dir / "short.flash").string()},
  };
  for (const auto &args : cases) {
    PrinterProcess printer(args);
    EXPECT_FALSE(printer.ready());
    EXPECT_NE(printer.Wait(), 0);
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "short.flash"), 1u);
}

}  // namespace
}  // namespace k72::vprinter
