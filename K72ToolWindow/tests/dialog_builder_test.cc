/*
 * Checks dialog-unit conversion and the building of dialogs from templates: names, texts, geometry
 * and styles of controls, stacking and radio groups, widening of the whole window when texts do
 * not fit, and breaking a multi-line button's long line at blanks.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "K72ToolWindow/dialog_template.h"
#include "sample_template.h"

namespace tw = k72::toolwindow;
using tw::testing::kSampleTemplate;

TEST(DialogUnits, ConvertWithTheFontBaseUnitsBothWays) {
  // With 6 x 13 base units, x pixels are dialog units times 6/4 and y pixels are dialog units
  // times 13/8. Example: x 14 gives 21; y 79 gives 128.4, rounded to 128; the bottom edge 92 gives
  // 149.5, rounded to 150, so the height is 22.
  tw::DialogUnits units;  // the template font's 6 x 13 base units
  EXPECT_EQ(units.ToPixels(QRect(0, 0, 4, 8)), QRect(0, 0, 6, 13));
  EXPECT_EQ(units.ToPixels(QRect(14, 79, 446, 13)), QRect(21, 128, 669, 22));
  // Neighbours that touch in dialog units touch in pixels: edges are rounded, not sizes.
  const QRect a = units.ToPixels(QRect(3, 3, 5, 5));
  const QRect b = units.ToPixels(QRect(8, 3, 5, 5));
  // The right edge 3+5=8 and the next left edge 8 both become 12 pixels, so the rectangles stay
  // flush.
  EXPECT_EQ(a.right() + 1, b.left());
  for (QRect du : {QRect(9, 6, 274, 59), QRect(295, 41, 165, 19), QRect(0, 0, 1, 1)}) {
    // Converting back must give exactly the dialog units, even for a 1 x 1 rectangle.
    EXPECT_EQ(units.ToDialogUnits(units.ToPixels(du)), du);
  }
  units.x_scale = 1.5;
  // The scale multiplies the base conversion: 8 times 6/4 is 12, and times 1.5 is 18.
  EXPECT_EQ(units.XToPixels(8), 18);

  // Units taken from a real font use its height, and the average width of the 52 ASCII letters,
  // within half a pixel.
  const tw::DialogUnits app = tw::DialogUnitsFor(QApplication::font());
  const QFontMetrics metrics(QApplication::font());
  EXPECT_EQ(app.char_height, metrics.height());
  EXPECT_NEAR(
      app.avg_char_width,
      metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / 52.0,
      0.5);
}

TEST(DialogBuilder, NamesTextsGeometryAndStyles) {
  QDialog dialog;
  const tw::DialogUnits units = tw::BuildDialog(dialog, kSampleTemplate);
  EXPECT_EQ(dialog.windowTitle(), "VOLKENROD - K-72 SAMPLE");
  // The dialog's pixel size comes from the template's 200 x 120 dialog units.
  EXPECT_EQ(dialog.size(), QSize(units.XToPixels(200), units.YToPixels(120)));

  auto *group = dialog.findChild<QGroupBox *>("IDC_STATIC_1");
  ASSERT_NE(group, nullptr);
  // The group box title keeps "&&" as given.
  EXPECT_EQ(group->title(), "&Printer && Port");
  EXPECT_NE(dialog.findChild<QLabel *>("IDC_STATIC_2"), nullptr);

  auto *button = tw::FindControl<QPushButton>(dialog, 1001);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->objectName(), "IDC_1001");
  EXPECT_EQ(button->text(), "Print\n&Test Page");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->geometry(), units.ToPixels(QRect(115, 15, 75, 22)));
  // The control with id 2 is the dialog's default button.
  EXPECT_TRUE(tw::FindControl<QPushButton>(dialog, 2)->isDefault());
  // FindControl returns null both for a control of another type and for an id that does not exist.
  EXPECT_EQ(tw::FindControl<QCheckBox>(dialog, 1001), nullptr);  // wrong type
  EXPECT_EQ(tw::FindControlWidget(dialog, 4711), nullptr);

  auto *log = tw::FindControl<QPlainTextEdit>(dialog, 1005);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isReadOnly());
  EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(tw::FindControl<QProgressBar>(dialog, 1006)->isTextVisible());

  // The label's mnemonic moves to the next control of the table.
  EXPECT_EQ(dialog.findChild<QLabel *>("IDC_STATIC_2")->buddy(),
            tw::FindControlWidget(dialog, 1002));
}

TEST(DialogBuilder, GroupBoxesStayBehindAndRadioRunsAreExclusive) {
  QDialog dialog;
  tw::BuildDialog(dialog, kSampleTemplate);
  auto *list = tw::FindControl<QListWidget>(dialog, 1000);
  // Hitting the list, or its viewport child, at its centre shows that the group box around it does
  // not cover it.
  QWidget *hit = dialog.childAt(list->geometry().center());
  EXPECT_TRUE(hit == list || list->isAncestorOf(hit));
  auto *button = tw::FindControl<QPushButton>(dialog, 1001);
  EXPECT_EQ(dialog.childAt(button->geometry().center()), button);

  auto *slow = tw::FindControl<QRadioButton>(dialog, 1002);
  auto *fast = tw::FindControl<QRadioButton>(dialog, 1003);
  slow->setChecked(true);
  fast->setChecked(true);
  // Checking the second radio button clears the first, so they form one exclusive run.
  EXPECT_FALSE(slow->isChecked());
  auto *cut = tw::FindControl<QCheckBox>(dialog, 1004);
  cut->setChecked(true);  // a check box is no member of the radio group
  EXPECT_TRUE(fast->isChecked());
}

TEST(DialogBuilder, TextsThatDoNotFitWidenTheWholeWindow) {
  // Both button texts overflow their template sizes: one line is too wide and three lines are too
  // tall. So both axis scales grow above 1, and the whole window, which still measures 140 units,
  // widens with them.
  const tw::DialogTemplate narrow{.width = 140,
                                  .height = 40,
                                  .caption = "narrow",
                                  .controls = {{.id = 1,
                                                .kind = tw::ControlKind::kPushButton,
                                                .text = "Uninstall Selected K72 &Printer Driver",
                                                .left = 2,
                                                .top = 2,
                                                .width = 100,
                                                .height = 10},
                                               {.id = 3,
                                                .kind = tw::ControlKind::kPushButton,
                                                .text = "one\ntwo\nthree",
                                                .left = 2,
                                                .top = 14,
                                                .width = 50,
                                                .height = 18}}};
  QDialog dialog;
  const tw::DialogUnits units = tw::BuildDialog(dialog, narrow);
  EXPECT_GT(units.x_scale, 1.0);
  EXPECT_GT(units.y_scale, 1.0);
  const QFontMetrics metrics(dialog.font());
  auto *wide = tw::FindControl<QPushButton>(dialog, 1);
  // The & marker takes no width, so the needed width is measured without it.
  EXPECT_GE(wide->width(), metrics.horizontalAdvance("Uninstall Selected K72 Printer Driver"));
  auto *tall = tw::FindControl<QPushButton>(dialog, 3);
  EXPECT_GE(tall->height(), 3 * metrics.lineSpacing());
  EXPECT_EQ(dialog.width(), units.XToPixels(140));

  // A template whose texts fit keeps the plain units.
  QDialog roomy;
  // Only the x scale is checked here: a text that fits leaves it at exactly 1.0.
  EXPECT_EQ(tw::BuildDialog(roomy, {.width = 100,
                                    .height = 30,
                                    .caption = "roomy",
                                    .controls = {{.id = 1,
                                                  .kind = tw::ControlKind::kPushButton,
                                                  .text = "OK",
                                                  .left = 2,
                                                  .top = 2,
                                                  .width = 50,
                                                  .height = 14}}})
                .x_scale,
            1.0);
}

// A button of 40 units fits "SPOOLR" plus a 12 pixel margin but not "SPOOLR CLEAR". The line is
// broken at the blank, so the scale stays at 1.0 and the button grows to three lines instead.
TEST(DialogBuilder, AMultiLineButtonBreaksALongLineAtBlanksInsteadOfWidening) {
  const tw::DialogTemplate pad{.width = 60,
                               .height = 60,
                               .caption = "pad",
                               .controls = {{.id = 1020,
                                             .kind = tw::ControlKind::kPushButton,
                                             .text = "8\nSPOOLR CLEAR",
                                             .left = 2,
                                             .top = 2,
                                             .width = 40,
                                             .height = 40}}};
  QDialog dialog;
  const tw::DialogUnits units = tw::BuildDialog(dialog, pad);
  auto *button = tw::FindControl<QPushButton>(dialog, 1020);
  const QFontMetrics metrics(dialog.font());
  // The button is wide enough for each word, not for the line.
  ASSERT_GE(units.XToPixels(40), metrics.horizontalAdvance("SPOOLR") + 12);
  ASSERT_LT(units.XToPixels(40), metrics.horizontalAdvance("SPOOLR CLEAR") + 12);
  EXPECT_EQ(units.x_scale, 1.0);
  EXPECT_EQ(button->text(), "8\nSPOOLR\nCLEAR");
  EXPECT_GE(button->height(), 3 * metrics.lineSpacing());
}
