// Speed test runs against the real port monitor and virtual printer: the tickets the printer
// receives, the phases and texts a run reports, cancellation, and a printer or monitor that is
// not there.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "K72SDK.h"
#include "chain_processes.h"
#include "fake_view.h"
#include "recording_progress.h"
#include "speed_test_run.h"
#include "speed_test_window.h"

namespace k72::speedtest {
namespace {

using monitor::testing::ChainMachine;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;
using monitor::testing::WaitFor;
using testing::FakeView;
using testing::RecordingProgress;

constexpr char kPrinter[] = "K-72 Receipt";
constexpr char kPort[] = "K72PORT1";

// Whether piece occurs anywhere in line.
bool Has(const std::string &line, const std::string &piece) {
  return line.find(piece) != std::string::npos;
}

// The counter texts the printer received, each marked "R" when reverse printing was on.
std::vector<std::string> Counters(const std::vector<std::string> &journal) {
  std::vector<std::string> counters;
  bool reversed = false;
  for (const std::string &line : journal) {
    if (Has(line, " EnableReversePrinting ")) reversed = true;
    if (Has(line, " DisableReversePrinting ")) reversed = false;
    if (Has(line, " Text ") && Has(line, " METERS ")) {
      const size_t at = line.find("text=\"") + 6;
      counters.push_back(line.substr(at, line.find('"', at) - at) + (reversed ? "R" : ""));
    }
  }
  return counters;
}

// The number of journal lines that contain piece.
size_t CountLines(const std::vector<std::string> &journal, const std::string &piece) {
  size_t count = 0;
  for (const std::string &line : journal) count += Has(line, piece);
  return count;
}

class RunTest : public ::testing::Test {
 protected:
  // The printer is registered on its port before the monitor starts, and each test waits until the
  // monitor serves that port's pipe.
  void SetUp() override {
    machine_.AddPrinter(kPrinter, kPort, printer_.device());
    monitor_ = std::make_unique<MonitorProcess>();
    ASSERT_TRUE(monitor_->WaitForPipe(kPort));
  }
  // Whether a new connection opens at once: the run's own was closed.
  static bool ConnectionIsFree() {
    PrinterConnection connection = K72Sdk_PioPrinterOpen(kPrinter, 500);
    if (connection == nullptr) return false;
    K72Sdk_PioPrinterClose(connection);
    return true;
  }

