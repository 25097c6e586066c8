// The uninstaller's Qt window on a machine installed with k72, under the offscreen platform:
// a selected removal clicked through, screenshots during and after the run, the installed
// program started through its Start-menu shortcut, and the unattended window run.
#include "src/uninstaller_dialog.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "K72ToolWindow/describe.h"
#include "engine/uninstall_targets.h"
#include "engine_test_support.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;
namespace tw = k72::toolwindow;

// SetUp creates this directory, which is fixed at build time by K72_SCREENSHOT_DIR, before any
// screenshot is saved.
const QString kScreenshots = QStringLiteral(K72_SCREENSHOT_DIR);

// Runs program with args on the test's machine; stdout, with stderr in the failure text.
QByteArray RunProgram(const QString &program, const QStringList &args,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  // Waits up to two minutes. A timeout or a nonzero exit code fails the test, but whatever stdout
  // holds is still returned.
  EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
  EXPECT_EQ(process.exitCode(), 0)
      << program.toStdString() << " " << args.join(' ').toStdString() << "\n"
      << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// Lets the window's event loop run until done() holds or timeout_ms pass.
bool WaitUntil(const std::function<bool()> &done, int timeout_ms = 30000) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
  check.start(10);
  // done() is checked before entering the loop, so a condition that already holds returns at once.
  // Otherwise the 10 ms timer polls it, and the single-shot timer ends the loop after timeout_ms.
  if (!done()) loop.exec();
  // Rechecked after the loop, so a timeout gives false unless the condition came true at the very
  // end.
  return done();
}

class UninstallerDialogTest : public ::testing::Test {
 protected:
  // Installs two K-72 printers through the command-line tool and adds one printer with another
  // driver. This lets each test check that only the K-72 printers are listed and removed.
  void SetUp() override {
    QDir().mkpath(kScreenshots);
    RunProgram(K72_CLI_PATH, {"machine", "install", "--printer", "K-72 Front", "--port",
                              "K72-USB001", "--printer", "K-72 Back", "--port", "K72-USB002"});
    ASSERT_TRUE(AddTestPrinter({.name = "Office Laser",
                                .port = "LPT1",
                                .driver = "Other Driver",
                                .monitor = kp::kLocalPortMonitorName}));
  }
  // Runs after each test, before machine_ is destroyed.
  void TearDown() override { KillSpooler(); }

  TempMachine machine_;
};

TEST_F(UninstallerDialogTest, SelectedRemovalClickedThroughTheWindow) {
  UninstallerEnvironment environment = UninstallerEnvironment::Machine();
  environment.pauses = FastPauses();
  // A one-second pause after each task keeps the run going long enough for the checks and the
  // screenshot taken while it runs.
  environment.pauses.after_task_ms = 1000;  // time for the picture while the run goes on
  UninstallerDialog dialog(std::move(environment), false);
  ASSERT_TRUE(dialog.Initialise());
  dialog.show();

  auto *printers = tw::FindControl<QListWidget>(dialog, kIdPrinterList);
  auto *selected = tw::FindControl<QPushButton>(dialog, kIdUninstallSelected);
  auto *all = tw::FindControl<QPushButton>(dialog, kIdUninstallAll);
  auto *log = tw::FindControl<QPlainTextEdit>(dialog, kIdLog);
  auto *status = tw::FindControl<QPlainTextEdit>(dialog, kIdStatusLine);
  auto *progress = tw::FindControl<QProgressBar>(dialog, kIdProgress);
  ASSERT_EQ(printers->count(), 2);
  EXPECT_EQ(printers->item(0)->text(), "K-72 Front");
  EXPECT_EQ(printers->item(1)->text(), "K-72 Back");
  // Nothing is selected at first, so only the complete removal can be started.
  EXPECT_FALSE(selected->isEnabled());
  EXPECT_TRUE(all->isEnabled());
  EXPECT_TRUE(tw::SaveScreenshot(dialog, kScreenshots + "/uninstaller-before-run.png"));

  // The about box, from the window's context menu or F1.
  QAction *about = dialog.findChild<QAction *>("IDM_ABOUTBOX");
  ASSERT_NE(about, nullptr);
  // The action text carries the & mnemonic marker, while the box caption checked below does not.
  EXPECT_EQ(about->text(), "Inf&o on K-72 PRINTER DRIVER UNINSTALLER");
  QString about_caption;
  // The check after trigger() relies on trigger() not returning until the box closes. This
  // zero-delay timer therefore fires inside the box's own event loop, where it records the
  // caption, takes the screenshot and clicks OK to end it.
  QTimer::singleShot(0, [&] {
    auto *box = dialog.findChild<QDialog *>("IDD_ABOUTBOX");
    ASSERT_NE(box, nullptr);
    about_caption = box->windowTitle();
    EXPECT_TRUE(tw::SaveScreenshot(*box, kScreenshots + "/uninstaller-about.png", 0));
    box->findChild<QPushButton *>("IDOK")->click();
  });
  about->trigger();
  EXPECT_EQ(about_caption, "Info on K-72 PRINTER DRIVER UNINSTALLER");

  // Selecting K-72 Back enables the selected removal. Removing one of two printers is a single
  // task, so the progress maximum is 1.
  printers->setCurrentRow(1);
  ASSERT_TRUE(selected->isEnabled());
  selected->click();
  EXPECT_EQ(progress->maximum(), 1);
  EXPECT_FALSE(selected->isEnabled());
  EXPECT_FALSE(all->isEnabled());

  // Waits for the removal's last log line. The after-task pause means the run is still marked as
  // running at that point.
  ASSERT_TRUE(
      WaitUntil([&] { return log->toPlainText().endsWith("Removing printer\t\t\tdone.\n"); }));
  EXPECT_TRUE(dialog.behaviour().running());
  // close() reports false and the window stays open while the run lasts.
  EXPECT_FALSE(dialog.close());  // the close box is ignored during the run
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(tw::SaveScreenshot(dialog, kScreenshots + "/uninstaller-during-run.png", 0));

  ASSERT_TRUE(WaitUntil([&] { return !dialog.behaviour().running(); }));
  EXPECT_TRUE(tw::SaveScreenshot(dialog, kScreenshots + "/uninstaller-after-run.png"));
  // The Qt log shows plain \n line ends.
  EXPECT_EQ(log->toPlainText(),
            "Printer K-72 Back:\nOpening printer\t\t\tdone.\nRemoving printer\t\t\tdone.\n");
  EXPECT_EQ(status->toPlainText(), "Printer K-72 Back removed\n");
  EXPECT_EQ(progress->value(), 1);
  // The list is refilled after the run, the selection is cleared, and only the complete removal
  // stays enabled.
  ASSERT_EQ(printers->count(), 1);
  EXPECT_EQ(printers->item(0)->text(), "K-72 Front");
  EXPECT_TRUE(printers->selectedItems().isEmpty());
  EXPECT_FALSE(selected->isEnabled());
  EXPECT_TRUE(all->isEnabled());

  // The machine: only that printer went.
  EXPECT_FALSE(PrinterExists("K-72 Back"));
  EXPECT_TRUE(PrinterExists("K-72 Front"));
  EXPECT_TRUE(PrinterExists("Office Laser"));
  // The driver file stays because a K-72 printer is still installed.
  EXPECT_TRUE(fs::exists(machine_ / "WINDOWS/system32/K72TB.dll"));
  EXPECT_EQ(ListK72Printers(), std::vector<std::string>{"K-72 Front"});
}

