// The real dialog under the offscreen platform: its layout and lists, a run that cannot reach a
// printer under the real progress dialog, and the settings it stores when it goes. Saves the
// window's screenshot into the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "K72Platform/profile.h"
#include "K72ToolWindow/describe.h"
#include "K72ToolWindow/dialog_template.h"
#include "chain_processes.h"
#include "speed_test_dialog.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace k72::speedtest {
namespace {

// Finds a control in the DescribeWindow output by object name. A missing one records a non-fatal
// failure and returns an empty object, so the checks that follow fail on default values instead of
// crashing.
QJsonObject Control(const QJsonObject &description, const QString &name) {
  for (const QJsonValue c : description["controls"].toArray())
    if (c["objectName"].toString() == name) return c.toObject();
  ADD_FAILURE() << "no control " << name.toStdString();
  return {};
}

// The item texts of a list control, in display order; empty for a control without items.
QStringList Items(const QJsonObject &control) {
  QStringList items;
  for (const QJsonValue item : control["items"].toArray()) items << item.toString();
  return items;
}

// The stored record names the Receipt printer with speed 165, length 1200 and ticket type 1, and
// the test expects these to come up selected as the 170 MM/SEC and 1500 CM rows.
TEST(DialogTest, LaysOutTheTemplateAndSelectsTheStoredChoices) {
  TempMachine machine;
  ASSERT_TRUE(AddTestPrinter({.name = "K-72 Receipt", .port = "K72PORT1"}));
  ASSERT_TRUE(AddTestPrinter({.name = "K-72 Bar", .port = "K72PORT2"}));
  const auto profile = machine.root() / "K72SpeedTestTool.ini";
  ASSERT_TRUE(platform::WriteProfileBinary(profile, kSettingsSection, kSettingsKey,
                                           EncodeSettingsRecord({"K-72 Receipt", 165, 1200, 1})));
  SpeedTestDialog dialog(profile);
  const QJsonObject d = toolwindow::DescribeWindow(dialog);
  EXPECT_TRUE(d["title"].toString().startsWith("VOLKENROD - K-72 SPEED TEST TOOL - "));

  const QJsonObject printers = Control(d, "IDC_1000");
  // The list is sorted, so Bar comes first and the stored Receipt is row 1, although Receipt was
  // added first.
  EXPECT_EQ(Items(printers), (QStringList{"K-72 Bar", "K-72 Receipt"}));
  EXPECT_EQ(printers["selected"].toArray()[0].toInt(), 1);
  const QJsonObject speeds = Control(d, "IDC_1001");
  EXPECT_EQ(Items(speeds).size(), 22);
  EXPECT_EQ(Items(speeds)[0], "030 MM/SEC ");
  EXPECT_EQ(Items(speeds)[speeds["selected"].toArray()[0].toInt()], "170 MM/SEC ");
  const QJsonObject lengths = Control(d, "IDC_1002");
  EXPECT_EQ(Items(lengths).size(), 46);
  EXPECT_EQ(Items(lengths)[lengths["selected"].toArray()[0].toInt()], "1500 CM ");
  EXPECT_EQ(Items(Control(d, "IDC_1003")), (QStringList{"STANDARD", "TYPICAL", "FULL"}));

  // No monitor runs on this machine, so the label keeps its disconnected, disabled state.
  const QJsonObject status = Control(d, "IDC_1022");
  EXPECT_EQ(status["text"].toString(), "DISCONNECTED");
  EXPECT_FALSE(status["enabled"].toBool());
  const QJsonObject start = Control(d, "IDC_1033");
  EXPECT_EQ(start["text"].toString(), "START SPEED TEST");
  EXPECT_EQ(start["geometryDu"].toArray(), (QJsonArray{232, 54, 197, 45}));
  EXPECT_EQ(Control(d, "IDC_2")["text"].toString(), "E&xit");

  EXPECT_TRUE(toolwindow::SaveScreenshot(dialog, K72_SPEED_TEST_SCREENSHOT));
}

// Calls step every 10 ms while the progress dialog is up, until it returns true.
void DriveProgressDialog(const std::function<bool(QWidget &)> &step) {
  // The timer has no parent and deletes itself once step succeeds. It is armed before the start
  // button is clicked because the run does not return while the progress dialog is up, and it
  // fires from the event processing that goes on meanwhile.
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "K72Tb2ProgressDialog" && widget->isVisible() && step(*widget)) {
        timer->stop();
        timer->deleteLater();
        return;
      }
  });
  timer->start();
}

