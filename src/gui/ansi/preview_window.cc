/*
 * Shows an AnsiScreen as a grid of painted cells and feeds text, keys and mouse clicks into it.
 * Input changes screen_ first and then calls Changed(), which restarts the blink timer and
 * schedules a repaint; paintEvent() later reads the cells back and hands them to painter_. Between
 * changes the timer calls Blink(). A new way of changing screen_ must end in Changed() too, or the
 * window keeps showing the old picture.
 */
#include "gui/ansi/preview_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "core/data/cp437.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {
namespace {

constexpr int kBlinkMilliseconds = 500;

QColor ToQColor(const core::Rgb& c) { return QColor(c.red, c.green, c.blue); }

}  // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("frmPreview");
  setWindowTitle("Preview Window");
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the widget before painting with this set, so paintEvent() must cover the
  // whole area it is given; its first fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, ToQColor(core::AnsiScreen::kWindowBackground));
  colours.setColor(QPalette::WindowText, ToQColor(core::AnsiScreen::kWindowText));
  setPalette(colours);
  setAutoFillBackground(true);
  // Resizable, never smaller than the 80 by 25 cells of the terminal: a
  // stored size too small for them is raised.
  setMinimumSize(sizeHint());
  DeclareWindow(this, WindowFrame::Sizable, 9720, 5565);
  blink_.setInterval(kBlinkMilliseconds);
  connect(&blink_, &QTimer::timeout, this, [this] { Blink(); });
  Changed();
}

QSize PreviewWindow::sizeHint() const {
  return QSize(cellSize().width() * core::AnsiScreen::kColumns, cellSize().height() * core::AnsiScreen::kRows);
}

void PreviewWindow::RenderText(std::string_view text) {
  screen_.RenderText(text);
  Changed();
}

void PreviewWindow::Changed() {
  if (screen_.TakeBells() > 0) QApplication::beep();
  cursorShown_ = true;
  // Starting a running timer begins its interval anew, so the cursor stays visible for a full 500
  // ms after the last change.
  blink_.start();
  update();
}

void PreviewWindow::Blink() {
  cursorShown_ = !cursorShown_;
  const QSize cell = cellSize();
  // One cell is enough: a cursor that moved went through Changed(), which repaints the whole
  // window, its old place included.
  update(QRect(QPoint(screen_.column() * cell.width(), screen_.row() * cell.height()), cell));
}

QPoint PreviewWindow::CellAt(const QPoint& pixel) const {
  const QSize cell = cellSize();
  // Points left of or above the window count as 0, those beyond the far edges as the last cell:
  // with 8 x 16 cells, (700, 50) gives column 87, cut to 79, and row 3.
  const int column = pixel.x() >= 0 ? pixel.x() / std::max(1, cell.width()) : 0;
  const int row = pixel.y() >= 0 ? pixel.y() / std::max(1, cell.height()) : 0;
  return QPoint(std::min(column, core::AnsiScreen::kColumns - 1), std::min(row, core::AnsiScreen::kRows - 1));
}

void PreviewWindow::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect area = event->rect();
  p.fillRect(area, ToQColor(core::AnsiScreen::kWindowBackground));
  const QSize cell = cellSize();
  const int firstRow = std::max(0, area.top() / cell.height());
  // bottom() is the last pixel inside the area, so repainting one cell visits one row: pixels 32
  // to 47 give row 2 at both ends. Drawing is limited by kKeptRows, whereas CellAt() limits clicks
  // to kRows.
  const int lastRow = std::min(core::AnsiScreen::kKeptRows - 1, area.bottom() / cell.height());
  const int firstColumn = std::max(0, area.left() / cell.width());
  const int lastColumn = std::min(core::AnsiScreen::kColumns - 1, area.right() / cell.width());
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      const core::AnsiCell& cl = screen_.cell(r, c);
      painter_.Paint(p, QRect(QPoint(c * cell.width(), r * cell.height()), cell), cl.character,
                     ToQColor(cl.foreground), ToQColor(cl.background));
    }
  }
  if (!painter_.fault().isEmpty()) {
    // Without its font the terminal cannot be drawn: say why instead.
    p.setPen(ToQColor(core::AnsiScreen::kWindowText));
    p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, painter_.fault());
    return;
  }
  if (cursorShown_) {
    // The cursor: the cell under it inverted.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    // Difference with white gives 255 minus each channel: (0, 0, 170) turns into (255, 255, 85).
    // The loop above has just drawn the cell plain, so repeated paints do not invert it twice.
    p.fillRect(QRect(QPoint(screen_.column() * cell.width(), screen_.row() * cell.height()), cell), Qt::white);
  }
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint at = CellAt(event->position().toPoint());
  screen_.PlaceCursor(at.x(), at.y());
  Changed();
}

bool PreviewWindow::focusNextPrevChild(bool) { return false; }  // Tab goes to the terminal

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: screen_.MoveCursor(-1, 0); break;
    case Qt::Key_Right: screen_.MoveCursor(1, 0); break;
    case Qt::Key_Up: screen_.MoveCursor(0, -1); break;
    case Qt::Key_Down: screen_.MoveCursor(0, 1); break;
    case Qt::Key_Delete: screen_.BlankAtCursor(); break;
    default: {
      const QString text = event->text();
      // Keys without text, such as Shift alone, go to the base class and leave the screen and the
      // blink as they were.
      if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
      }
      for (const char32_t c : text.toUcs4()) {
        if (const auto byte = core::Cp437ByteOfGlyph(c)) screen_.FeedByte(*byte);
      }
    }
  }
  Changed();
}

}  // namespace qst::gui
