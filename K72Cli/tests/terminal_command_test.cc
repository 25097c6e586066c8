// k72 terminal: lines piped into it against a virtual printer behind the port monitor, all run
// as the real programs on a temporary machine with a profile folder of its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "run_k72.h"
#include "temp_machine.h"
#include "test_processes.h"

namespace {

// Each test points XDG_CONFIG_HOME at a folder inside its temporary machine, so the terminal's
// profile is written there and can be read back; the old value is put back afterwards.
class TerminalCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = machine_.root() / "config";
    // An empty saved value later means the variable was unset, so TearDown removes it.
    if (const char *old = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    // Same chain as elsewhere: the virtual printer, its address as the printer's device, then the
    // monitor that serves it.
    ASSERT_EQ(K72({"virtual-printer", "start"}).status, 0);
    RunResult address = K72({"virtual-printer", "address"});
    ASSERT_EQ(address.status, 0) << address.err;
    // Drops the newline that ends the address reply.
    address.out.pop_back();
    ASSERT_EQ(K72({"printer", "add", "K-72 Receipt", "--port", "K72PORT1", "--device", address.out})
                  .status,
              0);
    RunResult monitor = K72({"monitor", "start"});
    ASSERT_EQ(monitor.status, 0) << monitor.err;
  }
  void TearDown() override {
    K72({"monitor", "stop"});
    K72({"virtual-printer", "stop"});
    // Puts the environment back as it was before SetUp, so later tests in the same process see the
    // original profile folder.
    if (savedConfig_.empty()) {
      ::unsetenv("XDG_CONFIG_HOME");
    } else {
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    }
  }
  RunResult K72(std::vector<std::string> args) { return RunK72(std::move(args), machine_.root()); }

  // Runs k72 terminal PRINTER with input on its standard input; its output, status and errors.
  RunResult Terminal(const std::string &printer, const std::string &input) {
    ProgramProcess program;
    const std::filesystem::path err = machine_.root() / "terminal.stderr";
    RunResult result;
    if (!program.Start({K72_CLI_PATH, "terminal", printer}, ProgramProcess::Input::kPipe, err))
      return result;
    // All input is written in one call and a short write is flagged; closing standard input
    // afterwards gives the terminal end of input after the last line.
    const ssize_t written = ::write(program.stdin_fd(), input.data(), input.size());
    EXPECT_EQ(written, static_cast<ssize_t>(input.size()));
    ::close(program.stdin_fd());
    for (;;) {
      pollfd out{program.stdout_fd(), POLLIN, 0};
      // Reading ends when the program closes its output, on a read error, or after 30 s with no
      // data, so a hung terminal cannot block the test forever.
      if (::poll(&out, 1, 30000) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::read(program.stdout_fd(), buffer, sizeof buffer);
      if (n <= 0) break;
      result.out.append(buffer, static_cast<size_t>(n));
    }
    // The exit status is collected only after the output is drained; standard error is read from
    // its file afterwards.
    result.status = program.Wait();
    std::ifstream in(err, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(in), {});
    return result;
  }

  TempMachine machine_;
  // The profile folder set as XDG_CONFIG_HOME for the program under test.
  std::filesystem::path config_;
  // The XDG_CONFIG_HOME value from before SetUp, or empty when it was unset.
  std::string savedConfig_;
};

// The input mixes bracketed bytes, colon commands, an unclosed bracket, quoted UTF-8 text, a file
// to send, an unknown command and an out-of-range number. The checks expect, in turn, sent bytes,
// a listing, "not sent", 8-bit text, a FILE line, "unknown command" and "numbered 1 to 24".
TEST_F(TerminalCommandTest, PipedLinesAreSentAndAnswered) {
  const std::string ticket = (machine_.root() / "ticket.prn").string();
  std::ofstream(ticket) << "FROM A FILE\n";
  const RunResult r = Terminal("K-72 Receipt",
                               "[1d 61 16]\n"
                               ":commands\n"
                               ":4\n"
                               "[1b 4\n"
                               "\"Gr\xC3\xBC\xC3\x9F"
                               "e\"\\n\n"
                               ":file " +
                                   ticket +
                                   "\n"
                                   ":bogus\n"
                                   ":25\n");
  // No :quit is given, so the terminal must end with status 0 when its input runs out.
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("connected to 'K-72 Receipt'"), std::string::npos) << r.out;
  // Log lines with their times and prefixes, » and « in UTF-8.
  EXPECT_NE(r.out.find(" \xC2\xBB CMD  \xC2\xBB [1d 61 16]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" \xC2\xBB TO   \xC2\xBB [1D 61 16]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" \xC2\xAB FROM \xC2\xAB ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 4  row 1 col 4  Inquire Status  [1D 61 16]\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("12  row 2 col 4  (empty)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[1D 61 16] \xC2\xBB (Inquire Status)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\xC2\xBB ERR  \xC2\xBB not sent: "), std::string::npos) << r.out;
  // The typed UTF-8 text went out as the printer's 8-bit text (FC DF).
  EXPECT_NE(r.out.find("\xC2\xBB TO   \xC2\xBB \"Gr\" [FC DF] \"e\" \\n\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\xC2\xBB FILE \xC2\xBB " + ticket + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unknown command :bogus"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("numbered 1 to 24"), std::string::npos) << r.out;
  // Connected at the start and disconnected at the end, with the workers' progress.
  EXPECT_NE(r.err.find("CONNECTING PRINTER COMPLETED"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PRINTER CONNECTION CLOSED"), std::string::npos) << r.err;

  // The history, newest first, and the user commands with their defaults, in the window's
  // profile.
  std::ifstream in(config_ / "VOLKENROD" / "K72PrintTerminal.ini", std::ios::binary);
  const std::string profile(std::istreambuf_iterator<char>(in), {});
  // The history is stored with CR LF line ends and the text in the printer's 8-bit bytes. Only the
  // three non-colon lines appear, newest first, including the unclosed bracket line that was not
  // sent.
  EXPECT_NE(profile.find("[Command Lines]\r\nCommand 0=\"Gr\xFC\xDF"
                         "e\"\\n\r\nCommand 1=[1b "
                         "4\r\nCommand 2=[1d 61 16]\r\n"),
            std::string::npos)
      << profile;
  EXPECT_NE(profile.find("Command 0=Line Feed\xF7[0a]\r\n"), std::string::npos) << profile;
}

// The name matches no printer, so the terminal must fail with status 1 and report the failure both
// in k72's words and in the workers' log.
TEST_F(TerminalCommandTest, UnknownPrinterFails) {
  const RunResult r = Terminal("No Such Printer", ":quit\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("k72: could not connect to 'No Such Printer'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER"), std::string::npos) << r.err;
}

}  // namespace
