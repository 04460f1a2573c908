#include "gui/ansi/preview_window.h"

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "support/temp_dir.h"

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

// The terminal is 80 x 25 cells of 8 x 16 pixels, drawn the same whatever
// the interface font: a preview made under a much larger application font has
// the same size and the same picture.
TEST(PreviewWindow, IsEightyByTwentyFiveCellsOfEightBySixteenWhateverTheInterfaceFont) {
  const char* text = "\x1b[1;32mThe Dungeon \x1b[0;36mgyM|@\x82\x9b\xe1\xf6\x01\x03 \x1b[1;37m0O Il1";
  QImage first;
  {
    Preview p;
    EXPECT_EQ(p.window.cellSize(), QSize(8, 16));
    EXPECT_EQ(p.window.sizeHint(), QSize(640, 400));
    EXPECT_EQ(p.window.windowTitle(), "Preview Window");
    EXPECT_EQ(p.window.findChild<QTimer*>(), nullptr);  // the blink timer is its own member
    p.window.RenderText(text);
    first = p.image();
  }
  const QFont interface = QApplication::font();
  QFont other = interface;
  other.setPointSize(19);
  other.setBold(true);
  QApplication::setFont(other);
  {
    Preview p;
    EXPECT_EQ(p.window.sizeHint(), QSize(640, 400));
    p.window.RenderText(text);
    EXPECT_EQ(p.image(), first);
  }
  QApplication::setFont(interface);
}

// A glyph painted white on black in the middle cell of a blue picture: the
// pixels it lit in its cell, and the pixels around the cell it changed.
struct Spread {
  int lit = 0;
  int outside = 0;
};
Spread SpreadOf(const QImage& image, const QRect& middle) {
  Spread spread;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (!middle.contains(x, y)) {
        spread.outside += colour != QColor(Qt::blue) ? 1 : 0;
      } else if (colour != QColor(Qt::black)) {
        ++spread.lit;
      }
    }
  }
  return spread;
}

// Every character of the code page shows, from the terminal font or as a
// shape, and stays inside its own cell: the cells around it keep their
// background.
TEST(PreviewWindow, DrawsEveryGlyphOfTheCodePageInsideItsCell) {
  const CellPainter painter;
  ASSERT_EQ(painter.fault(), "");
  const QSize cell = painter.cellSize();
  QImage image(cell * 3, QImage::Format_RGB32);
  const QRect middle(QPoint(cell.width(), cell.height()), cell);
  for (int c = 1; c < 256; ++c) {
    if (c == ' ') continue;
    SCOPED_TRACE(c);
    const auto byte = static_cast<std::uint8_t>(c);
    EXPECT_TRUE(painter.Draws(byte));
    image.fill(Qt::blue);
    {
      QPainter p(&image);
      painter.Paint(p, middle, byte, Qt::white, Qt::black);
    }
    const Spread spread = SpreadOf(image, middle);
    EXPECT_EQ(spread.outside, 0);
    if (c != 0xFF) {
      EXPECT_GT(spread.lit, 0);  // 0xFF is the no-break space
    }
  }
}

// On a screen of two device pixels to a pixel the glyphs are rendered for
// those pixels: sharper than the picture at one to one made larger, and
// still inside their cells.
TEST(PreviewWindow, AScaledScreenGetsGlyphsRenderedForItsPixels) {
  const CellPainter painter;
  const QSize cell = painter.cellSize();
  auto picture = [&](qreal ratio) {
    QImage image(cell * 3 * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::blue);
    QPainter p(&image);
    painter.Paint(p, QRect(QPoint(cell.width(), cell.height()), cell), 'g', Qt::white, Qt::black);
    return image;
  };
  const QImage single = picture(1);
  const QImage twice = picture(2);
  ASSERT_EQ(twice.size(), single.size() * 2);
  QImage larger = single.scaled(single.size() * 2);
  larger.setDevicePixelRatio(2);
  EXPECT_NE(twice, larger);
  const Spread spread = SpreadOf(twice, QRect(QPoint(cell.width() * 2, cell.height() * 2), cell * 2));
  EXPECT_EQ(spread.outside, 0);
  EXPECT_GT(spread.lit, 20);
  // And back at one to one, the same picture as before.
  EXPECT_EQ(picture(1), single);
}

// Without its font file the terminal says which file is missing and what
// brings it, and draws no glyph from any other font.
TEST(PreviewWindow, AMissingOrDamagedFontIsNamedAndNothingStandsInForIt) {
  test::TempDir dir;
  const std::string notAFont = (dir.path() / "DejaVuSansMono.ttf").string();
  std::FILE* file = std::fopen(notAFont.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("not a font", file);
  std::fclose(file);
  const std::string missing = (dir.path() / "missing.ttf").string();
  const struct {
    std::string path;
    const char* says;
  } cases[] = {{missing, "cannot be read"}, {notAFont, "is not a font file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const CellPainter painter(QString::fromStdString(c.path));
    EXPECT_TRUE(painter.fault().contains(QString::fromStdString(c.path))) << painter.fault().toStdString();
    EXPECT_TRUE(painter.fault().contains(c.says)) << painter.fault().toStdString();
    EXPECT_TRUE(painter.fault().contains("fonts-dejavu-core"));
    EXPECT_FALSE(painter.Draws('A'));
    EXPECT_TRUE(painter.Draws(0xDB));  // the shapes need no font
    QImage image(painter.cellSize(), QImage::Format_RGB32);
    QPainter p(&image);
    painter.Paint(p, image.rect(), 'A', Qt::white, Qt::black);
    p.end();
    EXPECT_EQ(image, [&] {
      QImage black(painter.cellSize(), QImage::Format_RGB32);
      black.fill(Qt::black);
      return black;
    }());
  }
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

// The shades are dot patterns of the cell's foreground on its background:
// a quarter, half and three quarters of the pixels, never a flat tint.
TEST(PreviewWindow, ShadesAreDotPatterns) {
  Preview p;
  p.window.RenderText("\x1b[1;33;44m\xB0\xB1\xB2");
  const QImage shown = p.image();
  const core::AnsiCell& first = p.window.screen().cell(0, 0);
  const QColor fg(first.foreground.red, first.foreground.green, first.foreground.blue);
  const QColor bg(first.background.red, first.background.green, first.background.blue);
  ASSERT_NE(fg, bg);
  const double shares[] = {0.25, 0.5, 0.75};
  for (int column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    const QRect cell = p.cell(0, column);
    int lit = 0;
    int other = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        if (c == fg) {
          ++lit;
        } else if (c != bg) {
          ++other;
        }
      }
    }
    const int pixels = cell.width() * cell.height();
    EXPECT_EQ(other, 0) << "pixels neither foreground nor background";
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, pixels);
    EXPECT_NEAR(static_cast<double>(lit) / pixels, shares[column], 0.1) << lit << " of " << pixels;
    // Neighbouring pixels differ: dots, not bands.
    const QPoint at = cell.topLeft();
    EXPECT_TRUE(shown.pixelColor(at) != shown.pixelColor(at + QPoint(1, 0)) ||
                shown.pixelColor(at) != shown.pixelColor(at + QPoint(0, 1)));
  }
}

