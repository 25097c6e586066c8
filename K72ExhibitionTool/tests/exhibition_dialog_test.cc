// The exhibition dialog on the offscreen platform: built from the template, keys reaching the
// behaviour only while the focus is inside the window, and a screenshot of what a visitor sees.
#include "exhibition_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "K72Platform/folders.h"
#include "K72Platform/shell_link.h"
#include "K72ToolWindow/describe.h"
#include "K72ToolWindow/dialog_template.h"
#include "chain_processes.h"
#include "exhibition_printing.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace k72::exhibition {
namespace {

namespace tw = k72::toolwindow;

// Each test gets a temporary machine with two K-72 test printers on separate ports, so each panel
// can have a printer of its own.
class ExhibitionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AddTestPrinter({.name = "K-72 Left", .port = "K72-USB001"}));
    ASSERT_TRUE(AddTestPrinter({.name = "K-72 Right", .port = "K72-USB002"}));
  }
  TempMachine machine_;
};

TEST_F(ExhibitionDialogTest, IsBuiltFromTheTemplateAndSavesAScreenshot) {
  ExhibitionDialog dialog(machine_.root());
  // The lists hold the printers in name order; the first panel selects the first name and the
  // second panel the last.
  auto *first = tw::FindControl<QComboBox>(dialog, 1000);
  auto *second = tw::FindControl<QComboBox>(dialog, 1001);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->currentText(), "K-72 Left");
  EXPECT_EQ(second->currentText(), "K-72 Right");
  // 1051 marks printer #1 as active, and 1069 and 1070 show the second panel's start speed and
  // density. With no monitor running, the status group of panel #1 reports no answer.
  EXPECT_EQ(tw::FindControl<QLabel>(dialog, 1051)->text(), "YES");
  EXPECT_EQ(tw::FindControl<QLabel>(dialog, 1069)->text(), "150 mm/sec");
  EXPECT_EQ(tw::FindControl<QLabel>(dialog, 1070)->text(), "+000 %");
  EXPECT_EQ(tw::FindControl<QGroupBox>(dialog, 1047)->title(),
            "Status - no answer from the printer");
  // Pad buttons take no focus, so clicking one leaves the focus on the child that held it.
  for (int id : {1014, 1031, 1034}) {
    auto *pad = tw::FindControl<QPushButton>(dialog, id);
    ASSERT_NE(pad, nullptr) << id;
    EXPECT_EQ(pad->focusPolicy(), Qt::NoFocus) << id;
  }
  EXPECT_EQ(tw::FindControl<QPushButton>(dialog, 1031)->text(), "ENTER\n \nFORM\nFEED");

  // A pad click reaches the same speed-up action as numpad 7: printer #1 rises one step of 50,
  // from 150 to 200.
  tw::FindControl<QPushButton>(dialog, 1021)->click();  // speed ++ on the pad
  EXPECT_EQ(dialog.behaviour().speed(0), 200);
  EXPECT_TRUE(tw::SaveScreenshot(dialog, K72_EXHIBITION_SCREENSHOT_DIR "/exhibition-tool.png"));
}

