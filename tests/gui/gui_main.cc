// GoogleTest main for the window tests: one QApplication on the offscreen
// platform for the whole run.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillstone");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
