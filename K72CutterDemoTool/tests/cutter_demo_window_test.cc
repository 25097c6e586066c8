// The cutter demo window's behaviour through a fake view: settings, single and automatic
// tickets, enabling, and the live panels against a temporary machine; the job panel following
// tickets to the printer's confirmation with the real port monitor and virtual printer.
#include "cutter_demo_window.h"

#include <gtest/gtest.h>

#include <K72SDK.h>

#include <iostream>
#include <memory>

#include "K72Platform/profile.h"
#include "K72Platform/spooler.h"
#include "K72Platform/tick.h"
#include "chain_processes.h"
#include "fake_cutter_view.h"
#include "temp_machine.h"
#include "test_printers.h"
#include "ticket_estimate.h"

namespace k72::cutterdemo {
namespace {

namespace kp = k72::platform;
using testing::FakeCutterView;

constexpr char kPrinter[] = "K-72 Cutter";

size_t QueuedJobs(const std::string &printer) {
  std::vector<kp::JobInfo> jobs;
  K72PrinterHandle *handle = kp::OpenPrinter(printer, kp::kPrinterAllAccess);
  if (handle == nullptr) return 0;
  kp::EnumJobs(handle, 0, 0xFFFFFFFFu, &jobs);
  kp::ClosePrinter(handle);
  return jobs.size();
}

class CutterDemoWindowTest : public ::testing::Test {
 protected:
  std::filesystem::path profile() const { return machine_.root() / "K72CutterDemoTool.ini"; }
  void Store(const char *key, const char *value) {
    ASSERT_TRUE(kp::WriteProfileString(profile(), kSettingsSection, key, value));
  }
  std::string Stored(const char *key) {
    return kp::ReadProfileString(profile(), kSettingsSection, key, "(missing)");
  }

