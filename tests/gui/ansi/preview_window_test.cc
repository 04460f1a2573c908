#include "gui/ansi/preview_window.h"

#include <QImage>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

namespace qst::gui {
namespace {

struct Preview {
  Preview() {
    window.resize(window.sizeHint());
    window.show();
  }
  QImage image() { return window.grab().toImage(); }
  QRect cell(int row, int column) const {
    const QSize s = window.cellSize();
    return QRect(QPoint(column * s.width(), row * s.height()), s);
  }
  QColor centre(const QImage& image, int row, int column) const { return image.pixelColor(cell(row, column).center()); }
  PreviewWindow window;
};

TEST(PreviewWindow, IsEightyByTwentyFiveCellsOfTheLetterM) {
  Preview p;
  const QSize cell = p.window.cellSize();
  EXPECT_GT(cell.width(), 3);
  EXPECT_GT(cell.height(), cell.width());
  EXPECT_EQ(p.window.sizeHint(), QSize(80 * cell.width(), 25 * cell.height()));
  EXPECT_EQ(p.window.windowTitle(), "Preview Window");
  EXPECT_EQ(p.window.findChild<QTimer*>(), nullptr);  // the blink timer is its own member
}

TEST(PreviewWindow, DrawsTheCellsInTheirColoursWithTheCursorInverted) {
  Preview p;
  // A bright red full block, a brown double line on blue, then the cursor.
  p.window.RenderText("\x1b[1;31m\xDB\x1b[0;33;44m\xCD\xCD");
  ASSERT_TRUE(p.window.cursorShown());
  const QImage shown = p.image();
  const QRect block = p.cell(0, 0);
  for (const QPoint& corner : {block.topLeft(), block.topRight(), block.bottomLeft(), block.bottomRight()}) {
    EXPECT_EQ(shown.pixelColor(corner), QColor(255, 0, 0));
  }
  // The double line reaches both edges of its cell at the same rows, so it
  // runs on into the next cell; the rest of the cell is blue.
  const QRect line = p.cell(0, 1);
  int lines = 0;
  for (int y = line.top(); y <= line.bottom(); ++y) {
    const QColor left = shown.pixelColor(line.left(), y);
    EXPECT_EQ(left, shown.pixelColor(line.right() + 1, y)) << y;
    if (left == QColor(128, 128, 0)) {
      ++lines;
    } else {
      EXPECT_EQ(left, QColor(0, 0, 128)) << y;
    }
  }
  EXPECT_GE(lines, 2);
  // The cursor cell (black) shows inverted, then blinks off.
  EXPECT_EQ(p.centre(shown, 0, 3), QColor(255, 255, 255));
  QTest::qWait(650);
  EXPECT_FALSE(p.window.cursorShown());
  EXPECT_EQ(p.centre(p.image(), 0, 3), QColor(0, 0, 0));
}

TEST(PreviewWindow, TypingClicksAndArrowsWorkTheTerminal) {
  Preview p;
  p.window.RenderText("");
  QTest::mouseClick(&p.window, Qt::LeftButton, Qt::NoModifier, p.cell(3, 10).center());
  EXPECT_EQ(p.window.screen().row(), 3);
  EXPECT_EQ(p.window.screen().column(), 10);
  // Escape starts a sequence typed by hand; Enter is a new line.
  QTest::keyClick(&p.window, Qt::Key_Escape);
  QTest::keyClicks(&p.window, "[1;34mZ");
  EXPECT_EQ(p.window.screen().cell(3, 10), (core::AnsiCell{'Z', {0, 0, 255}, {0, 0, 0}}));
  QTest::keyClick(&p.window, Qt::Key_Return);
  EXPECT_EQ(p.window.screen().row(), 4);
  EXPECT_EQ(p.window.screen().column(), 0);
  // Arrows stay on the screen; Delete blanks the cell without moving.
  QTest::keyClick(&p.window, Qt::Key_Up);
  QTest::keyClick(&p.window, Qt::Key_Right);
  QTest::keyClick(&p.window, Qt::Key_Right);
  QTest::keyClick(&p.window, Qt::Key_Left);
  EXPECT_EQ(p.window.screen().row(), 3);
  EXPECT_EQ(p.window.screen().column(), 1);
  QTest::keyClick(&p.window, Qt::Key_Left);
  QTest::keyClick(&p.window, Qt::Key_Left);
  EXPECT_EQ(p.window.screen().column(), 0);
  QTest::mouseClick(&p.window, Qt::LeftButton, Qt::NoModifier, p.cell(3, 10).center());
  QTest::keyClick(&p.window, Qt::Key_Delete);
  EXPECT_EQ(p.window.screen().cell(3, 10).character, ' ');
  EXPECT_EQ(p.window.screen().column(), 10);
  // A click beyond the last cell goes to the last cell.
  QTest::mouseClick(&p.window, Qt::LeftButton, Qt::NoModifier, p.cell(24, 79).bottomRight() + QPoint(1, 1));
  EXPECT_EQ(p.window.screen().row(), 24);
  EXPECT_EQ(p.window.screen().column(), 79);
}

}  // namespace
}  // namespace qst::gui
