// GoogleTest main for the window tests: one QApplication on the offscreen
// platform for the whole run, with an interface font of its own, so that what
// the tests measure does not depend on the fonts of the machine.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Offscreen, with the options given (a screen of another size).
  if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillstone");
  // The interface font is read from its file: DejaVu Sans, or the file in
  // QST_TEST_FONT_FILE (the window checks run again with another family).
  const QString fontFile = qEnvironmentVariableIsSet("QST_TEST_FONT_FILE")
                               ? qEnvironmentVariable("QST_TEST_FONT_FILE")
                               : QString::fromUtf8(QST_TEST_FONT_FILE);
  const int id = QFontDatabase::addApplicationFont(fontFile);
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    std::fprintf(stderr, "qst_gui_tests: the interface font %s cannot be read (scripts/deps.sh installs it)\n",
                 fontFile.toLocal8Bit().constData());
    return 2;
  }
  QFont font = QApplication::font();
  font.setFamilies({families.front()});
  // The window checks run again with a larger font (and, through Qt's own
  // QT_SCALE_FACTOR, on a scaled screen).
  if (const QByteArray points = qgetenv("QST_TEST_FONT_POINTS"); !points.isEmpty()) {
    font.setPointSizeF(points.toDouble());
  }
  QApplication::setFont(font);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
