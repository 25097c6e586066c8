// Test main for the Qt tests: the offscreen platform unless a platform is chosen, one
// QApplication for the whole binary.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char **argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