TEST_F(UninstallerDialogTest, StartMenuShortcutStartsTheInstalledWindowOnItsMachine) {
  const fs::path link = machine_ /
                        "Documents and Settings/All Users/Start Menu/Programs/VOLKENROD/K-72/TOOLS/"
                        "K-72 Driver Un-Installer.desktop";
  const QString desktop = QString::fromStdString(ReadFile(link));
  const QRegularExpressionMatch exec =
      QRegularExpression(QStringLiteral("\nExec=\"([^\"]+)\"")).match(desktop);
  ASSERT_TRUE(exec.hasMatch()) << desktop.toStdString();
  const QString program = exec.captured(1);
  EXPECT_TRUE(program.endsWith("TOOLS/K72UnInstaller.exe"));

  // Started as a desktop starts it: no K72_MACHINE, and here no display either.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Removing the machine and display variables means the listing below shows that the program
  // reaches the test's machine without being told which one it is.
  for (const char *name : {"K72_MACHINE", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(name);
  const QJsonObject window =
      QJsonDocument::fromJson(RunProgram(program, {"--describe", "--settle", "0"}, env)).object();
  EXPECT_EQ(window["title"].toString(),
            "VOLKENROD - K-72 PRINTER DRIVER UNINSTALLER - R1-V1.08 - 2007JAN31");
  QJsonArray items;
  // The printer list is the control IDC_1023. It must hold the two K-72 printers in install order
  // and leave out Office Laser.
  for (const QJsonValue control : window["controls"].toArray())
    if (control["objectName"].toString() == "IDC_1023") items = control["items"].toArray();
  EXPECT_EQ(items, (QJsonArray{"K-72 Front", "K-72 Back"}));
}

TEST_F(UninstallerDialogTest, UnattendedWindowRemovesEverythingAndClosesItself) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the window run without a display. RunProgram fails the test unless
  // the /all run exits by itself with code 0.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  RunProgram(K72_UNINSTALLER_PATH, {"/all"}, env);
  EXPECT_TRUE(ListK72Printers().empty());
  EXPECT_TRUE(PrinterExists("Office Laser"));
  // The driver file is gone and the spooler is running again after the complete removal.
  EXPECT_FALSE(fs::exists(machine_ / "WINDOWS/system32/K72TB.dll"));
  EXPECT_EQ(kp::QueryServiceState(kp::kSpoolerService), kp::ServiceState::kRunning);
}

}  // namespace
}  // namespace k72::uninstaller