TEST_F(ExhibitionDialogTest, KeysActOnlyWithTheFocusInsideTheWindow) {
  ExhibitionDialog dialog(machine_.root());
  // This widget is not a child of the dialog, so the key filter must leave its keys alone.
  QLineEdit elsewhere;  // another window of the process
  dialog.show();
  elsewhere.show();
  auto *list = tw::FindControl<QComboBox>(dialog, 1000);

  // Numpad 7 with num lock on, then off (home), on a child of the window.
  QTest::keyClick(list, Qt::Key_7, Qt::KeypadModifier);
  // Each speed press is one step of 50 from the start speed of 150; the second press reaches 250.
  EXPECT_EQ(dialog.behaviour().speed(0), 200);
  QTest::keyClick(list, Qt::Key_Home, Qt::KeypadModifier);
  EXPECT_EQ(dialog.behaviour().speed(0), 250);
  // Down (numpad 2) is taken: the list keeps its entry, the ticket is tried.
  QTest::keyClick(list, Qt::Key_Down);
  // Swallowed keys never reach the list, so Down leaves the selection as it was. The temporary
  // machine holds no ticket files, so the ticket attempt records a problem.
  EXPECT_EQ(list->currentText(), "K-72 Left");
  EXPECT_EQ(dialog.behaviour().problem(0), "K72TicketNr02.prn is missing");
  // A plain digit is no keypad key.
  QTest::keyClick(&dialog, Qt::Key_4);
  // Without the keypad modifier, 4 maps to a code outside the keypad table, so the speed stays at
  // 250.
  EXPECT_EQ(dialog.behaviour().speed(0), 250);

  // In another window the same keys pass untouched.
  elsewhere.setText("abc");
  QTest::keyClick(&elsewhere, Qt::Key_Home);
  // Home reached the line edit and moved its cursor to the start, so keypad 4 is then inserted
  // before abc.
  EXPECT_EQ(elsewhere.cursorPosition(), 0);
  QTest::keyClick(&elsewhere, Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(elsewhere.text(), "4abc");
  EXPECT_EQ(dialog.behaviour().speed(0), 250);
}

// A full chain, with a virtual printer behind K72PORT1 and a running monitor process, so the
// status flags come from a live printer.
TEST(ExhibitionDialogChain, StatusFlagsFollowTheLivePrinter) {
  using namespace k72::monitor::testing;
  ChainMachine machine;
  VirtualPrinterProcess left;
  machine.AddPrinter("K-72 Left", "K72PORT1", left.device());
  MonitorProcess monitor;
  ASSERT_TRUE(monitor.WaitForPipe("K72PORT1"));
  ExhibitionDialog dialog(machine.root());
  auto *power = tw::FindControl<QCheckBox>(dialog, 1010);
  auto *paper_out = tw::FindControl<QCheckBox>(dialog, 1009);
  auto *status = tw::FindControl<QGroupBox>(dialog, 1047);
  // The status timer runs in the event loop, as on screen.
  ASSERT_TRUE(WaitFor(
      [&] {
        // Only processEvents runs the dialog's status timer here; the loop polls for up to 10
        // seconds until the power-on flag is set.
        QApplication::processEvents();
        return power->isChecked();
      },
      10000));
  EXPECT_TRUE(status->isEnabled());
  EXPECT_EQ(status->title(), "Status");
  // This machine has only one K-72 printer, so the second panel drives that same printer and says
  // so.
  EXPECT_EQ(tw::FindControl<QGroupBox>(dialog, 1049)->title(),
            "Status - only one K-72 printer: both panels drive it");
  EXPECT_FALSE(paper_out->isChecked());
  // The virtual printer's control channel acknowledges the paper-out switch; the check box follows
  // on a later status poll.
  EXPECT_EQ(left.Control("set paper-out on"), "ok paper-out=on\n");
  ASSERT_TRUE(WaitFor(
      [&] {
        QApplication::processEvents();
        return paper_out->isChecked();
      },
      10000));
  EXPECT_TRUE(
      tw::SaveScreenshot(dialog, K72_EXHIBITION_SCREENSHOT_DIR "/exhibition-paper-out.png"));
}

// The result of one child run: its exit code and its full standard output and error.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const QString &program, const QStringList &args, const QString &config_home) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child sees config_home as its XDG config folder, so both runs in a test share the
  // temporary folder passed in.
  env.insert("XDG_CONFIG_HOME", config_home);
  process.setProcessEnvironment(env);
  process.start(program, args);
  // EXPECT rather than ASSERT, so a run that has not finished within 60 seconds is reported while
  // its result is still read and returned.
  EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// Installs through the command-line tool, then follows the start-menu shortcut it created to the
// tool, and checks that the ticket files lie beside the program, which is where main looks for
// them.
TEST(ExhibitionProgram, TheMachinesShortcutStartsTheToolBesideItsTickets) {
  namespace kp = k72::platform;
  TempMachine machine;
  QTemporaryDir config;
  const ProgramRun install = RunProgram(K72_CLI_PATH, {"machine", "install"}, config.path());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  const std::filesystem::path link =
      kp::AllUsersProgramsFolder() / "VOLKENROD/K-72/TOOLS/K-72 Exhibition Tool.lnk";
  std::optional<kp::ShellLink> shortcut = kp::LoadShellLink(link.string());
  ASSERT_TRUE(shortcut) << link;
  const std::filesystem::path program = kp::HostPath(shortcut->path);
  ASSERT_TRUE(std::filesystem::is_regular_file(program)) << program;
  // Tickets 1 to 3 must be non-empty files in the program's folder.
  for (int ticket = 1; ticket <= 3; ++ticket)
    EXPECT_GT(std::filesystem::file_size(program.parent_path() / TicketFileName(ticket)), 0u)
        << ticket;

  // With --describe the tool prints its window as JSON and exits with 0; that output is parsed
  // below.
  const ProgramRun described =
      RunProgram(QString::fromStdString(program.string()), {"--describe"}, config.path());
  ASSERT_EQ(described.exit_code, 0) << described.err;
  const QJsonObject window =
      QJsonDocument::fromJson(QByteArray::fromStdString(described.out)).object();
  // The template's caption must be followed by " - " and further text.
  EXPECT_TRUE(window["title"].toString().startsWith("VOLKENROD - K-72 EXHIBITION TOOL - "));
  bool has_pad = false;
  // Pad key 1019 (BS, printer reset) must appear under its IDC_ object name.
  for (const QJsonValue &c : window["controls"].toArray())
    has_pad |= c["objectName"].toString() == "IDC_1019";
  EXPECT_TRUE(has_pad);
}

}  // namespace
}  // namespace k72::exhibition
