// The window front end under the offscreen platform: the dialog follows the worker, completion
// closes it, Close and Cancel stop it, the window returns only after the worker has finished.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "K72TB2.h"
#include "worker_fixtures.h"

namespace {

using k72::tb2::testing::PlanWorker;
using k72::tb2::testing::WorkerPlan;

QDialog *FindProgressDialog() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "K72Tb2ProgressDialog" && widget->isVisible())
      return qobject_cast<QDialog *>(widget);
  return nullptr;
}

// Calls step every 10 ms while the modal dialog runs, until it returns true.
void Drive(const std::function<bool(QDialog &)> &step) {
  auto *timer = new QTimer(qApp);  // the application frees a timer whose step never came true
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    QDialog *dialog = FindProgressDialog();
    if (dialog != nullptr && step(*dialog)) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

QString Text(QDialog &dialog, const char *name) {
  return dialog.findChild<QLabel *>(name)->text();
}

TEST(ProgressDialog, RunsToCompletionAndClosesByItself) {
  QWidget owner;
  WorkerPlan plan;
  plan.wait_before_completion = true;
  bool seen_completed = false;
  Drive([&](QDialog &dialog) {
    if (Text(dialog, "statusText") != "COMPLETED") return false;
    seen_completed = true;
    EXPECT_EQ(dialog.windowTitle(), "K-72 TEST - WORKING ...");
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Text(dialog, qPrintable(QString("phaseText%1").arg(i))), "Done it");
      EXPECT_TRUE(Text(dialog, qPrintable(QString("phaseState%1").arg(i))).endsWith("done"));
    }
    QDir().mkpath(K72TB2_SCREENSHOT_DIR);
    dialog.grab().save(K72TB2_SCREENSHOT_DIR "/progress-dialog-completed.png");
    plan.completion_gate = 1;  // nobody presses a button: completion closes the dialog
    return true;
  });
  EXPECT_EQ(K72Tb2_DioDoDialogIo(&owner, 0, PlanWorker, "K-72 Test", &plan, 0), 1);
  EXPECT_TRUE(seen_completed);
  EXPECT_EQ(plan.stops_seen, 1);
  EXPECT_EQ(FindProgressDialog(), nullptr);
}

TEST(ProgressDialog, CancelStopsAfterTheRunningPhase) {
  QWidget owner;
  WorkerPlan plan;
  plan.wait_for_gate = true;
  Drive([&](QDialog &dialog) {
    if (!Text(dialog, "phaseState1").endsWith("active")) return false;
    auto *button = dialog.findChild<QPushButton *>("button");
    EXPECT_EQ(button->text(), "Cancel");
    button->click();
    plan.gate = 1;  // the phase ends only after the click
    return true;
  });
  EXPECT_EQ(K72Tb2_DioDoDialogIo(&owner, 0, PlanWorker, "K-72 Test", &plan, 0), 2);
  EXPECT_EQ(plan.last_phase_done, 1);
  EXPECT_EQ(plan.stops_seen, 1);
}

TEST(ProgressDialog, FailureMarksThePhaseAndShowsTheError) {
  QWidget owner;
  WorkerPlan plan;
  plan.fail_in_phase = 2;
  Drive([&](QDialog &dialog) {
    auto *button = dialog.findChild<QPushButton *>("button");
    if (button->text() != "Close") return false;
    EXPECT_TRUE(Text(dialog, "phaseState2").endsWith("failed"));
    EXPECT_TRUE(Text(dialog, "phaseState3").endsWith("waiting"));
    EXPECT_EQ(Text(dialog, "statusText"), "ERROR\nCOULD NOT DO IT");
    dialog.grab().save(K72TB2_SCREENSHOT_DIR "/progress-dialog-failed.png");
    dialog.close();  // the close box stops the worker as the button does
    return true;
  });
  EXPECT_EQ(K72Tb2_DioDoDialogIo(&owner, 0, PlanWorker, "K-72 Test", &plan, 0), 2);
  EXPECT_EQ(plan.stops_seen, 1);
}

}  // namespace