TEST(DialogTest, AStartWithoutAPrinterShowsTheErrorAndTheWindowComesBack) {
  TempMachine machine;  // no printer at all
  const auto profile = machine.root() / "K72SpeedTestTool.ini";
  QString error;
  {
    // The profile does not exist yet, so the window starts from no stored settings.
    SpeedTestDialog dialog(profile);
    dialog.show();
    DriveProgressDialog([&](QWidget &progress) {
      auto *button = progress.findChild<QPushButton *>("button");
      if (button == nullptr || button->text() != "Close") return false;
      error = progress.findChild<QLabel *>("statusText")->text();
      button->click();
      return true;
    });
    // The click is posted so it runs from ProcessEventsFor, inside which the whole run and its
    // progress dialog then take place.
    QTimer::singleShot(0, [&] { toolwindow::FindControl<QPushButton>(dialog, 1033)->click(); });
    toolwindow::ProcessEventsFor(50);
    // Waits in 50 ms steps, at most 10 s in all, until the driver has copied the error text.
    for (int waited = 0; waited < 10000 && error.isEmpty(); waited += 50)
      toolwindow::ProcessEventsFor(50);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(toolwindow::FindControl<QPushButton>(dialog, 1033)->isEnabled());
  }
  // Checked after the block, so the dialog's destructor has already stored the settings through
  // OnDestroy.
  EXPECT_TRUE(error.contains("COULD NOT OPEN CONNECTION TO PRINTER")) << error.toStdString();
  const auto stored = platform::GetProfileBinary(profile, kSettingsSection, kSettingsKey);
  ASSERT_TRUE(stored.has_value());
  // With no printer and nothing stored, the record holds an empty printer name and the values the
  // window chose on its own: 160, 500 and 0.
  EXPECT_EQ(*stored, EncodeSettingsRecord({"", 160, 500, 0}));
}

TEST(DialogTest, ARunOnTheVirtualPrinterCompletesUnderTheProgressDialog) {
  // A real chain: a virtual printer behind the port monitor, which must serve the printer's port
  // pipe before the window polls it.
  monitor::testing::ChainMachine machine;
  monitor::testing::VirtualPrinterProcess printer;
  machine.AddPrinter("K-72 Fair", "K72PORT1", printer.device());
  monitor::testing::MonitorProcess monitor;
  ASSERT_TRUE(monitor.WaitForPipe("K72PORT1"));
  const auto profile = machine.root() / "K72SpeedTestTool.ini";
  ASSERT_TRUE(platform::WriteProfileBinary(profile, kSettingsSection, kSettingsKey,
                                           EncodeSettingsRecord({"K-72 Fair", 240, 100, 2})));
  SpeedTestDialog dialog(profile);
  dialog.show();
  QString status;
  QStringList phases;
  // The completed text shows for a moment; then the dialog closes by itself.
  DriveProgressDialog([&](QWidget &progress) {
    status = progress.findChild<QLabel *>("statusText")->text();
    if (!status.contains("COMPLETED")) return false;
    for (int i = 0; i < 4; ++i)
      phases << progress.findChild<QLabel *>(qPrintable(QString("phaseText%1").arg(i)))->text();
    return true;
  });
  // Called directly rather than by a click, so its result is visible; it returns only after the
  // progress dialog has closed.
  EXPECT_TRUE(dialog.window().OnStart());
  EXPECT_TRUE(status.contains("PRINT SPEED TEST COMPLETED")) << status.toStdString();
  EXPECT_EQ(phases,
            (QStringList{"Connection to printer opened", "Connection with printer checked",
                         "Information printed on printer", "Connection to printer closed"}));
  // 100 cm in tickets of 10 cm gives ten counter lines in the printer's journal.
  size_t counters = 0;
  for (const std::string &line : printer.Journal())
    counters += line.find(" METERS ") != std::string::npos;
  EXPECT_EQ(counters, 10u);
}

}  // namespace
}  // namespace k72::speedtest