// The preview as the textblock editor opens it in a session.
struct PreviewSession {
  explicit PreviewSession(QSize main = QSize(1400, 1000)) : session(main.width(), main.height()) {
    EXPECT_TRUE(session.ok()) << session.error();
    editor = session.window().windows().open("frmTextblock");
    QApplication::processEvents();
    preview = session.window().windows().find("frmPreview");
  }
  PreviewWindow* terminal() const { return qobject_cast<PreviewWindow*>(preview->widget()); }
  QMdiSubWindow* front() {
    return session.window().area()->subWindowList(QMdiArea::StackingOrder).last();
  }
  DemoSession session;
  QMdiSubWindow* editor = nullptr;
  QMdiSubWindow* preview = nullptr;
};

// At the size a new settings file stores, and at a smaller stored size, the
// preview shows the 25 rows and 80 columns whole: the last row is drawn.
TEST(PreviewWindow, ItsStoredSizeShowsTheTwentyFiveRowsWhole) {
  for (const char* stored : {"default", "1500"}) {
    SCOPED_TRACE(stored);
    PreviewSession s;
    if (std::string(stored) == "default") {
      EXPECT_EQ(s.session.settings().Read("Windows", "PreviewWidth"), "9720");
      EXPECT_EQ(s.session.settings().Read("Windows", "PreviewHeight"), "5565");
    } else {
      // Stored smaller, then opened again.
      s.editor->close();
      QApplication::processEvents();
      ASSERT_EQ(s.session.window().windows().find("frmPreview"), nullptr);
      s.session.settings().Write("Windows", "PreviewWidth", stored);
      s.session.settings().Write("Windows", "PreviewHeight", stored);
      s.editor = s.session.window().windows().open("frmTextblock");
      QApplication::processEvents();
      s.preview = s.session.window().windows().find("frmPreview");
    }
    ASSERT_NE(s.preview, nullptr);
    PreviewWindow* terminal = s.terminal();
    const QSize cell = terminal->cellSize();
    // The size a new settings file stores is raised to hold exactly the
    // 80 x 25 cells.
    if (std::string(stored) == "default") {
      EXPECT_EQ(terminal->size(), QSize(80 * cell.width(), 25 * cell.height()));
    }
    EXPECT_GE(terminal->height(), 25 * cell.height());
    EXPECT_GE(terminal->width(), 80 * cell.width());
    // A block in the last cell of the last row shows.
    terminal->RenderText("\x1b[1;31m\x1b[25;80H\xDB\x1b[1;1H");
    const QImage shown = terminal->grab().toImage();
    EXPECT_EQ(shown.pixelColor(QRect(QPoint(79 * cell.width(), 24 * cell.height()), cell).center()), QColor(255, 0, 0));
  }
}

// Show Preview leaves the preview in front of the editor, which keeps the
// focus: beside the editor when there is room for it, else on top of it.
TEST(PreviewWindow, ShowPreviewLeavesThePreviewInFrontOfTheEditor) {
  struct Case {
    const char* name;
    QSize main;
    bool beside;
  };
  const Case cases[] = {{"a large main window", QSize(2400, 1600), true},
                        {"a main window with no room beside the editor", QSize(1000, 640), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewSession s(c.main);
    ASSERT_NE(s.preview, nullptr);
    QMdiArea* area = s.session.window().area();
    // As the editor opens with it.
    EXPECT_EQ(s.front(), s.preview);
    EXPECT_EQ(area->activeSubWindow(), s.editor);
    EXPECT_EQ(!s.preview->geometry().intersects(s.editor->geometry()), c.beside);
    // The operator works in the editor, which comes to the front over the
    // preview put back at its stored place.
    s.preview->move(0, 0);
    s.editor->move(0, 0);
    area->setActiveSubWindow(s.editor);
    s.editor->raise();
    ASSERT_EQ(s.front(), s.editor);
    QTest::mouseClick(s.editor->widget()->findChild<QPushButton*>("ShowPreview"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(s.front(), s.preview);
    EXPECT_EQ(area->activeSubWindow(), s.editor);
    EXPECT_EQ(!s.preview->geometry().intersects(s.editor->geometry()), c.beside);
    EXPECT_TRUE(area->viewport()->rect().contains(s.preview->geometry()));
  }
}

}  // namespace
}  // namespace qst::gui
