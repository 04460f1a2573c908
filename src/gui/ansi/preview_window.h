// The "Preview Window": a textblock as a player's terminal shows it, drawn
// from the AnsiScreen the command line prints, with a blinking block cursor.
// It takes typing too, so that the operator can try sequences by hand: the
// arrow keys move the cursor, Delete blanks the cell under it, and every
// other character goes to the terminal.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string_view>

#include "core/ansi/ansi_screen.h"
#include "gui/ansi/cell_painter.h"

namespace qst::gui {

class PreviewWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewWindow(QWidget* parent = nullptr);

  // Renders `text` (code page 437 bytes) from the terminal's start state and
  // repaints; the cursor shows at once and blinks on from there.
  void RenderText(std::string_view text);

  const core::AnsiScreen& screen() const { return screen_; }
  QSize cellSize() const { return painter_.cellSize(); }
  bool cursorShown() const { return cursorShown_; }
  // The cell under a point of the window, kept within the screen.
  QPoint CellAt(const QPoint& pixel) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Every change of the screen: the cursor shows again and the blink starts
  // over, so it never hides what was just drawn.
  void Changed();
  void Blink();

  core::AnsiScreen screen_;
  CellPainter painter_;
  QTimer blink_;
  bool cursorShown_ = false;
};

}  // namespace qst::gui
