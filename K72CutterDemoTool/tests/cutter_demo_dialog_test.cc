// The real dialog under the offscreen platform: the template, a ticket followed to the printer's
// confirmation by the window's own timers (with screenshots in the build folder), which ways of
// closing store the settings, the installed program started from its Start-menu shortcut, and
// "k72 cutter-demo" against the port monitor and the virtual printer.
#include "cutter_demo_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <iostream>
#include <memory>

#include "K72Platform/folders.h"
#include "K72Platform/profile.h"
#include "K72Platform/shell_link.h"
#include "K72ToolWindow/describe.h"
#include "K72ToolWindow/dialog_template.h"
#include "chain_processes.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace k72::cutterdemo {
namespace {

namespace kp = k72::platform;
namespace tw = k72::toolwindow;
using monitor::testing::ChainMachine;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;

// Used both as the machine's printer name and as the text the printer list should show.
constexpr char kPrinter[] = "K-72 Cutter";
constexpr int kChainWaitMs = 20000;

// A missing control records a failure that names its id; the null pointer is still returned.
template <typename T>
T *Find(const QWidget &dialog, int id) {
  T *control = tw::FindControl<T>(dialog, id);
  EXPECT_NE(control, nullptr) << id;
  return control;
}

// Lets the window's timers run until condition holds.
bool RunUntil(const std::function<bool()> &condition, int timeout_ms = kChainWaitMs) {
  // Each 50 ms slice processes events, so the dialog's own timers fire. The final check also
  // accepts a condition that became true during the last slice.
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (condition()) return true;
    tw::ProcessEventsFor(50);
  }
  return condition();
}

std::string Screenshot(QWidget &dialog, const char *name) {
  // The screenshot goes to the folder the macro names; the path is returned even when saving
  // failed.
  const QString file = QString(K72_CUTTER_DEMO_SCREENSHOT_DIR) + "/" + name;
  EXPECT_TRUE(tw::SaveScreenshot(dialog, file)) << file.toStdString();
  return file.toStdString();
}

TEST(CutterDemoDialog, IsBuiltFromTheTemplate) {
  TempMachine machine;
  // The profile lives inside the temporary machine, so no real settings are read or written.
  CutterDemoDialog dialog(machine.root() / "profile.ini");
  const QJsonObject described = tw::DescribeWindow(dialog);
  // Only the prefix is fixed; the program's version texts follow it.
  EXPECT_TRUE(described["title"].toString().startsWith("VOLKENROD - K-72 CUTTER DEMO TOOL - "));
  std::map<int, QJsonObject> controls;
  for (const QJsonValue &c : described["controls"].toArray())
    controls[c["id"].toInt()] = c.toObject();
  // Each row gives an id, its shown text, its geometry in dialog units (x, y, width, height) and
  // whether it is enabled. "&&" is Qt's escaped ampersand, shown as a single &.
  const struct {
    int id;
    const char *text;
    std::array<int, 4> du;
    bool enabled;
  } kControls[] = {
      {kIdSingleTicket, "Do &Single Ticket Printout", {194, 119, 142, 29}, true},
      {kIdAutomatic, "Start &Automatic Ticket Printout", {347, 119, 142, 29}, true},
      {kIdFullCutPresent, "FULL CUT && PRESENT", {268, 95, 85, 10}, true},
      {kIdStatusText, "\nPRINTING DISABLED", {13, 164, 470, 27}, false},
      {kIdJobNumber, "-", {77, 234, 56, 11}, false},
      {kIdJobConfirmed, "Print job has been confirmed", {16, 287, 163, 10}, false},
      {kIdTemperatureAlert,
       "Temperature alert - printhead temperature >= 70°C",
       {203, 225, 192, 10},
       false},
      {kIdFahrenheitUnit, "°F", {454, 296, 8, 8}, false},
      {2, "E&xit", {7, 323, 481, 19}, true},
  };
  for (const auto &c : kControls) {
    SCOPED_TRACE(c.id);
    // Exactly one described control may carry each id.
    ASSERT_EQ(controls.count(c.id), 1u);
    const QJsonObject &control = controls[c.id];
    EXPECT_EQ(control["text"].toString().toStdString(), c.text);
    const QJsonArray du = control["geometryDu"].toArray();
    // The extra parentheses keep the braces' commas from splitting the macro arguments.
    EXPECT_EQ((std::array<int, 4>{du[0].toInt(), du[1].toInt(), du[2].toInt(), du[3].toInt()}),
              c.du);
    EXPECT_EQ(control["enabled"].toBool(), c.enabled);
  }
  // Without any printer the list is empty, the panels are off (no placeholder values) and the
  // ticket numbers are the defaults.
  EXPECT_EQ(Find<QComboBox>(dialog, kIdPrinterList)->count(), 0);
  // These are the StatusPanel defaults, left in place while no printer answers.
  EXPECT_EQ(Find<QLabel>(dialog, kIdHexCode)->text(), "[??][??][??][??]");
  EXPECT_EQ(Find<QLabel>(dialog, kIdCelsius)->text(), "-");
  // The default ticket count and the checked NO CUT button come from a profile that holds nothing
  // yet.
  EXPECT_EQ(Find<QLineEdit>(dialog, kIdTicketCount)->text(), "1000");
  EXPECT_TRUE(Find<QRadioButton>(dialog, kIdNoCut)->isChecked());
}

