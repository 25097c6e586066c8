// The terminal against the real chain (port monitor and virtual printer as processes): the
// connected window polls the printer's answers, the send and send-file workers, and a printer
// that vanishes while connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_terminal_view.h"
#include "print_terminal_window.h"
#include "terminal_chain.h"
#include "terminal_test_folder.h"

namespace k72::printterminal {
namespace {

using testing::FakeTerminalView;
using testing::StderrCapture;
using testing::TerminalChain;
using testing::TerminalTestFolder;
using testing::WaitFor;

// Runs the terminal window against the live chain of monitor and virtual printer processes and
// checks the results on the fake view: its log, button texts and enabled states, plus standard
// error caught while workers run. Each test gets a fresh fixture: chain, temporary folder, fake
// view, and a window opened on an ini file in that folder. Tests press buttons with OnButton and
// tick the poll timer with OnTimer. Connected sends write directly. Disconnected sends run a
// worker recorded in the view's operations.
constexpr char kFrom[] = "\xAB FROM \xAB ";
constexpr char kTo[] = "\xBB TO   \xBB ";
constexpr char kConnectedText[] = "PRINTER IS CONNECTED => SELECT TO DISCONNECT PRINTER";
constexpr char kDisconnectedText[] = "PRINTER IS DISCONNECTED => SELECT TO CONNECT PRINTER";

// Plain substring test, used for every log and standard error check below.
bool Holds(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class TerminalChainTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so the chain and folder exist before the window is
  // built and opened here.
  TerminalChainTest() : window_(view_, dir_ / "K72PrintTerminal.ini") { window_.Open(); }

  void Connect() {
    // The capture lives only for this call, so standard error is restored when Connect returns. An
    // ASSERT failure returns from Connect only, not from the calling test.
    StderrCapture caught;
    window_.OnButton(kIdConnect);
    ASSERT_TRUE(window_.connected()) << caught.Text();
    EXPECT_TRUE(Holds(caught.Text(), "CONNECTING PRINTER COMPLETED")) << caught.Text();
  }
  // Ticks the window's timer until the log holds part (or 5 s pass).
  bool PollUntil(const std::string &part) {
    // Each try ticks the timer once, so the window polls the printer and appends any answer to the
    // log before the log is checked.
    return WaitFor([&] {
      window_.OnTimer();
      return Holds(view_.Log(), part);
    });
  }

  // Declaration order also sets destruction: the window goes first and the chain, with its
  // processes, last.
  TerminalChain chain_;
  TerminalTestFolder dir_;
  FakeTerminalView view_;
  PrintTerminalWindow window_;
};

TEST_F(TerminalChainTest, ConnectedWindowWritesDirectlyAndPollsTheAnswer) {
  EXPECT_EQ(window_.selectedPrinter(), "K-72 Receipt");
  Connect();
  EXPECT_EQ(view_.texts[kIdConnect], kConnectedText);
  EXPECT_FALSE(view_.enabled(kIdPrinterList));

  view_.commandLine = "[1d 61 02]";
  window_.OnButton(kIdSend);
  EXPECT_EQ(view_.operations.size(), 1u);  // only the connect: the command went directly
  EXPECT_TRUE(Holds(view_.Log(), std::string(kTo) + "[1D 61 02]")) << view_.Log();
  ASSERT_TRUE(PollUntil(kFrom)) << view_.Log();
  // The four status bytes, in coded form.
  const std::string log = view_.Log();
  // sizeof counts the terminating NUL, so subtracting one lands just past the marker, on the
  // answer's first character.
  const std::string from = log.substr(log.find(kFrom) + sizeof kFrom - 1);
  EXPECT_EQ(from.front(), '[') << from;

  // While the disconnect worker holds the connection the timer leaves it alone.
  bool pollWasDue = true;
  // The view calls this while the disconnect worker runs. It records whether a poll was due and
  // ticks the timer, to prove the timer stays off the connection then.
  view_.duringOperation = [&] {
    pollWasDue = window_.session().PollDue();
    window_.OnTimer();
  };
  StderrCapture caught;
  window_.OnButton(kIdConnect);
  EXPECT_FALSE(pollWasDue);
  EXPECT_FALSE(window_.connected());
  EXPECT_TRUE(Holds(caught.Text(), "PRINTER CONNECTION CLOSED")) << caught.Text();
  EXPECT_EQ(view_.texts[kIdConnect], kDisconnectedText);
  EXPECT_TRUE(view_.enabled(kIdPrinterList));
}

TEST_F(TerminalChainTest, SendWorkerLogsWhatItSentAndTheAnswer) {
  StderrCapture caught;
  window_.OnButton(1061);  // index 3: "Inquire Status", [1D 61 16]
  // One entry, named after the printer, means the send ran as a single worker on that printer.
  ASSERT_EQ(view_.operations, std::vector<std::string>{"K-72 Receipt"});
  EXPECT_TRUE(Holds(caught.Text(), "SENDING COMMAND TO PRINTER COMPLETED")) << caught.Text();
  const std::string log = view_.Log();
  EXPECT_TRUE(Holds(log, "\xBB CMD  \xBB [1D 61 16] \xBB (Inquire Status)\r\n")) << log;
  EXPECT_TRUE(Holds(log, std::string(kTo) + "[1D 61 16]\r\n")) << log;
  EXPECT_TRUE(Holds(log, kFrom)) << log;
  // The worker used its own connection, so the window is left disconnected afterwards.
  EXPECT_FALSE(window_.connected());
}

TEST_F(TerminalChainTest, SendFileWorkerRefusesAnEmptyFileAndSendsAFullOne) {
  const std::string empty = dir_.Write("empty.prn", "");
  const std::string ticket = dir_.Write("ticket.prn", "TERMINAL FILE\n");
  {
    StderrCapture caught;
    view_.files = {empty};
    window_.OnButton(kIdSendFile);
    EXPECT_TRUE(Holds(caught.Text(), "ERROR\nCOULD NOT OPEN OR LOAD FILE\n")) << caught.Text();
  }
  EXPECT_EQ(view_.requests.back().title, "K-72 PRINT TERMINAL - SELECT FILE TO SEND TO PRINTER");
  EXPECT_TRUE(Holds(view_.Log(), "\xBB FILE \xBB " + empty)) << view_.Log();
  {
    // A device has no end to read to: refused at once, not read forever.
    StderrCapture caught;
    view_.files = {"/dev/zero"};
    window_.OnButton(kIdSendFile);
    EXPECT_TRUE(Holds(caught.Text(), "ERROR\nCOULD NOT OPEN OR LOAD FILE\n")) << caught.Text();
  }

  // Taken before the send, so Journal(next) scans only entries the printer records from here on.
  const unsigned next = chain_.printer().JournalNext();
  {
    StderrCapture caught;
    view_.files = {ticket};
    window_.OnButton(kIdSendFile);
    EXPECT_TRUE(Holds(caught.Text(), "SENDING FILE TO PRINTER COMPLETED")) << caught.Text();
  }
  EXPECT_EQ(view_.initialPaths.back(), "/dev/zero");  // the send file's path is kept
  // The printer's journal may lag the worker, so it is polled until the file's text shows up.
  EXPECT_TRUE(WaitFor([&] {
    for (const std::string &line : chain_.printer().Journal(next))
      if (Holds(line, "text=\"TERMINAL FILE\"")) return true;
    return false;
  }));
}

TEST_F(TerminalChainTest, ConnectedEmptyFileSendsNothing) {
  Connect();
  const std::string empty = dir_.Write("empty.prn", "");
  view_.files = {empty};
  window_.OnButton(kIdSendFile);
  // While connected no worker runs: the only operation is still the connect.
  EXPECT_EQ(view_.operations.size(), 1u);
  const std::string log = view_.Log();
  EXPECT_TRUE(Holds(log, "\xBB FILE \xBB " + empty)) << log;
  EXPECT_FALSE(Holds(log, kTo)) << log;
  EXPECT_FALSE(Holds(log, "ERR")) << log;
  EXPECT_TRUE(window_.connected());

  // What cannot be read is said in the log; the terminal stays connected.
  for (const auto &[path, why] : {std::pair<std::string, std::string>{"/dev/zero", "not a regular"},
                                  {(dir_ / "missing.prn").string(), "no such file"}}) {
    SCOPED_TRACE(path);
    view_.files = {path};
    window_.OnButton(kIdSendFile);
    EXPECT_TRUE(Holds(view_.Log(), "ERR  \xBB not sent: ")) << view_.Log();
    EXPECT_TRUE(Holds(view_.Log(), why)) << view_.Log();
    EXPECT_TRUE(window_.connected());
  }
}

TEST_F(TerminalChainTest, PrinterVanishingWhilePollingDisconnects) {
  Connect();
  // Resetting the monitor ends its process, so the connected pipe goes away under the window.
  chain_.StopMonitor();
  ASSERT_TRUE(PollUntil("\xBB ERR  \xBB ")) << view_.Log();
  EXPECT_TRUE(Holds(view_.Log(), "connection to the printer is gone")) << view_.Log();
  EXPECT_FALSE(window_.connected());
  EXPECT_EQ(view_.texts[kIdConnect], kDisconnectedText);
  EXPECT_TRUE(view_.enabled(kIdPrinterList));

  // The monitor back: the terminal connects again.
  chain_.StartMonitor();
  Connect();
}

TEST_F(TerminalChainTest, PrinterVanishingBeforeADirectWriteDisconnects) {
  Connect();
  chain_.StopMonitor();
  view_.commandLine = "[0a]";
  window_.OnButton(kIdSend);
  EXPECT_TRUE(Holds(view_.Log(), "\xBB ERR  \xBB not sent: the connection to the printer is gone"))
      << view_.Log();
  EXPECT_FALSE(window_.connected());
  EXPECT_EQ(view_.texts[kIdConnect], kDisconnectedText);
}

TEST_F(TerminalChainTest, DeadLineReportsTheUnsentBytesAndStaysConnected) {
  Connect();
  // Only the virtual printer dies; the monitor keeps the port. The write therefore reaches the
  // port but delivers nothing.
  chain_.printer().Kill();
  view_.commandLine = "\"LOST\"\\n";
  window_.OnButton(kIdSend);
  // The command line is the quoted text LOST, four bytes, plus the escaped newline, one byte: five
  // bytes, of which none were taken.
  EXPECT_TRUE(Holds(view_.Log(), "\xBB ERR  \xBB not sent: the printer took 0 of 5 bytes"))
      << view_.Log();
  EXPECT_TRUE(window_.connected());  // the monitor still serves the port
}

}  // namespace
}  // namespace k72::printterminal
