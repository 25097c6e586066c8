// Reset against the real chain: the machine's spooler service runs the port monitor, a virtual
// printer prints. Reset must drop what waits in the queue, restart the service and print
// ticket 1 at the start speed and density.
#include <gtest/gtest.h>

#include <K72TB.h>

#include <fstream>
#include <string>

#include "K72Platform/service.h"
#include "chain_processes.h"
#include "exhibition_window.h"
#include "fake_exhibition_view.h"

namespace k72::exhibition {
namespace {

namespace kp = k72::platform;
using k72::monitor::testing::ChainMachine;
using k72::monitor::testing::VirtualPrinterProcess;
using k72::monitor::testing::WaitFor;

std::string Hex(uint32_t (*encode)(uint8_t *, uint32_t, uint8_t), uint8_t value) {
  uint8_t bytes[8];
  const uint32_t n = encode(bytes, sizeof bytes, value);
  std::string hex;
  char pair[3];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    hex += pair;
  }
  return hex;
}

bool ServiceIs(kp::ServiceState wanted) {
  std::optional<kp::ServiceState> state = kp::QueryServiceState(kp::kSpoolerService);
  return state && *state == wanted;
}

class ExhibitionResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.AddPrinter("K-72 Fair", "K72PORT1", printer_.device());
    ASSERT_TRUE(kp::ConfigureService(kp::kSpoolerService,
                                     {.program = K72_PM_PROGRAM,
                                      .arguments = {"--service", std::string(kp::kSpoolerService)},
                                      .reports_status = true}));
  }
  void TearDown() override {
    kp::StopService(kp::kSpoolerService);
    EXPECT_TRUE(WaitFor([] { return ServiceIs(kp::ServiceState::kStopped); }, 15000));
  }

  ChainMachine machine_;
  VirtualPrinterProcess printer_;
};

// The journal of the printer from line from on, once it shows the reset ticket.
std::string JournalWithTicket(VirtualPrinterProcess &printer, const std::string &from) {
  std::string journal;
  EXPECT_TRUE(WaitFor(
      [&] {
        journal = printer.Control("journal " + from);
        return journal.find("text=\"RESET TICKET\"") != std::string::npos;
      },
      15000))
      << journal;
  return journal;
}

TEST_F(ExhibitionResetTest, ClearsTheQueueRestartsTheSpoolerAndPrintsTicketOne) {
  std::ofstream(machine_.root() / "K72TicketNr01.prn", std::ios::binary) << "RESET TICKET\n";
  testing::FakeExhibitionView view;
  ExhibitionWindow window(view, machine_.root());
  window.Start();
  ASSERT_EQ(view.SelectedEntry(1000), "K-72 Fair");

  // A running service is stopped and started again: another process serves afterwards.
  ASSERT_TRUE(kp::StartService(kp::kSpoolerService));
  ASSERT_TRUE(WaitFor([] { return ServiceIs(kp::ServiceState::kRunning); }, 10000));
  const std::optional<int> before = kp::ServiceProcessId(kp::kSpoolerService);
  ASSERT_TRUE(before.has_value());
  std::string from = printer_.Control("journal-next").substr(3);
  window.OnKey(8);  // backspace: reset
  EXPECT_EQ(window.problem(0), "");
  EXPECT_TRUE(WaitFor([] { return ServiceIs(kp::ServiceState::kRunning); }, 10000));
  const std::optional<int> after = kp::ServiceProcessId(kp::kSpoolerService);
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(*after, *before);
  JournalWithTicket(printer_, from);

  // Labels that wait in the queue while the service is down are dropped by the reset.
  kp::StopService(kp::kSpoolerService);
  ASSERT_TRUE(WaitFor([] { return ServiceIs(kp::ServiceState::kStopped); }, 15000));
  window.OnKey(103);  // speed 200
  window.OnKey(105);  // density +10
  window.OnKey(105);  // density +20
  EXPECT_EQ(window.speed(0), 200);
  EXPECT_EQ(window.density(0), 20);
  EXPECT_EQ(machine_.QueuedJobs("K-72 Fair"), 3u);
  from = printer_.Control("journal-next").substr(3);

  window.OnKey(8);
  EXPECT_EQ(window.speed(0), 150);
  EXPECT_EQ(window.density(0), 0);
  const std::string journal = JournalWithTicket(printer_, from);
  EXPECT_EQ(journal.find("PRINT SPEED"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("PRINT DENSITY"), std::string::npos) << journal;
  // The ticket carries the start settings: energy correction 80 and speed 150.
  EXPECT_NE(journal.find("hex=" + Hex(K72Tb_LcSetImprEnergyCorrection, 80) + " "),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find("hex=" + Hex(K72Tb_LcSetPrintSpeedExtended, 150)), std::string::npos)
      << journal;
  EXPECT_TRUE(WaitFor([&] { return machine_.QueuedJobs("K-72 Fair") == 0; }, 10000));
}

}  // namespace
}  // namespace k72::exhibition