TEST(CutterDemoDialog, ExitAndEscapeKeepTheStoredSettingsTheCloseBoxStoresThem) {
  TempMachine machine;
  const std::filesystem::path profile = machine.root() / "profile.ini";
  const struct {
    const char *how;
    std::function<void(CutterDemoDialog &)> close;
    const char *stored;
  } kCases[] = {
      {"Exit", [](CutterDemoDialog &d) { Find<QPushButton>(d, 2)->click(); }, "2000"},
      {"Escape",
       [](CutterDemoDialog &d) {
         // Sent straight to the dialog; QDialog turns Escape into reject.
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &escape);
       },
       "2000"},
      {"close box", [](CutterDemoDialog &d) { d.close(); }, "1234"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.how);
    // Rewritten before every case, so what one case stores cannot leak into the next; Exit and
    // Escape must leave 2000, the close box stores 1234.
    ASSERT_TRUE(kp::WriteProfileInt(profile, kSettingsSection, "IntervalMs", 2000));
    CutterDemoDialog dialog(profile);
    dialog.show();
    Find<QLineEdit>(dialog, kIdInterval)->setText("1234");
    c.close(dialog);
    // Every way of closing hides the dialog.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(kp::ReadProfileString(profile, kSettingsSection, "IntervalMs", ""), c.stored);
  }
}

class CutterDemoDialogChainTest : public ::testing::Test {
 protected:
  // Adds the printer on port K72PORT1 backed by the virtual printer, then starts the monitor
  // polling every 100 ms. Waiting for its pipe means no test talks to the port before the monitor
  // serves it.
  void SetUp() override {
    machine_.AddPrinter(kPrinter, "K72PORT1", printer_.device());
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    ASSERT_TRUE(monitor_->WaitForPipe("K72PORT1"));
  }
  void TearDown() override {
    // The monitor log is printed only for failed tests.
    if (HasFailure() && monitor_) std::cerr << "monitor log:\n" << monitor_->Log();
  }

