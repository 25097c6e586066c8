/*
 * Builds the sample template into a dialog, sets state on the list, check box and progress bar,
 * then checks the JSON description of each control. It also checks that the screenshot is a PNG of
 * the window's size and that writing it into a missing folder fails.
 */
#include "K72ToolWindow/describe.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>

#include "K72ToolWindow/dialog_template.h"
#include "sample_template.h"

namespace tw = k72::toolwindow;

namespace {

// Returns an empty object when no control has the name, so a missing control fails on its values
// instead of crashing.
QJsonObject ControlNamed(const QJsonObject &window, const QString &name) {
  for (const QJsonValue c : window["controls"].toArray()) {
    if (c["objectName"].toString() == name) return c.toObject();
  }
  return {};
}

}  // namespace

TEST(Describe, JsonHoldsEveryControlWithItsState) {
  QDialog dialog;
  const tw::DialogUnits units = tw::BuildDialog(dialog, tw::testing::kSampleTemplate);
  auto *list = tw::FindControl<QListWidget>(dialog, 1000);
  list->addItems({"K-72 #1", "K-72 #2"});
  list->setCurrentRow(1);
  tw::FindControl<QCheckBox>(dialog, 1004)->setChecked(true);
  auto *bar = tw::FindControl<QProgressBar>(dialog, 1006);
  bar->setRange(0, 8);
  bar->setValue(3);

  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(tw::DescribeWindowJson(dialog), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonObject window = doc.object();
  EXPECT_EQ(window["title"].toString(), "VOLKENROD - K-72 SAMPLE");
  EXPECT_EQ(window["dialogUnits"]["avgCharWidth"].toInt(), units.avg_char_width);
  const QJsonArray controls = window["controls"].toArray();
  ASSERT_EQ(controls.size(), int(tw::testing::kSampleTemplate.controls.size()));
  // Controls are listed in template table order, not sorted by name.
  EXPECT_EQ(controls[0]["objectName"].toString(), "IDC_STATIC_1");  // table order
  EXPECT_EQ(controls[1]["objectName"].toString(), "IDC_1000");

  const QJsonObject button = ControlNamed(window, "IDC_1001");
  EXPECT_EQ(button["class"].toString(), "QPushButton");
  EXPECT_EQ(button["id"].toInt(), 1001);
  EXPECT_EQ(button["text"].toString(), "Print\n&Test Page");
  // geometryDu holds the template's dialog units; geometryPx must equal the same rectangle
  // converted by the dialog's own units.
  EXPECT_EQ(button["geometryDu"].toArray(), (QJsonArray{115, 15, 75, 22}));
  const QRect px = units.ToPixels(QRect(115, 15, 75, 22));
  EXPECT_EQ(button["geometryPx"].toArray(), (QJsonArray{px.x(), px.y(), px.width(), px.height()}));
  EXPECT_FALSE(button["enabled"].toBool());
  EXPECT_TRUE(button["visible"].toBool());

  const QJsonObject printers = ControlNamed(window, "IDC_1000");
  EXPECT_EQ(printers["items"].toArray(), (QJsonArray{"K-72 #1", "K-72 #2"}));
  // The selection is reported as an array of row indices.
  EXPECT_EQ(printers["selected"].toArray(), (QJsonArray{1}));
  EXPECT_TRUE(ControlNamed(window, "IDC_1004")["checked"].toBool());
  EXPECT_FALSE(ControlNamed(window, "IDC_1002")["checked"].toBool());
  const QJsonObject progress = ControlNamed(window, "IDC_1006");
  EXPECT_EQ(progress["maximum"].toInt(), 8);
  EXPECT_EQ(progress["value"].toInt(), 3);
  EXPECT_TRUE(ControlNamed(window, "IDC_1005")["readOnly"].toBool());
  // Texts are reported raw, with their & mnemonic markers kept.
  EXPECT_EQ(ControlNamed(window, "IDC_STATIC_1")["text"].toString(), "&Printer && Port");
}

TEST(Describe, ScreenshotIsAPngOfTheWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDialog dialog;
  tw::BuildDialog(dialog, tw::testing::kSampleTemplate);
  const QString file = dir.filePath("sample.png");
  ASSERT_TRUE(tw::SaveScreenshot(dialog, file));
  QImage picture(file, "PNG");
  ASSERT_FALSE(picture.isNull());
  // The picture is in device pixels: the logical size times the pixel ratio.
  EXPECT_EQ(picture.size(), dialog.size() * dialog.devicePixelRatioF());
  // Writing into a folder that does not exist makes the save report failure.
  EXPECT_FALSE(tw::SaveScreenshot(dialog, dir.filePath("missing/folder/x.png"), 0));
}
