// Paints one terminal cell: its background, then its code page 437 glyph in
// the foreground colour. Box-drawing lines, blocks and shades are drawn as
// shapes so that they join across cells whatever the font has (the shades as
// the dot patterns of a PC screen); every other glyph comes from the font
// through its Unicode equivalent.
#pragma once

#include <QBitmap>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <array>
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
  // True when `character` is a line, block or shade drawn as shapes (on the
  // background already drawn).
  bool PaintShape(QPainter& painter, const QRect& cell, std::uint8_t character, const QColor& foreground) const;

  QFont font_;
  QFontMetrics metrics_;
  QSize cell_;
  // The dot patterns of the light, medium and dark shade.
  std::array<QBitmap, 3> shades_;
};

}  // namespace qst::gui
