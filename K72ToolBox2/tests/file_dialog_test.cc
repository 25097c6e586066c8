// The file dialog: filter pairs become Qt name filters; choosing a file fills the buffer.
#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "K72TB2.h"
#include "file_dialog.h"

namespace {

TEST(FileDialog, FilterPairsBecomeNameFilters) {
  const char filter[] = "K72 FIRMWARE (*.K72FW)\0*.K72FW\0All(*.*)\0*.*\0";
  EXPECT_EQ(k72::tb2::FilterToQt(filter),
            QStringList({"K72 FIRMWARE (*.K72FW) (*.K72FW)", "All(*.*) (*)"}));
  EXPECT_TRUE(k72::tb2::FilterToQt("Lonely description\0").isEmpty());
  EXPECT_TRUE(k72::tb2::FilterToQt(nullptr).isEmpty());
}

// Types name into the open file dialog and accepts it, from a zero-delay timer.
void Answer(const QString &name) {
  QTimer::singleShot(0, [name] {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<QFileDialog *>(widget);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      if (name.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept");
      }
      return;
    }
    Answer(name);  // not shown yet
  });
}

TEST(FileDialog, ChoosingAndCancelling) {
  QTemporaryDir folder;
  const std::string existing = folder.filePath("font.bmp").toStdString();
  std::ofstream(existing) << "x";
  char path[260] = "";
  std::strcpy(path, existing.c_str());
  const char filter[] = "Windows Bitmap (*.bmp)\0*.bmp\0All(*.*)\0*.*\0";

  Answer(QString::fromStdString(existing));
  EXPECT_EQ(K72Tb2_LfsOpenFileName(nullptr, path, sizeof path, "SELECT", filter, 0), 1);
  EXPECT_STREQ(path, existing.c_str());

  const std::string fresh = folder.filePath("new.K72BIN").toStdString();
  Answer(QString::fromStdString(fresh));
  EXPECT_EQ(K72Tb2_LfsOpenFileName(nullptr, path, sizeof path, "SAVE", filter, 1), 1);
  EXPECT_STREQ(path, fresh.c_str());

  Answer({});
  EXPECT_EQ(K72Tb2_LfsOpenFileName(nullptr, path, sizeof path, "SELECT", filter, 0), 0);
  EXPECT_STREQ(path, fresh.c_str());  // cancelling changes nothing

  // A name that does not fit the buffer is not chosen.
  char small[8] = "";
  Answer(QString::fromStdString(existing));
  EXPECT_EQ(K72Tb2_LfsOpenFileName(nullptr, small, sizeof small, "SELECT", filter, 0), 0);
}

}  // namespace
