// The window's behaviour with a recording view, on a real machine with real removals.
#include "core/uninstaller_window.h"

#include <gtest/gtest.h>

#include "K72Platform/restart.h"
#include "engine/machine_restart.h"
#include "engine/uninstall_targets.h"
#include "engine_test_support.h"
#include "fake_uninstaller_view.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;

class UninstallerWindowTest : public ::testing::Test {
 protected:
  // Uses short pauses, and counts each restart request before performing it so that tests can see
  // whether a restart was asked for.
  UninstallerEnvironment Environment() {
    UninstallerEnvironment environment = UninstallerEnvironment::Machine();
    environment.pauses = FastPauses();
    environment.restart_machine = [this] {
      ++restarts_;
      RestartMachine();
    };
    return environment;
  }
  // Enumerates the drivers on the machine's spooler and looks for one named exactly kDriverName.
  static bool DriverInstalled() {
    std::vector<kp::DriverInfo> drivers;
    kp::MachineSpooler()->EnumDrivers(&drivers);
    for (const kp::DriverInfo &driver : drivers)
      if (driver.name == kDriverName) return true;
    return false;
  }

  TempMachine machine_;
  int restarts_ = 0;
};

TEST(UninstallerCommandLine, OnlyTheFirstFourCharactersInSmallLettersAreTheSwitch) {
  const struct {
    const char *line;
    bool unattended;
  } cases[] = {{"/all", true},  {"/allx", true},  {"/all more", true},
               {"/ALL", false}, {"/All", false},  {"", false},
               {"/al", false},  {" /all", false}, {"-all", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(UninstallerWindow::IsUnattended(c.line), c.unattended);
  }
}

TEST_F(UninstallerWindowTest, SelectedRemovalOfOneOfTwoPrintersTakesOnlyThatPrinter) {
  AddPrinter("K-72 Front");
  AddPrinter("Office Laser", "Other Driver", "LPT1", kp::kLocalPortMonitorName);
  AddPrinter("K-72 Back");
  FakeView view;
  UninstallerWindow window(view, Environment(), false);
  ASSERT_TRUE(window.Initialise());
  // Office Laser uses another driver, so it is not listed; the K-72 printers keep their order.
  EXPECT_EQ(view.list, (std::vector<std::string>{"K-72 Front", "K-72 Back"}));
  EXPECT_FALSE(view.selected_enabled);  // nothing selected yet
  EXPECT_TRUE(view.all_enabled);

  // The fake view does not report selection changes itself, so the test sets the index and calls
  // SelectionChanged.
  view.selected = 1;
  window.SelectionChanged();
  EXPECT_TRUE(view.selected_enabled);
  window.UninstallSelected();
  EXPECT_EQ(view.progress_max, 1);
  // Starting a run arms the poll timer, and RunTimer drives its ticks until the run ends.
  EXPECT_EQ(view.timer_ms, kPollPeriodMs);
  // The progress maximum stays 1 and the log below shows only the one printer.
  window.UninstallAll();  // a click while the run goes on queues nothing more
  view.RunTimer(window);

  // Progress is reported once before the task and once after it.
  EXPECT_EQ(view.positions, (std::vector<int>{0, 1}));
  EXPECT_EQ(view.log,
            "Printer K-72 Back:\r\nOpening printer\t\t\tdone.\r\nRemoving printer\t\t\tdone.\r\n");
  EXPECT_EQ(view.status, "Printer K-72 Back removed\r\n");
  EXPECT_EQ(view.list, std::vector<std::string>{"K-72 Front"});
  // After the run the selection is reset to -1.
  EXPECT_EQ(view.selected, -1);
  EXPECT_FALSE(view.selected_enabled);
  EXPECT_TRUE(view.all_enabled);
  EXPECT_TRUE(view.questions.empty());
  EXPECT_FALSE(view.ended);
  EXPECT_TRUE(window.CanClose());
  EXPECT_FALSE(PrinterExists("K-72 Back"));
  EXPECT_TRUE(PrinterExists("K-72 Front"));
  EXPECT_TRUE(PrinterExists("Office Laser"));
  // The driver stays installed because K-72 Front still uses it.
  EXPECT_TRUE(DriverInstalled());
}

TEST_F(UninstallerWindowTest, TheLastPrinterOrNoneRunsTheCompleteRemoval) {
  AddPrinter("K-72 Front");
  FakeView view;
  UninstallerWindow window(view, Environment(), false);
  ASSERT_TRUE(window.Initialise());
  view.selected = 0;
  window.UninstallSelected();
  // The only listed printer turns a selected removal into the complete one, so the driver section
  // appears in the log.
  EXPECT_EQ(view.progress_max, 8);  // 2 x 1 + 6
  view.RunTimer(window);
  EXPECT_EQ(view.positions.back(), 8);
  EXPECT_TRUE(view.list.empty());
  EXPECT_FALSE(PrinterExists("K-72 Front"));
  EXPECT_FALSE(DriverInstalled());
  EXPECT_NE(view.log.find("Printer Driver VOLKENROD K-72 THERMAL PRINTER:\r\n"), std::string::npos);

  // Nothing listed: the selected removal does nothing, the complete one queues 6 tasks.
  window.UninstallSelected();
  // With an empty list the selected removal starts no timer.
  EXPECT_EQ(view.timer_ms, 0);
  window.UninstallAll();
  EXPECT_EQ(view.progress_max, 6);
  // Each new run clears the log, and the complete removal still queues its six tasks with no
  // printers at all.
  EXPECT_EQ(view.log, "");  // cleared for the new run
  view.RunTimer(window);
  EXPECT_EQ(view.positions.back(), 6);
}

TEST_F(UninstallerWindowTest, APrinterRemovedBehindTheWindowsBackIsLoggedAsFailed) {
  AddPrinter("K-72 Front");
  AddPrinter("K-72 Back");
  FakeView view;
  UninstallerWindow window(view, Environment(), false);
  ASSERT_TRUE(window.Initialise());
  // The printer is deleted after Initialise filled the list, so the window still offers it.
  K72PrinterHandle *gone = kp::OpenPrinter("K-72 Back", kp::kPrinterAllAccess);
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(kp::DeletePrinter(gone));
  kp::ClosePrinter(gone);

  view.selected = 1;
  window.UninstallSelected();
  view.RunTimer(window);
  // The opening step fails and the removal step is never logged, yet progress still reaches 1.
  EXPECT_EQ(view.log, "Printer K-72 Back:\r\nOpening printer\t\t\tfailed !\r\n");
  EXPECT_EQ(view.positions.back(), 1);
  // The list is refilled from the machine after the run, not edited locally.
  EXPECT_EQ(view.list, std::vector<std::string>{"K-72 Front"});  // the list shows what is left
  EXPECT_TRUE(PrinterExists("K-72 Front"));
}

TEST_F(UninstallerWindowTest, AFileInUseAsksForARestartEveryRunUntilOkRestarts) {
  AddPrinter("K-72 Front");
  const fs::path in_use = machine_ / "WINDOWS/system32/K72TB.dll";
  Touch(in_use);
  // The holder keeps the driver file open so that its deletion has to wait for a restart.
  auto holder = std::make_unique<FileHolder>(in_use);
  FakeView view;
  UninstallerWindow window(view, Environment(), false);
  ASSERT_TRUE(window.Initialise());

  window.UninstallAll();
  view.RunTimer(window);
  // The restart question is asked once. answer_ok is false by default, so the answer is Cancel and
  // no restart happens.
  EXPECT_EQ(view.questions, std::vector<std::string>{std::string(kRestartQuestion)});
  EXPECT_FALSE(view.ended);  // Cancel: the window stays
  EXPECT_EQ(restarts_, 0);

  holder.reset();
  view.answer_ok = true;
  // The need for a restart stays set from the first run, so the second run asks again even though
  // the file is no longer held.
  window.UninstallAll();  // nothing left to need a restart, but the flag stays
  view.RunTimer(window);
  EXPECT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(restarts_, 1);
  // Answering OK performs one restart, and the window then ends with kCancel.
  EXPECT_EQ(view.ended, DialogResult::kCancel);
  // After the restart, neither a ".delete" copy nor any pending restart delete remains.
  EXPECT_FALSE(fs::exists(in_use.string() + ".delete"));
  EXPECT_TRUE(kp::PendingRestartDeletes().empty());
}

TEST_F(UninstallerWindowTest, UnattendedRunStartsAtOnceAndEndsWithoutAQuestion) {
  AddPrinter("K-72 Front");
  const fs::path in_use = machine_ / "WINDOWS/system32/K72TB.dll";
  Touch(in_use);
  FileHolder holder(in_use);
  FakeView view;
  // In unattended mode Initialise starts the complete removal at once, so the progress maximum is
  // 8 before any timer tick.
  UninstallerWindow window(view, Environment(), true);
  ASSERT_TRUE(window.Initialise());
  EXPECT_EQ(view.progress_max, 8);
  view.RunTimer(window);
  // Even with a file still held, the unattended run ends with kOk and asks nothing.
  EXPECT_EQ(view.ended, DialogResult::kOk);
  EXPECT_TRUE(view.questions.empty());
  EXPECT_FALSE(PrinterExists("K-72 Front"));
}

TEST_F(UninstallerWindowTest, WithoutRightsOnTheMachineOnlyTheMessageShows) {
  AddPrinter("K-72 Front");
  // The lambda runs without rights on the machine root. Its result records whether Initialise
  // started, each message shown, a kCancel end, and whether the list was ever filled.
  const std::string seen = RunWithoutRights(machine_.root(), [this] {
    FakeView view;
    UninstallerWindow window(view, Environment(), true);
    const bool started = window.Initialise();
    std::string seen = started ? "started" : "refused";
    for (const std::string &message : view.messages) seen += "|" + message;
    if (view.ended == DialogResult::kCancel) seen += "|cancel";
    if (view.list_fills > 0) seen += "|listed";
    return seen;
  });
  // Without rights, Initialise refuses and shows only the administrators message. The list is
  // never filled and the printer stays.
  EXPECT_EQ(seen, "refused|This tool can only be run by administrators !|cancel");
  EXPECT_TRUE(PrinterExists("K-72 Front"));

  // No machine at all: the machine's own message.
  ::setenv("K72_MACHINE", (machine_.root() / "missing").c_str(), 1);
  FakeView view;
  UninstallerWindow window(view, Environment(), false);
  EXPECT_FALSE(window.Initialise());
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("missing"), std::string::npos);
  EXPECT_EQ(view.list_fills, 0);
  ::setenv("K72_MACHINE", machine_.root().c_str(), 1);
}

}  // namespace
}  // namespace k72::uninstaller
