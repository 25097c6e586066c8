/*
 * Checks the about box built from a description: its object name, caption, text and icon label,
 * and that OK closes it as accepted. It also checks that attaching the box to a window adds a
 * context-menu action with the F1 shortcut, and that triggering the action opens the box modally.
 */
#include "K72ToolWindow/about_box.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "K72ToolWindow/dialog_template.h"

namespace tw = k72::toolwindow;

namespace {

const tw::AboutBoxDescription kAbout{
    .caption = "Info on K-72 PRINTER DRIVER UNINSTALLER",
    .text = "K-72 PRINTER DRIVER\nUNINSTALLER\nRelease 1 - Version 1.00\n2007 January 31"};

}  // namespace

TEST(AboutBox, ShowsCaptionTextAndIconsAndOkCloses) {
  QDialog window;
  std::unique_ptr<QDialog> box = tw::MakeAboutBox(&window, kAbout);
  EXPECT_EQ(box->objectName(), "IDD_ABOUTBOX");
  EXPECT_EQ(box->windowTitle(), "Info on K-72 PRINTER DRIVER UNINSTALLER");
  bool text_found = false;
  for (QLabel *label : box->findChildren<QLabel *>())
    text_found |= label->text() == QString::fromStdString(kAbout.text);
  EXPECT_TRUE(text_found);
  EXPECT_FALSE(tw::FindControl<QLabel>(*box, 1001)->pixmap().isNull());
  // A zero timer fires inside the event loop of exec, so the click comes only once the box is
  // running.
  QTimer::singleShot(0, box.get(), [&] { box->findChild<QPushButton *>("IDOK")->click(); });
  EXPECT_EQ(box->exec(), QDialog::Accepted);
}

TEST(AboutBox, ContextMenuActionAndF1OpenIt) {
  QDialog window;
  QAction *action = tw::AttachAboutBox(window, kAbout, "Inf&o on K-72 PRINTER DRIVER UNINSTALLER");
  EXPECT_EQ(action->text(), "Inf&o on K-72 PRINTER DRIVER UNINSTALLER");
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(window.contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(window.actions().contains(action));

  QString seen_caption;
  // Runs in the nested loop that the triggered action starts. It finds the visible box among the
  // top-level widgets, records its caption and closes it.
  QTimer::singleShot(0, [&] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "IDD_ABOUTBOX" && w->isVisible()) {
        seen_caption = w->windowTitle();
        w->findChild<QPushButton *>("IDOK")->click();
      }
    }
  });
  // trigger does not return until the box is closed, so the caption has been recorded before the
  // check below.
  action->trigger();  // returns when the box is closed
  EXPECT_EQ(seen_caption, "Info on K-72 PRINTER DRIVER UNINSTALLER");
}
