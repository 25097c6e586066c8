// Tickets as files: the ticket folder's names and numbers, and the K72VirtualPrinter program with
// --output, fed over TCP and asked through its control interface on standard input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "K72TB.h"
#include "png_file.h"
#include "test_processes.h"
#include "test_support.h"
#include "ticket_folder.h"

namespace k72::vprinter {
namespace {

using testing::Bytes;
using testing::TempDir;

// Directory iteration order is unspecified, so the names are sorted before a test compares them
// with a list.
std::vector<std::string> Files(const std::filesystem::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TicketFolderTest, NamesCarryARunningNumberAndTheJob) {
  struct Case {
    const char *job;
    const char *clean;
  };
  // Per these cases, runs of spaces, slashes and brackets become one hyphen, ends are trimmed, and
  // bytes outside ASCII are dropped.
  const Case cases[] = {
      {"K72CutterDemoTool", "K72CutterDemoTool"},
      {"K72-SDK-DOCUMENT [07]", "K72-SDK-DOCUMENT-07"},
      {"../../etc/passwd", "..-..-etc-passwd"},
      {"  spaces  and/slashes ", "spaces-and-slashes"},
      {"\xC4rger \xFC", "rger"},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.job);
    EXPECT_EQ(TicketFolder::CleanName(c.job), c.clean);
  }
  EXPECT_EQ(TicketFolder::CleanName(std::string(100, 'x')).size(), 64u);

  // Numbers go on after the highest ticket already there; other files do not count.
  TempDir dir;
  // Only this file counts toward numbering: the next one has no number and the third is not a PNG,
  // so the next ticket is 42.
  testing::WriteFile(dir / "ticket-000041-old.png", Bytes{1});
  testing::WriteFile(dir / "ticket-so-far.png", Bytes{1});
  testing::WriteFile(dir / "ticket-999999999999.txt", Bytes{1});
  std::string error;
  auto folder = TicketFolder::Open((dir / "new" / "..").string(), error);
  ASSERT_TRUE(folder) << error;
  folder = TicketFolder::Open(dir.path().string(), error);
  ASSERT_TRUE(folder) << error;
  // One set dot keeps the ticket from being blank, so the PNG round trip below checks real
  // content.
  Bitmap ticket(448, 3);
  ticket.Set(5, 1);
  const std::string path = folder->Write(ticket, "Job 1", "", error);
  EXPECT_EQ(std::filesystem::path(path).filename(), "ticket-000042-Job-1.png") << error;
  EXPECT_EQ(ReadPng(path, error), ticket) << error;
  // Asking for a name after the write gives 43, so Write advanced the running number.
  EXPECT_EQ(folder->NextName("", "uncut"), "ticket-000043-uncut.png");

  // A folder that cannot be one.
  EXPECT_FALSE(TicketFolder::Open((dir / "ticket-000041-old.png").string(), error));
  EXPECT_NE(error.find("ticket-000041-old.png"), std::string::npos);
}

// The program with its control interface on standard input and output.
class PrinterProgram {
 public:
  explicit PrinterProgram(std::vector<std::string> args) {
    args.insert(args.begin(), K72_VIRTUAL_PRINTER_PROGRAM);
    EXPECT_TRUE(program_.Start(std::move(args), ProgramProcess::Input::kPipe));
    for (std::string line = ReadLine(); !line.empty() && line != "ready"; line = ReadLine())
      if (line.rfind("listen tcp:127.0.0.1:", 0) == 0) port_ = std::stoi(line.substr(21));
  }
  ~PrinterProgram() {
    if (host_ >= 0) close(host_);
  }