  // Members are destroyed in reverse order, so the monitor stops before the printer and the
  // machine go away.
  ChainMachine machine_;
  VirtualPrinterProcess printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

TEST_F(CutterDemoDialogChainTest, TicketsAreFollowedToConfirmationOnScreen) {
  // rfind("ok", 0) == 0 checks that the reply starts with "ok". 41 °C should appear as "041" and
  // as (int)(41 × 1.8 + 32) = "105".
  ASSERT_EQ(printer_.Control("set temperature 41").rfind("ok", 0), 0u);
  CutterDemoDialog dialog(machine_.root() / "profile.ini");
  dialog.show();
  // The only printer of the machine is selected when the dialog opens.
  EXPECT_EQ(Find<QComboBox>(dialog, kIdPrinterList)->currentText().toStdString(), kPrinter);

  Find<QRadioButton>(dialog, kIdFullCutPresent)->click();
  Find<QPushButton>(dialog, kIdSingleTicket)->click();
  auto *confirmed = Find<QCheckBox>(dialog, kIdJobConfirmed);
  // Confirmation arrives only through the window's own timers, which RunUntil lets run.
  EXPECT_TRUE(RunUntil([&] { return confirmed->isChecked(); }));
  EXPECT_TRUE(confirmed->isEnabled());
  // The first job of a fresh machine is number 1, shown as "01".
  EXPECT_EQ(Find<QLabel>(dialog, kIdJobNumber)->text(), "01");
  EXPECT_EQ(Find<QLabel>(dialog, kIdCelsius)->text(), "041");
  EXPECT_EQ(Find<QLabel>(dialog, kIdFahrenheit)->text(), "105");
  EXPECT_TRUE(Find<QCheckBox>(dialog, kIdPowerOn)->isChecked());
  // A person cannot tick the display-only boxes.
  Find<QCheckBox>(dialog, kIdOutOfPaper)->click();
  // Gives the status timer time to run, so the box would show any change a click had made.
  tw::ProcessEventsFor(600);
  EXPECT_FALSE(Find<QCheckBox>(dialog, kIdOutOfPaper)->isChecked());
  Screenshot(dialog, "cutter-demo-single-ticket.png");

  // An automatic run of four tickets; the cover opens after the first one and the run waits
  // (the printer holds its queue) until it is closed again.
  Find<QLineEdit>(dialog, kIdTicketCount)->setText("4");
  Find<QLineEdit>(dialog, kIdInterval)->setText("300");
  Find<QPushButton>(dialog, kIdAutomatic)->click();
  // While the run is going, the button offers to stop it and single tickets are disabled.
  EXPECT_EQ(Find<QPushButton>(dialog, kIdAutomatic)->text(), "Stop &Automatic Ticket Printout");
  EXPECT_FALSE(Find<QPushButton>(dialog, kIdSingleTicket)->isEnabled());
  auto *left = Find<QLineEdit>(dialog, kIdTicketCount);
  // The count field counts down; "3" means the first ticket has gone out.
  EXPECT_TRUE(RunUntil([&] { return left->text() == "3"; }));
  // With the cover open the printer holds its queue, so the next ticket meets a busy spooler.
  ASSERT_EQ(printer_.Control("set cover open").rfind("ok", 0), 0u);
  auto *error = Find<QLabel>(dialog, kIdErrorText);
  EXPECT_TRUE(RunUntil([&] { return error->text() == "PRINTER SPOOLER NON EMPTY"; }));
  // The confirmed box is cleared for the new job that is still waiting.
  EXPECT_FALSE(confirmed->isChecked());
  EXPECT_TRUE(error->isEnabled());
  Screenshot(dialog, "cutter-demo-automatic-cover-open.png");

  ASSERT_EQ(printer_.Control("set cover closed").rfind("ok", 0), 0u);
  auto *status = Find<QLabel>(dialog, kIdStatusText);
  // The status text starts with a newline, like the template's "\nPRINTING DISABLED".
  EXPECT_TRUE(RunUntil([&] { return status->text() == "\nTICKET PRINTOUT COMPLETED"; }));
  EXPECT_TRUE(RunUntil([&] { return confirmed->isChecked(); }));
  Screenshot(dialog, "cutter-demo-automatic-completed.png");
  // Stopping the run enables single tickets again.
  Find<QPushButton>(dialog, kIdAutomatic)->click();
  EXPECT_TRUE(Find<QPushButton>(dialog, kIdSingleTicket)->isEnabled());
}

// ---- the installed program and the k72 command, as separate processes

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const QString &program, const QStringList &args, const QString &config_home,
                      int timeout_ms = 60000) {
  // Waits up to timeout_ms; after a timeout the failure is recorded, yet the exit code and
  // whatever output exists are still read.
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config_home);  // the tool's profile stays in the test
  process.setProcessEnvironment(env);
  process.start(program, args);
  EXPECT_TRUE(process.waitForFinished(timeout_ms)) << program.toStdString();
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// Installs the machine through the k72 command, then resolves the shortcut's target to a host path
// and runs it with --describe. The window is parsed from the JSON the program writes to standard
// output.
TEST(CutterDemoProgram, TheMachinesShortcutStartsTheTool) {
  TempMachine machine;
  QTemporaryDir config;
  const ProgramRun install = RunProgram(K72_CLI_PATH, {"machine", "install"}, config.path());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  const std::filesystem::path link =
      kp::AllUsersProgramsFolder() / "VOLKENROD/K-72/TOOLS/K-72 Cutter Demo Tool.lnk";
  std::optional<kp::ShellLink> shortcut = kp::LoadShellLink(link.string());
  ASSERT_TRUE(shortcut) << link;
  const std::filesystem::path program = kp::HostPath(shortcut->path);
  ASSERT_TRUE(std::filesystem::is_regular_file(program)) << program;

  const ProgramRun described =
      RunProgram(QString::fromStdString(program.string()), {"--describe"}, config.path());
  ASSERT_EQ(described.exit_code, 0) << described.err;
  const QJsonObject window =
      QJsonDocument::fromJson(QByteArray::fromStdString(described.out)).object();
  // The copy in the machine carries its version: the caption shows it.
  EXPECT_EQ(window["title"].toString().toStdString(),
            "VOLKENROD - K-72 CUTTER DEMO TOOL - R1-V1.08 - 2007JAN31");
  bool has_auto_button = false;
  for (const QJsonValue &c : window["controls"].toArray())
    has_auto_button |= c["objectName"].toString() == "IDC_1018";
  EXPECT_TRUE(has_auto_button);
}