  TempMachine machine_;
  FakeCutterView view_;
  CutterDemoWindow window_{view_, profile()};
};

TEST_F(CutterDemoWindowTest, StartShowsStoredSettingsWithTheCutOptionModuloFive) {
  ASSERT_TRUE(AddTestPrinter({.name = "K-72 Back"}));
  ASSERT_TRUE(AddTestPrinter({.name = kPrinter, .port = "K72-USB002"}));
  ASSERT_TRUE(AddTestPrinter({.name = "Office",
                              .port = "LPT1",
                              .driver = "Other Driver",
                              .monitor = kp::kLocalPortMonitorName}));
  Store("PrinterDriver", "k-72 CUTTER");  // the list finds it whatever the case
  Store("TicketNr", "17");
  Store("IntervalMs", "750");
  Store("CutOption", "7");

  window_.Start();
  EXPECT_EQ(view_.printers, (std::vector<std::string>{"K-72 Back", kPrinter}));
  EXPECT_EQ(view_.SelectedPrinter(), kPrinter);
  EXPECT_EQ(view_.texts[kIdTicketNumber], "17");
  EXPECT_EQ(view_.texts[kIdTicketCount], "1000");
  EXPECT_EQ(view_.texts[kIdInterval], "750");
  EXPECT_EQ(window_.settings().cut_option, 2u);
  for (uint32_t option = 0; option < 5; ++option)
    EXPECT_EQ(view_.IsChecked(kCutRadio[option]), option == 2) << option;
  EXPECT_EQ(view_.texts[kIdStatusText], "\nPRINTING DISABLED");
  EXPECT_EQ(view_.texts[kIdErrorText], "-");
  EXPECT_EQ(view_.texts[kIdAutomatic], "Start &Automatic Ticket Printout");
  EXPECT_EQ(view_.timers, (std::map<int, uint32_t>{{kStatusTimer, 500}}));
  EXPECT_TRUE(view_.Enabled(kIdSingleTicket));
  EXPECT_FALSE(view_.Enabled(kIdStatusText));
  EXPECT_EQ(window_.job(), K72_JOB_NONE);
}

TEST_F(CutterDemoWindowTest, StoredCutOptionsAreTakenModuloFiveAsUnsigned) {
  const struct {
    const char *stored;
    uint32_t option;
  } kCases[] = {{"7", 2}, {"4", 4}, {"10", 0}, {"-1", 0}, {"-2", 4}, {"junk", 0}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.stored);
    Store("CutOption", c.stored);
    EXPECT_EQ(LoadCutterDemoSettings(profile()).cut_option, c.option);
  }
}

TEST_F(CutterDemoWindowTest, AutomaticRunCountsTicketsAndWaitsForAnEmptyQueue) {
  ASSERT_TRUE(AddTestPrinter({.name = kPrinter}));
  window_.Start();
  view_.texts[kIdTicketNumber] = "1";
  view_.texts[kIdTicketCount] = "-3";  // typed negative: taken as 3
  view_.texts[kIdInterval] = "2000 ms";
  view_.ChooseCut(3);

  window_.OnToggleAutomatic();
  EXPECT_TRUE(window_.automatic());
  EXPECT_EQ(view_.timers[kAutoTimer], 2000u);
  EXPECT_EQ(view_.focused, kIdAutomatic);
  EXPECT_EQ(view_.texts[kIdAutomatic], "Stop &Automatic Ticket Printout");
  EXPECT_EQ(view_.texts[kIdStatusText], "\nPRINTING ENABLED");
  for (int id : {kIdPrinterList, kIdTicketNumber, kIdTicketCount, kIdInterval, kIdNoCut,
                 kIdPartialCutPresent, kIdSingleTicket})
    EXPECT_FALSE(view_.Enabled(id)) << id;
  EXPECT_TRUE(view_.Enabled(kIdStatusText));
  EXPECT_TRUE(view_.Enabled(kIdErrorText));
  // Switching stores the settings read from the controls.
  EXPECT_EQ(Stored("NrOfTickets"), "3");
  EXPECT_EQ(Stored("CutOption"), "3");
  EXPECT_EQ(Stored("PrinterDriver"), kPrinter);

  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(view_.texts[kIdStatusText],
            "PRINTING TICKET 2\n2 TICKETS TO PRINT\nESTIMATED TIME TO GO 00:00:06");
  EXPECT_EQ(view_.texts[kIdErrorText], "-");
  EXPECT_EQ(window_.job(), 1);  // a fresh printer hands out 1 first
  EXPECT_EQ(view_.texts[kIdTicketNumber], "2");
  EXPECT_EQ(view_.texts[kIdTicketCount], "2");
  EXPECT_EQ(QueuedJobs(kPrinter), 1u);

  // No monitor takes the job: the next tick finds the queue full and counts nothing.
  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(view_.texts[kIdErrorText], "PRINTER SPOOLER NON EMPTY");
  EXPECT_EQ(view_.texts[kIdTicketNumber], "2");
  EXPECT_EQ(view_.texts[kIdTicketCount], "2");
  EXPECT_EQ(QueuedJobs(kPrinter), 1u);

  // The job panel shows the spooled job; the status panel shows no printer (no monitor).
  window_.OnTimer(kStatusTimer);
  EXPECT_EQ(view_.texts[kIdJobNumber], "01");
  EXPECT_TRUE(view_.Enabled(kIdJobNumber));
  EXPECT_TRUE(view_.IsChecked(kIdJobSpooler));
  EXPECT_EQ(view_.texts[kIdJobSpooler], "Print job has been spooled");
  EXPECT_FALSE(view_.IsChecked(kIdJobPrinter));
  EXPECT_EQ(view_.texts[kIdJobPrinter], "Print job is to be printed");
  EXPECT_EQ(view_.texts[kIdHexCode], "[??][??][??][??]");
  EXPECT_EQ(view_.texts[kIdCelsius], "-");
  EXPECT_FALSE(view_.Enabled(kIdPowerOn));
  EXPECT_FALSE(view_.Enabled(kIdCelsiusUnit));

  window_.OnToggleAutomatic();
  EXPECT_FALSE(window_.automatic());
  EXPECT_EQ(view_.timers.count(kAutoTimer), 0u);
  EXPECT_EQ(view_.texts[kIdStatusText], "\nPRINTING DISABLED");
  EXPECT_TRUE(view_.Enabled(kIdSingleTicket));
  EXPECT_EQ(Stored("TicketNr"), "2");
}

TEST_F(CutterDemoWindowTest, IntervalZeroRunsAtOneMillisecondUntilNoTicketsRemain) {
  ASSERT_TRUE(AddTestPrinter({.name = kPrinter}));
  window_.Start();
  view_.texts[kIdTicketNumber] = "5";
  view_.texts[kIdTicketCount] = "1";
  view_.texts[kIdInterval] = "0";
  window_.OnToggleAutomatic();
  EXPECT_EQ(view_.timers[kAutoTimer], 1u);
  EXPECT_EQ(view_.texts[kIdInterval], "1");
  EXPECT_EQ(Stored("IntervalMs"), "1");

  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(view_.texts[kIdStatusText],
            "PRINTING TICKET 6\n0 TICKETS TO PRINT\nESTIMATED TIME TO GO 00:00:00");
  EXPECT_EQ(view_.texts[kIdTicketCount], "0");
  // Done: the mode stays on and keeps ticking, printing nothing more.
  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(view_.texts[kIdStatusText], "\nTICKET PRINTOUT COMPLETED");
  EXPECT_TRUE(window_.automatic());
  EXPECT_EQ(view_.timers.count(kAutoTimer), 1u);
  EXPECT_EQ(QueuedJobs(kPrinter), 1u);
}

TEST_F(CutterDemoWindowTest, SingleTicketStoresSettingsAndNeedsAPrinter) {
  // No printer at all: the list is empty, the panels show no printer, a ticket says why not.
  window_.Start();
  window_.OnTimer(kStatusTimer);
  EXPECT_EQ(view_.texts[kIdHexCode], "[??][??][??][??]");
  EXPECT_EQ(view_.texts[kIdCelsius], "-");
  EXPECT_FALSE(view_.Enabled(kIdPowerOn));
  EXPECT_FALSE(view_.Enabled(kIdJobNumber));
  view_.texts[kIdInterval] = "300";
  window_.OnSingleTicket();
  EXPECT_EQ(view_.texts[kIdErrorText], "NO PRINTER SELECTED");
  EXPECT_EQ(view_.texts[kIdStatusText], "\nPRINTING DISABLED");
  EXPECT_EQ(Stored("IntervalMs"), "300");

  ASSERT_TRUE(AddTestPrinter({.name = kPrinter}));
  window_.Start();
  view_.ChooseCut(4);
  window_.OnSingleTicket();
  EXPECT_EQ(view_.texts[kIdErrorText], "-");
  EXPECT_EQ(window_.job(), 1);  // a fresh printer hands out 1 first
  EXPECT_EQ(QueuedJobs(kPrinter), 1u);
  // A single ticket does not count.
  EXPECT_EQ(view_.texts[kIdTicketNumber], "1");
  EXPECT_EQ(view_.texts[kIdTicketCount], "1000");
  EXPECT_EQ(Stored("CutOption"), "4");
}

TEST_F(CutterDemoWindowTest, CloseStoresWhatTheControlsHold) {
  window_.Start();
  view_.texts[kIdTicketNumber] = "  +12abc";
  view_.texts[kIdTicketCount] = "99999999999";
  view_.ChooseCut(1);
  window_.OnClose();
  EXPECT_EQ(Stored("TicketNr"), "12");
  EXPECT_EQ(Stored("NrOfTickets"), "2147483647");
  EXPECT_EQ(Stored("CutOption"), "1");
}

// ---- with the port monitor and the virtual printer

using monitor::testing::ChainMachine;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;
using monitor::testing::WaitFor;

// The shared machine is slow: waits for the chain are generous.
constexpr int kChainWaitMs = 20000;

class CutterDemoChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.AddPrinter(kPrinter, "K72PORT1", printer_.device());
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    ASSERT_TRUE(monitor_->WaitForPipe("K72PORT1"));
    window_.Start();
  }
  void TearDown() override {
    kp::SetTickShiftForTesting(0);
    if (HasFailure() && monitor_) std::cerr << "monitor log:\n" << monitor_->Log();
  }

  // Ticks the status timer until condition holds.
  bool ShowsSoon(const std::function<bool()> &condition) {
    return WaitFor(
        [&] {
          window_.OnTimer(kStatusTimer);
          return condition();
        },
        kChainWaitMs);
  }

  ChainMachine machine_;
  VirtualPrinterProcess printer_;
  std::unique_ptr<MonitorProcess> monitor_;
  FakeCutterView view_;
  CutterDemoWindow window_{view_, machine_.root() / "K72CutterDemoTool.ini"};
};