  // One line from the program, "" after 10 s without one.
  std::string ReadLine() {
    // Reading one byte at a time consumes nothing past the newline, so the next call starts at the
    // next line. On a timeout or end of output the partial line is returned, which a caller cannot
    // tell from an empty line.
    std::string line;
    while (true) {
      pollfd p{program_.stdout_fd(), POLLIN, 0};
      char c = 0;
      if (poll(&p, 1, 10000) <= 0 || read(program_.stdout_fd(), &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }
  // The control interface answers each command with exactly one line, so the reply is the next
  // line read.
  std::string Control(const std::string &command) {
    const std::string line = command + "\n";
    EXPECT_EQ(write(program_.stdin_fd(), line.data(), line.size()),
              static_cast<ssize_t>(line.size()));
    return ReadLine();
  }
  void Print(const Bytes &bytes) {
    // The connection is made on first use and kept, so every Print of one program goes through the
    // same host connection.
    if (host_ < 0) {
      host_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(connect(host_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ASSERT_EQ(write(host_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The status answer comes once everything before it was printed.
    const uint8_t request[] = {0x1D, 0x61, 0x02};
    ASSERT_EQ(write(host_, request, 3), 3);
    uint8_t answer[4];
    size_t got = 0;
    // The loop handles reads that return fewer than four bytes.
    while (got < 4) {
      pollfd p{host_, POLLIN, 0};
      ASSERT_GT(poll(&p, 1, 10000), 0);
      const ssize_t n = read(host_, answer + got, 4 - got);
      ASSERT_GT(n, 0);
      got += static_cast<size_t>(n);
    }
  }
  int Wait() { return program_.Wait(); }
  bool ready() const { return port_ > 0; }

 private:
  ProgramProcess program_;
  int host_ = -1;
  int port_ = 0;
};

// The text is followed by the full cut, so each Ticket ends one ticket file.
Bytes Ticket(const char *text) {
  Bytes bytes =
      testing::Encode([&](uint8_t *b, uint32_t s) { return K72Tb_LcSetText(b, s, text); });
  testing::Append(bytes, testing::FromHex("1B CD 04 E8 00 01 01 FF"));  // full cut
  return bytes;
}

TEST(RenderOutputTest, ProgramWritesTicketsIntoItsOutputFolder) {
  TempDir dir;
  const auto out = dir / "tickets";
  {
    PrinterProgram program(
        {"--listen", "tcp:127.0.0.1:0", "--control", "stdin", "--output", out.string()});
    ASSERT_TRUE(program.ready());
    // This ticket is cut before any job is set, so its file name has no job part.
    program.Print(Ticket("first\n"));
    EXPECT_EQ(program.Control("job K72CutterDemoTool"), "ok job=K72CutterDemoTool");
    program.Print(Ticket("second\n"));
    program.Print(testing::FromHex("6C 65 66 74 0A 6F 76 65 72"));  // "left\nover", no cut
    // Only the two cut tickets are counted; "left\nover" is still on the paper.
    EXPECT_EQ(program.Control("tickets"), "ok tickets=2 folder=" + out.string());

    // The ticket so far, with the line not yet fed.
    EXPECT_EQ(program.Control("picture"),
              "ok " + (out / "current-ticket.png").string() + " rows=50");
    EXPECT_EQ(program.Control("picture " + (dir / "elsewhere.png").string()),
              "ok " + (dir / "elsewhere.png").string() + " rows=50");
    EXPECT_EQ(program.Control("picture /nonexistent-folder/x.png").rfind("error cannot write", 0),
              0u);
    // Shutdown writes the uncut remainder as ticket 3, with the job name and "-uncut".
    EXPECT_EQ(program.Control("shutdown"), "ok shutting down");
    EXPECT_EQ(program.Wait(), 0);
  }
  EXPECT_EQ(Files(out), (std::vector<std::string>{"current-ticket.png", "ticket-000001.png",
                                                  "ticket-000002-K72CutterDemoTool.png",
                                                  "ticket-000003-K72CutterDemoTool-uncut.png"}));
  std::string error;
  const auto first = ReadPng((out / "ticket-000001.png").string(), error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->width(), 448);
  // One fed 16-dot text line takes 34 rows.
  EXPECT_EQ(first->height(), 34);
  EXPECT_FALSE(first->Blank());
  // The uncut ticket written at shutdown shows the same dots as the picture taken just before it.
  EXPECT_EQ(ReadPng((out / "ticket-000003-K72CutterDemoTool-uncut.png").string(), error),
            ReadPng((out / "current-ticket.png").string(), error));

  // A new run goes on numbering; without a folder "picture" needs a file name.
  {
    // The folder already holds tickets 1 to 3, so this run numbers its ticket 4.
    PrinterProgram program(
        {"--listen", "tcp:127.0.0.1:0", "--control", "stdin", "--output", out.string()});
    program.Print(Ticket("third\n"));
    EXPECT_EQ(program.Control("shutdown"), "ok shutting down");
    EXPECT_EQ(program.Wait(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(out / "ticket-000004.png"));
  {
    PrinterProgram program({"--listen", "tcp:127.0.0.1:0", "--control", "stdin"});
    EXPECT_EQ(program.Control("picture").rfind("error picture needs a file name", 0), 0u);
    // "A" plus a line feed gives one fed line, hence rows=34.
    program.Print(testing::FromHex("41 0A"));
    EXPECT_EQ(program.Control("picture " + (dir / "a.png").string()),
              "ok " + (dir / "a.png").string() + " rows=34");
  }
}

// A plain file given as the output folder makes the program exit with code 1 before it reports a
// listening port.
TEST(RenderOutputTest, AnUnusableOutputFolderStopsTheStart) {
  TempDir dir;
  testing::WriteFile(dir / "file", Bytes{1});
  PrinterProgram program({"--listen", "tcp:127.0.0.1:0", "--output", (dir / "file").string()});
  EXPECT_FALSE(program.ready());
  EXPECT_EQ(program.Wait(), 1);
}

}  // namespace
}  // namespace k72::vprinter