  ChainMachine machine_;
  VirtualPrinterProcess printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

// Parameters are speed, length in cm and ticket type. The speed 500 comes back clamped to 240 in
// the same struct, and 100 cm gives ten 10 cm tickets counting 0.10 to 1.00 metres.
TEST_F(RunTest, TenTicketsForOneMetreWithOnlyTheTenthCounterReversed) {
  RecordingProgress progress;
  SpeedTestParameters parameters{500, 100, 0};  // the speed is clamped to 240
  RunSpeedTest(kPrinter, &parameters, progress);
  EXPECT_EQ(parameters.speed, 240);
  EXPECT_EQ(progress.return_value, 1);
  EXPECT_TRUE(progress.finished);

  const std::vector<std::string> journal = printer_.Journal();
  EXPECT_EQ(Counters(journal),
            (std::vector<std::string>{" 0000.10 METERS ", " 0000.20 METERS ", " 0000.30 METERS ",
                                      " 0000.40 METERS ", " 0000.50 METERS ", " 0000.60 METERS ",
                                      " 0000.70 METERS ", " 0000.80 METERS ", " 0000.90 METERS ",
                                      " 0001.00 METERS R"}));
  // The basic speed command is sent once and the extended one eleven times with the same bytes.
  EXPECT_EQ(CountLines(journal, " PrintSpeed "), 1u) << "the basic speed is set once";
  EXPECT_EQ(CountLines(journal, " PrintSpeedExtended len=6 hex=1BCD0242F01E "), 11u);

  std::vector<std::string> percents;
  // substr(11) drops "progress 2 ", leaving the percentage: each ticket adds 10 of the 100 cm, so
  // 10 to 100.
  for (const std::string &line : progress.Lines("progress 2 ")) percents.push_back(line.substr(11));
  EXPECT_EQ(percents, (std::vector<std::string>{"10", "20", "30", "40", "50", "60", "70", "80",
                                                "90", "100"}));
  const std::vector<std::string> statuses = progress.Lines("status ");
  EXPECT_EQ(statuses, (std::vector<std::string>{"status \nOPENING CONNECTION TO PRINTER",
                                                "status \nCHECKING CONNECTION WITH PRINTER",
                                                "status \nPRINTING INFORMATION ON PRINTER\n",
                                                "status \nCLOSING CONNECTION TO PRINTER",
                                                "status \nPRINT SPEED TEST COMPLETED"}));
  for (const char *text :
       {"text 0 Connection to printer opened", "text 1 Connection with printer checked",
        "text 2 Information printed on printer", "text 3 Connection to printer closed"})
    EXPECT_EQ(progress.Lines(text).size(), 1u) << text;
  // All four phases finish, from opening the connection to closing it.
  EXPECT_EQ(progress.Lines("done ").size(), 4u);
  EXPECT_TRUE(ConnectionIsFree());
}

// A stop requested during the third ticket lets that ticket finish and prints no more. Phase 2 is
// still reported as done, phase 3 never becomes active, and the result is 2, not the 1 of a
// completed run.
TEST_F(RunTest, ACancelStopsAfterTheTicketBeingWritten) {
  RecordingProgress progress;
  SpeedTestParameters parameters{240, 100000, 2};
  RunOptions options;
  options.on_ticket = [&](const TicketTiming &timing) {
    if (timing.printed_cm == 30) progress.stop = true;  // the person cancels during ticket 3
  };
  const auto start = std::chrono::steady_clock::now();
  RunSpeedTest(kPrinter, &parameters, progress, options);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(Counters(printer_.Journal()).size(), 3u);
  EXPECT_EQ(progress.Lines("text 2 Information printed on printer").size(), 1u);
  EXPECT_EQ(progress.Lines("done 2").size(), 1u);
  EXPECT_TRUE(progress.Lines("active 3").empty());
  EXPECT_EQ(progress.Lines("status ").back(), "status \nPRINT SPEED TEST CANCELLED");
  EXPECT_EQ(progress.return_value, 2) << "a cancelled run is no success";
  EXPECT_TRUE(progress.finished);
  // Opening, the check's half second, two pauses and the closing second.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(ConnectionIsFree());
}

// Killing the printer after the second ticket makes the run report the print error and end the
// busy state, and the connection is still released.
TEST_F(RunTest, APrinterThatVanishesMidRunEndsWithAnErrorAndAFreeConnection) {
  RecordingProgress progress;
  SpeedTestParameters parameters{240, 1000, 0};
  RunOptions options;
  options.on_ticket = [&](const TicketTiming &timing) {
    if (timing.printed_cm == 20) printer_.Kill();
  };
  RunSpeedTest(kPrinter, &parameters, progress, options);
  EXPECT_EQ(progress.Lines("error ").back(), "error ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER");
  EXPECT_EQ(progress.Lines("busy ").back(), "busy off");
  EXPECT_EQ(progress.return_value, 2);
  EXPECT_TRUE(progress.finished);
  EXPECT_TRUE(ConnectionIsFree());
}

// Drives the window through the fake view against the real monitor. WaitFor repeats the timer tick
// until the display shows connected; switching the virtual printer's power off must then turn it
// back to disconnected.
TEST_F(RunTest, TheWindowShowsTheMonitorsStatusAsConnection) {
  FakeView view;
  SpeedTestWindow window(view, machine_.root() / "K72SpeedTestTool.ini");
  window.Initialise();
  ASSERT_EQ(view.SelectedText(kPrinterList), kPrinter);
  EXPECT_TRUE(WaitFor([&] {
    window.OnTimer();
    return view.connected;
  }));
  ASSERT_EQ(printer_.Control("set power off").rfind("ok", 0), 0u);
  EXPECT_TRUE(WaitFor([&] {
    window.OnTimer();
    return !view.connected;
  }));
  EXPECT_FALSE(window.connected());
}

// Each case must end with exactly its one error line, a result other than 1 and a finished worker.
// A null parameter pointer gives the parameter error; an empty, unknown or differently driven
// printer, and the K-72 printer with no monitor running, all fail to open.
TEST(RunFailureTest, BadInputEndsWithItsErrorAndNeverWaitsForever) {
  ChainMachine machine;
  VirtualPrinterProcess printer;
  machine.AddPrinter(kPrinter, kPort, printer.device());  // no monitor serves it
  machine.AddPrinter("Office", "LPT1", printer.device(), "Other Driver");
  struct Case {
    const char *printer;
    bool parameters;
    const char *error;
  };
  const Case kCases[] = {
      {kPrinter, false, "ERROR\nINVALID PARAMETERS IN THREAD"},
      {"", true, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER"},
      {"No Such Printer", true, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER"},
      {"Office", true, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER"},
      {kPrinter, true, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER"},  // monitor stopped
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.printer);
    RecordingProgress progress;
    SpeedTestParameters parameters{160, 100, 0};
    RunSpeedTest(c.printer, c.parameters ? &parameters : nullptr, progress);
    EXPECT_EQ(progress.Lines("error "), std::vector<std::string>{std::string("error ") + c.error});
    EXPECT_NE(progress.return_value, 1);
    EXPECT_TRUE(progress.finished);
  }
  // None of the cases got as far as printing a ticket.
  EXPECT_EQ(Counters(printer.Journal()).size(), 0u);
}

}  // namespace
}  // namespace k72::speedtest
