/*
 * Drives the installed Qt message-box handler through the platform's ShowMessageBox. A zero timer
 * presses a named button once the box is up and records what the box showed. This checks the
 * buttons and icon chosen by the style, the answer, the CR LF conversion, the parent owner, and
 * calls from a worker thread.
 */
#include "K72ToolWindow/qt_message_box.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include "K72Platform/message_box.h"

namespace tw = k72::toolwindow;

namespace {

// Records what the answered box showed, for checks after ShowMessageBox returns.
struct SeenBox {
  QString text;
  QString caption;
  QWidget *parent = nullptr;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Answers the next message box by pressing the button called button_name once it is shown.
void AnswerNextBox(const char *button_name, SeenBox *seen) {
  // The timer fires inside the box's own exec loop; if the box is not visible yet, a new zero
  // timer tries again.
  QTimer::singleShot(0, [button_name, seen] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *box = qobject_cast<QMessageBox *>(w);
      // Only a visible message box carrying the handler's object name is answered.
      if (box == nullptr || !box->isVisible() || box->objectName() != "K72MessageBox") continue;
      seen->text = box->text();
      seen->caption = box->windowTitle();
      seen->parent = box->parentWidget();
      seen->icon = box->icon();
      for (QAbstractButton *b : box->buttons()) seen->buttons << b->objectName();
      box->findChild<QAbstractButton *>(button_name)->click();
      return;
    }
    AnswerNextBox(button_name, seen);  // not up yet: look again
  });
}

// Each test installs the handler and removes it again, so no handler is left for other tests.
class QtMessageBox : public ::testing::Test {
 protected:
  void SetUp() override { tw::InstallQtMessageBoxHandler(); }
  void TearDown() override { tw::UninstallQtMessageBoxHandler(); }
};

}  // namespace

TEST_F(QtMessageBox, StyleChoosesButtonsAndIconAndTheAnswerIsThePressedButton) {
  struct Case {
    uint32_t style;
    const char *press;
    int answer;
    QStringList buttons;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {tw::kMbOk, "IDOK", tw::kIdOk, {"IDOK"}, QMessageBox::NoIcon},
      {tw::kMbOkCancel, "IDCANCEL", tw::kIdCancel, {"IDOK", "IDCANCEL"}, QMessageBox::NoIcon},
      {tw::kMbOkCancel | tw::kMbIconQuestion,
       "IDOK",
       tw::kIdOk,
       {"IDOK", "IDCANCEL"},
       QMessageBox::Question},
      {tw::kMbYesNo | tw::kMbIconWarning,
       "IDNO",
       tw::kIdNo,
       {"IDYES", "IDNO"},
       QMessageBox::Warning},
      {tw::kMbYesNoCancel | tw::kMbIconError,
       "IDYES",
       tw::kIdYes,
       {"IDYES", "IDNO", "IDCANCEL"},
       QMessageBox::Critical},
      {tw::kMbRetryCancel | tw::kMbIconInformation,
       "IDRETRY",
       tw::kIdRetry,
       {"IDRETRY", "IDCANCEL"},
       QMessageBox::Information},
  };
  QDialog owner;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.press);
    SeenBox seen;
    AnswerNextBox(c.press, &seen);
    const int answer = k72::platform::ShowMessageBox(&owner, "To complete it\r\nrestart ?",
                                                     "K-72 MESSAGE", c.style);
    EXPECT_EQ(answer, c.answer);
    // The CR LF in the text is shown as a plain line break.
    EXPECT_EQ(seen.text, "To complete it\nrestart ?");
    EXPECT_EQ(seen.caption, "K-72 MESSAGE");
    EXPECT_EQ(seen.parent, &owner);
    EXPECT_EQ(seen.icon, c.icon);
    // The order of the box's buttons is not checked, so both lists are sorted before comparing.
    seen.buttons.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(seen.buttons, expected);
  }
}

TEST_F(QtMessageBox, OwnerThatIsNoLiveWidgetCountsAsNone) {
  int not_a_widget = 0;
  SeenBox seen;
  AnswerNextBox("IDOK", &seen);
  // The address of an int is no widget, so the box gets no parent.
  EXPECT_EQ(k72::platform::ShowMessageBox(&not_a_widget, "text", "caption", tw::kMbOk), tw::kIdOk);
  EXPECT_EQ(seen.parent, nullptr);
}

// The worker blocks in ShowMessageBox while the main thread runs an event loop that shows and
// answers the box. The worker then stops that loop with a queued call.
TEST_F(QtMessageBox, WorkerThreadCallIsShownOnTheGuiThreadAndWaitsForTheAnswer) {
  QDialog owner;
  SeenBox seen;
  AnswerNextBox("IDCANCEL", &seen);
  std::atomic<int> answer{0};
  QEventLoop loop;
  std::thread worker([&] {
    answer = k72::platform::ShowMessageBox(&owner, "from a worker", "caption", tw::kMbOkCancel);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  EXPECT_EQ(answer.load(), tw::kIdCancel);
  EXPECT_EQ(seen.text, "from a worker");
  // The owner passed from the worker is found as a live widget on the GUI thread and becomes the
  // parent.
  EXPECT_EQ(seen.parent, &owner);
}