TEST_F(CutterDemoChainTest, JobPanelReachesConfirmedAndStatusPanelShowsThePrinter) {
  ASSERT_EQ(printer_.Control("set temperature 37").rfind("ok", 0), 0u);
  view_.texts[kIdTicketCount] = "3";
  view_.texts[kIdInterval] = "100";
  view_.ChooseCut(1);
  window_.OnToggleAutomatic();
  window_.OnTimer(kAutoTimer);
  ASSERT_EQ(window_.job(), 1);
  EXPECT_TRUE(ShowsSoon([&] { return view_.IsChecked(kIdJobConfirmed); }));
  EXPECT_EQ(view_.texts[kIdJobNumber], "01");
  EXPECT_EQ(view_.texts[kIdJobSpooler], "Print job has been spooled");
  EXPECT_EQ(view_.texts[kIdJobPrinter], "Print job has been printed");
  EXPECT_TRUE(view_.IsChecked(kIdJobPrinter));
  EXPECT_TRUE(view_.Enabled(kIdJobConfirmed));

  EXPECT_TRUE(ShowsSoon([&] { return view_.texts[kIdCelsius] == "037"; }));
  EXPECT_EQ(view_.texts[kIdFahrenheit], "098");
  EXPECT_TRUE(view_.IsChecked(kIdPowerOn));
  EXPECT_TRUE(view_.Enabled(kIdOutOfPaper));
  EXPECT_FALSE(view_.IsChecked(kIdOutOfPaper));
  EXPECT_EQ(view_.texts[kIdHexCode].substr(0, 4), "[80]");
  // The printer cut the ticket: one full cut.
  EXPECT_NE(printer_.Control("status").find("tickets=1"), std::string::npos);

  // Out of paper in the middle of the run: the panel shows it, the next ticket waits in the
  // queue, the one after finds the queue full; with paper again the run goes on.
  ASSERT_EQ(printer_.Control("set paper-out on").rfind("ok", 0), 0u);
  EXPECT_TRUE(ShowsSoon([&] { return view_.IsChecked(kIdOutOfPaper); }));
  window_.OnTimer(kAutoTimer);
  ASSERT_EQ(window_.job(), 2);
  EXPECT_TRUE(ShowsSoon([&] { return view_.texts[kIdJobNumber] == "02"; }));
  EXPECT_TRUE(view_.IsChecked(kIdJobSpooler));
  EXPECT_FALSE(view_.IsChecked(kIdJobPrinter));
  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(view_.texts[kIdErrorText], "PRINTER SPOOLER NON EMPTY");
  EXPECT_EQ(view_.texts[kIdTicketCount], "1");

  ASSERT_EQ(printer_.Control("set paper-out off").rfind("ok", 0), 0u);
  EXPECT_TRUE(ShowsSoon([&] { return view_.IsChecked(kIdJobConfirmed); }));
  EXPECT_FALSE(view_.IsChecked(kIdOutOfPaper));
  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(window_.job(), 3);
  EXPECT_EQ(view_.texts[kIdErrorText], "-");
  EXPECT_EQ(view_.texts[kIdTicketCount], "0");
}

