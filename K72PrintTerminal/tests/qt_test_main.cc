// Test main: one QApplication for the whole binary, on the offscreen platform unless one is
// chosen, so the dialog tests run without a display. Workers started with a null owner run
// under the progress library's terminal front end as before.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char **argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