class CutterDemoCommandTest : public CutterDemoDialogChainTest {
 protected:
  // Every run is "k72 cutter-demo" with the fixture's private config folder and a 120 s limit.
  ProgramRun K72(QStringList args) {
    return RunProgram(K72_CLI_PATH, QStringList{"cutter-demo"} + args, config_.path(), 120000);
  }
  // The fixture keeps the monitor, printer and machine of the chain test and adds its own config
  // folder.
  QTemporaryDir config_;
};

TEST_F(CutterDemoCommandTest, NumberedTicketsAreEachFollowedToConfirmation) {
  // Cut 3 is named PARTIAL CUT; --first 41 numbers the two tickets 41 and 42, spooled as jobs 01
  // and 02.
  const ProgramRun run =
      K72({kPrinter, "--cut", "3", "--count", "2", "--first", "41", "--interval", "0.2"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("2 ticket(s) numbered from 41, one every 0.2 s, PARTIAL CUT"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("ticket 41 (1 of 2): spooled as job 01"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ticket 42 (2 of 2): spooled as job 02"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("job 02: confirmed by the printer"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 of 2 ticket(s) confirmed by the printer"), std::string::npos);
  // The printer cut both tickets.
  EXPECT_NE(printer_.Control("status").find("tickets=2"), std::string::npos);
}

TEST_F(CutterDemoCommandTest, RefusalsAndUnconfirmedTicketsFailWithAReason) {
  const struct {
    const char *name;
    QStringList args;
    const char *says;
  } kRefused[] = {
      {"unknown printer", {"Nobody"}, "'Nobody' is not a K-72 printer of this machine"},
      {"cut out of range", {kPrinter, "--cut", "5"}, "--cut"},
      {"interval without count", {kPrinter, "--interval", "1"}, "--interval"},
  };
  // Each refused call must exit non-zero and name its reason on standard error.
  for (const auto &c : kRefused) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = K72(c.args);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }

  // Out of paper: the printer holds the ticket and never confirms it; the command says so and
  // fails.
  ASSERT_EQ(printer_.Control("set paper-out on").rfind("ok", 0), 0u);
  // With paper out the job is never confirmed; after 3 s the command must exit with exactly 1 and
  // report the paper state and the unconfirmed job.
  const ProgramRun run = K72({kPrinter, "--timeout", "3"});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("printer: out of paper"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("job 01: not confirmed within 3 s"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("1 ticket(s) not confirmed"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace k72::cutterdemo
