// Paints one terminal cell: its background, then its code page 437 glyph in
// the foreground colour. Box-drawing lines, blocks and shades are drawn as
// shapes so that they join across cells (the shades as the dot patterns of a
// PC screen); every other glyph comes from the terminal font through its
// Unicode equivalent.
//
// The terminal looks the same on every machine: its cells are 8 x 16 pixels,
// as on a VGA text screen, whatever fonts the machine has, and the glyphs are
// DejaVu Sans Mono (Debian's fonts-dejavu-core) read from its file, never
// looked up by family, so that no other font stands in for it or for a glyph
// it lacks. They are rendered once, in grey levels, into cell-sized masks.
#pragma once

#include <QBitmap>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>

namespace qst::gui {

// The file of the terminal font (set at build time for other layouts of the
// system's fonts).
inline constexpr const char* kTerminalFontFile = QST_TERMINAL_FONT_FILE;

class CellPainter {
 public:
  // The cell of the VGA text screen, and the pixel size at which DejaVu Sans
  // Mono fits it: an advance of 7.8 pixels and a line of 15.1.
  static constexpr QSize kCellSize{8, 16};
  static constexpr int kGlyphPixels = 13;

  explicit CellPainter(const QString& fontFile = QString::fromUtf8(kTerminalFontFile));

  QSize cellSize() const { return kCellSize; }
  // Empty when the font was read; otherwise what is wrong, naming the file.
  const QString& fault() const { return fault_; }
  // Whether `character` is drawn (from the font, or as a shape).
  bool Draws(std::uint8_t character) const;

  void Paint(QPainter& painter, const QRect& cell, std::uint8_t character, const QColor& foreground,
             const QColor& background) const;

 private:
  // True when `character` is a line, block or shade drawn as shapes (on the
  // background already drawn).
  bool PaintShape(QPainter& painter, const QRect& cell, std::uint8_t character, const QColor& foreground) const;

  // The glyph of `character` in `colour`, made from its mask once.
  const QImage& Glyph(std::uint8_t character, const QColor& colour) const;
  // Renders the masks for `ratio` device pixels to a pixel.
  void MakeMasks(qreal ratio) const;

  QString fault_;
  // The terminal font, at the pixel size of the masks; invalid when it could
  // not be read.
  mutable QRawFont font_;
  // The coverage of each character's glyph over its cell, 0 to 255 (null for
  // none), for `ratio_` device pixels to a pixel; and the glyphs in colour.
  mutable qreal ratio_ = 1.0;
  mutable std::array<QImage, 256> masks_;
  mutable QHash<quint64, QImage> glyphs_;
  // The dot patterns of the light, medium and dark shade.
  std::array<QBitmap, 3> shades_;
};

}  // namespace qst::gui