TEST_F(CutterDemoChainTest, StoppedMonitorAndRemovedPrinterShowNoPrinterAndNothingHangs) {
  EXPECT_TRUE(ShowsSoon([&] { return view_.IsChecked(kIdPowerOn); }));
  view_.texts[kIdTicketCount] = "5";
  window_.OnToggleAutomatic();

  // The monitor stops: its last status grows old (as if 11 s had passed).
  ASSERT_EQ(monitor_->Stop(), 0);
  kp::SetTickShiftForTesting(11000);
  window_.OnTimer(kStatusTimer);
  EXPECT_FALSE(view_.Enabled(kIdPowerOn));
  EXPECT_FALSE(view_.IsChecked(kIdPowerOn));
  EXPECT_EQ(view_.texts[kIdHexCode], "[??][??][??][??]");
  EXPECT_EQ(view_.texts[kIdFahrenheit], "-");
  // The ticket still goes to the queue; with nobody to print it the next one waits.
  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(window_.job(), 1);  // a fresh printer hands out 1 first
  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(view_.texts[kIdErrorText], "PRINTER SPOOLER NON EMPTY");
  window_.OnTimer(kStatusTimer);
  EXPECT_EQ(view_.texts[kIdJobSpooler], "Print job has been spooled");
  EXPECT_FALSE(view_.IsChecked(kIdJobPrinter));

  // The printer is removed: the panels show no printer and the run keeps trying.
  K72PrinterHandle *handle = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(kp::DeletePrinter(handle));
  kp::ClosePrinter(handle);
  kp::SetTickShiftForTesting(0);
  window_.OnTimer(kStatusTimer);
  EXPECT_FALSE(view_.Enabled(kIdPowerOn));
  EXPECT_EQ(view_.texts[kIdCelsius], "-");
  window_.OnTimer(kAutoTimer);
  EXPECT_EQ(view_.texts[kIdErrorText], "PRINTER SPOOLER NON EMPTY");
  EXPECT_EQ(view_.texts[kIdTicketCount], "4");
  EXPECT_TRUE(window_.automatic());
}

}  // namespace
}  // namespace k72::cutterdemo
