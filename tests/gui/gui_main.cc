// GoogleTest main for the window tests: one QApplication on the offscreen
// platform for the whole run.
#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Offscreen, with the options given (a screen of another size).
  if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillstone");
  // The window checks run again with a larger font (and, through Qt's own
  // QT_SCALE_FACTOR, on a scaled screen).
  if (const QByteArray points = qgetenv("QST_TEST_FONT_POINTS"); !points.isEmpty()) {
    QFont font = QApplication::font();
    font.setPointSizeF(points.toDouble());
    QApplication::setFont(font);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
