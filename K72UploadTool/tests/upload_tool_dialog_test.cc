// The upload tool's window under the offscreen platform, on the real chain: it connects, a click
// on a firmware upload runs the progress dialog to its completion text, and both windows are
// saved as pictures in the build folder for a reviewer.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "K72ToolWindow/describe.h"
#include "firmware_file.h"
#include "upload_chain.h"
#include "upload_test_support.h"
#include "upload_tool_dialog.h"

namespace k72::uploadtool {
namespace {

using namespace k72::upload_test;

// Processes events until condition holds or timeout_ms pass.
bool WaitUntil(const std::function<bool()> &condition, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QString Shots() {
  QDir().mkpath(K72_UPLOAD_TOOL_SCREENSHOT_DIR);
  return QStringLiteral(K72_UPLOAD_TOOL_SCREENSHOT_DIR);
}

TEST(UploadToolDialog, AFirmwareUploadRunsThroughTheProgressDialog) {
  UploadTempDir dir;
  testing::UploadChain chain;
  // A 25-sector firmware image, and a profile that already names it and the printer.
  Bytes image;
  const std::string firmware = testing::FirmwareFile(dir, 25, image);
  const std::string profile = dir.Path("K72UploadTool.ini");
  {
    UploadToolSettings settings;
    settings.setPrinterName("K-72 Receipt");
    settings.setPath(FileGroup::kFirmware, firmware);
    ProfileSettingsStore store(profile);
    ASSERT_TRUE(SaveSettings(store, settings));
  }

  UploadToolDialog dialog(profile);
  dialog.show();
  auto *status = dialog.findChild<QLabel *>("IDC_1022");
  auto *upload = dialog.findChild<QPushButton *>("IDC_1033");
  ASSERT_NE(status, nullptr);
  ASSERT_NE(upload, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return status->text() == "CONNECTED"; }, 20000))
      << status->text().toStdString();
  EXPECT_TRUE(upload->isEnabled());
  EXPECT_EQ(dialog.findChild<QComboBox *>("IDC_1000")->currentText(), "K-72 Receipt");
  EXPECT_TRUE(
      dialog.findChild<QPushButton *>("IDC_1032")->text().startsWith("SELECTED FIRMWARE\n\u00AB"));
  EXPECT_TRUE(k72::toolwindow::SaveScreenshot(dialog, Shots() + "/upload-tool.png"));

  // The progress dialog is modal: a timer finds it and saves it while it shows its completed
  // text; then it closes by itself.
  QString completed;
  auto *driver = new QTimer(&dialog);
  driver->setInterval(10);
  QObject::connect(driver, &QTimer::timeout, [&] {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() != "K72Tb2ProgressDialog" || !widget->isVisible()) continue;
      const QString status = widget->findChild<QLabel *>("statusText")->text();
      if (!status.endsWith("COMPLETED")) return;
      completed = status;
      widget->grab().save(Shots() + "/progress-dialog.png");
      driver->stop();
    }
  });
  driver->start();
  upload->click();  // returns when the progress dialog has closed
  EXPECT_EQ(completed, "UPLOAD OF FIRMWARE TO PRINTER COMPLETED");
  EXPECT_EQ(chain.Sector(24), Bytes(image.end() - 4096, image.end()));
}

}  // namespace
}  // namespace k72::uploadtool
