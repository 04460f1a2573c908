// Paints one terminal cell: its background, then its code page 437 glyph in
// the foreground colour. Box-drawing lines, blocks and shades are drawn as
// shapes so that they join across cells whatever the font has; every other
// glyph comes from the font through its Unicode equivalent.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <cstdint>

namespace qst::gui {

class CellPainter {
 public:
  explicit CellPainter(const QFont& font);

  // The size of a cell: the width and the line height of "M".
  QSize cellSize() const { return cell_; }
  const QFont& font() const { return font_; }

  void Paint(QPainter& painter, const QRect& cell, std::uint8_t character, const QColor& foreground,
             const QColor& background) const;

 private:
  // True when `character` is a line, block or shade drawn as shapes.
  bool PaintShape(QPainter& painter, const QRect& cell, std::uint8_t character, const QColor& foreground,
                  const QColor& background) const;

  QFont font_;
  QFontMetrics metrics_;
  QSize cell_;
};

}  // namespace qst::gui
