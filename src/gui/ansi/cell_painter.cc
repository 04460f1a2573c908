#include "gui/ansi/cell_painter.h"

#include <QBitmap>
#include <QFile>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/data/cp437.h"

namespace qst::gui {
namespace {

// The arms of the box-drawing characters 0xB3 to 0xDA: up, right, down and
// left, each 0 (none), 1 (single line) or 2 (double line).
struct Arms {
  int up, right, down, left;
};
constexpr std::array<Arms, 0xDA - 0xB3 + 1> kBoxArms = {{
    {1, 0, 1, 0}, {1, 0, 1, 1}, {1, 0, 1, 2}, {2, 0, 2, 1}, {0, 0, 2, 1}, {0, 0, 1, 2}, {2, 0, 2, 2},  // B3-B9
    {2, 0, 2, 0}, {0, 0, 2, 2}, {2, 0, 0, 2}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 1},                // BA-BF
    {1, 1, 0, 0}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {1, 2, 1, 0},  // C0-C6
    {2, 1, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 2, 0, 2}, {0, 2, 2, 2}, {2, 2, 2, 0}, {0, 2, 0, 2},  // C7-CD
    {2, 2, 2, 2}, {1, 2, 0, 2}, {2, 1, 0, 1}, {0, 2, 1, 2}, {0, 1, 2, 1}, {2, 1, 0, 0}, {1, 2, 0, 0},  // CE-D4
    {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 1, 2, 1}, {1, 2, 1, 2}, {1, 0, 0, 1}, {0, 1, 1, 0},                // D5-DA
}};

// The shades 0xB0, 0xB1 and 0xB2 as a PC text screen draws them: dots of
// the foreground on the background, a quarter, half and three quarters of
// the pixels, in a pattern of four columns and two rows that repeats across
// the cell and on into the next.
QBitmap ShadePattern(std::uint8_t c) {
  // The foreground pixels of each pattern row (bit x for column x).
  static constexpr std::uint8_t kRows[3][2] = {{0x4, 0x1}, {0x5, 0xA}, {0xB, 0xE}};
  const std::uint8_t* rows = kRows[c - 0xB0];
  QImage tile(4, 2, QImage::Format_Mono);
  tile.setColor(0, QColor(Qt::color0).rgb());
  tile.setColor(1, QColor(Qt::color1).rgb());
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) tile.setPixel(x, y, (rows[y] >> x) & 1U);
  }
  return QBitmap::fromImage(tile);
}


// The lines of one box-drawing character. A double arm is two lines `gap`
// either side of the centre line; where it meets another double arm its
// inner line stops at that arm's inner line and its outer line runs on to
// the far one, so corners and junctions close as on a PC screen.
void PaintBox(QPainter& p, const QRect& r, const Arms& a, const QColor& colour) {
  const int t = std::max(1, r.height() / 16);  // line thickness
  const int gap = std::max(t + 1, r.width() / 5);
  const int cx = r.left() + r.width() / 2;
  const int cy = r.top() + r.height() / 2;
  auto horizontal = [&](int y, int x1, int x2) {
    p.fillRect(QRect(std::min(x1, x2), y - t / 2, std::abs(x2 - x1) + t, t), colour);
  };
  auto vertical = [&](int x, int y1, int y2) {
    p.fillRect(QRect(x - t / 2, std::min(y1, y2), t, std::abs(y2 - y1) + t), colour);
  };
  // Where a double arm's line, on the side of `near`, stops short of the
  // centre (`sign` points from the centre towards the arm).
  auto stop = [&](int centre, int sign, int nearArm, int oppositeArm, int farArm) {
    if (nearArm == 2) return centre + sign * gap;
    if (oppositeArm == 2) return centre;
    if (farArm == 2) return centre - sign * gap;
    return centre;
  };
  // A single arm meets a double line across it: between two of them it
  // stops at the near one (or runs through to an arm opposite); beside one,
  // at its far line.
  auto singleStop = [&](int centre, int sign, int sideA, int sideB, int oppositeArm) {
    if (sideA == 2 && sideB == 2) return oppositeArm != 0 ? centre : centre + sign * gap;
    if (sideA == 2 || sideB == 2) return centre - sign * gap;
    return centre;
  };
  const int right = r.right();
  const int bottom = r.bottom();
  // Right and left arms: their upper line is near the up arm.
  if (a.right == 1) horizontal(cy, right, singleStop(cx, 1, a.up, a.down, a.left));
  if (a.left == 1) horizontal(cy, r.left(), singleStop(cx, -1, a.up, a.down, a.right));
  if (a.right == 2) {
    horizontal(cy - gap, right, stop(cx, 1, a.up, a.left, a.down));
    horizontal(cy + gap, right, stop(cx, 1, a.down, a.left, a.up));
  }
  if (a.left == 2) {
    horizontal(cy - gap, r.left(), stop(cx, -1, a.up, a.right, a.down));
    horizontal(cy + gap, r.left(), stop(cx, -1, a.down, a.right, a.up));
  }
  // Up and down arms: their left line is near the left arm.
  if (a.up == 1) vertical(cx, r.top(), singleStop(cy, -1, a.left, a.right, a.down));
  if (a.down == 1) vertical(cx, bottom, singleStop(cy, 1, a.left, a.right, a.up));
  if (a.up == 2) {
    vertical(cx - gap, r.top(), stop(cy, -1, a.left, a.down, a.right));
    vertical(cx + gap, r.top(), stop(cy, -1, a.right, a.down, a.left));
  }
  if (a.down == 2) {
    vertical(cx - gap, bottom, stop(cy, 1, a.left, a.up, a.right));
    vertical(cx + gap, bottom, stop(cy, 1, a.right, a.up, a.left));
  }
}

// The mask of one glyph: its grey-level coverage, placed in a cell with the
// baseline where the font's line, centred in the cell's height, puts it, and
// cut at the cell's edges. Null when the font has no glyph for it.
QImage GlyphMask(const QRawFont& font, char32_t glyph, QSize cell) {
  if (!font.supportsCharacter(glyph)) return {};
  const QList<quint32> indexes = font.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
  if (indexes.size() != 1) return {};
  const QImage map = font.alphaMapForGlyph(indexes[0], QRawFont::PixelAntialiasing);
  const QRectF bounds = font.boundingRect(indexes[0]);
  const double baseline = std::round((cell.height() - font.ascent() - font.descent()) / 2 + font.ascent());
  const double advance = font.advancesForGlyphIndexes(indexes).value(0).x();
  const int left = static_cast<int>(std::floor((cell.width() - advance) / 2 + bounds.left()));
  const int top = static_cast<int>(std::floor(baseline + bounds.top()));
  QImage mask(cell, QImage::Format_Alpha8);
  mask.fill(0);
  const QImage alpha = map.format() == QImage::Format_Indexed8 ? map : map.convertToFormat(QImage::Format_Alpha8);
  for (int y = 0; y < alpha.height(); ++y) {
    const int to = top + y;
    if (to < 0 || to >= cell.height()) continue;
    const uchar* from = alpha.constScanLine(y);
    uchar* row = mask.scanLine(to);
    for (int x = 0; x < alpha.width(); ++x) {
      if (left + x >= 0 && left + x < cell.width()) row[left + x] = from[x];
    }
  }
  return mask;
}

}  // namespace

CellPainter::CellPainter(const QString& fontFile)
    : shades_{ShadePattern(0xB0), ShadePattern(0xB1), ShadePattern(0xB2)} {
  QFile file(fontFile);
  if (!file.open(QIODevice::ReadOnly)) {
    fault_ = QString("The terminal font %1 cannot be read (%2): install fonts-dejavu-core.")
                 .arg(fontFile, file.errorString());
    return;
  }
  font_ = QRawFont(file.readAll(), kGlyphPixels, QFont::PreferNoHinting);
  if (!font_.isValid()) {
    fault_ = QString("The terminal font %1 is not a font file: install fonts-dejavu-core.").arg(fontFile);
    return;
  }
  MakeMasks(1.0);
}

void CellPainter::MakeMasks(qreal ratio) const {
  ratio_ = ratio;
  glyphs_.clear();
  font_.setPixelSize(kGlyphPixels * ratio);
  const QSize cell(qRound(kCellSize.width() * ratio), qRound(kCellSize.height() * ratio));
  for (int c = 1; c < 256; ++c) {
    if (c == ' ') continue;
    QImage& mask = masks_[static_cast<std::size_t>(c)];
    mask = GlyphMask(font_, core::Cp437Glyph(static_cast<std::uint8_t>(c)), cell);
    mask.setDevicePixelRatio(ratio);
  }
}

bool CellPainter::Draws(std::uint8_t c) const {
  if (c >= 0xB0 && c <= 0xDF) return true;  // shades, lines and blocks
  return !masks_[c].isNull();
}

const QImage& CellPainter::Glyph(std::uint8_t c, const QColor& colour) const {
  const quint64 key = (quint64{c} << 32) | colour.rgb();
  auto found = glyphs_.find(key);
  if (found != glyphs_.end()) return *found;
  const QImage& mask = masks_[c];
  QImage glyph(mask.size(), QImage::Format_ARGB32_Premultiplied);
  glyph.setDevicePixelRatio(mask.devicePixelRatio());
  for (int y = 0; y < mask.height(); ++y) {
    const uchar* from = mask.constScanLine(y);
    auto* to = reinterpret_cast<QRgb*>(glyph.scanLine(y));
    for (int x = 0; x < mask.width(); ++x) {
      to[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), from[x]));
    }
  }
  return *glyphs_.insert(key, glyph);
}

bool CellPainter::PaintShape(QPainter& p, const QRect& r, std::uint8_t c, const QColor& fg) const {
  const int halfWidth = r.width() / 2;
  const int halfHeight = r.height() / 2;
  switch (c) {
    case 0xB0:  // light, medium and dark shade, on the background drawn first
    case 0xB1:
    case 0xB2:
      // The pattern lies on the screen's own grid, so that shades join.
      p.save();
      p.setBrushOrigin(0, 0);
      p.fillRect(r, QBrush(fg, shades_[static_cast<std::size_t>(c - 0xB0)]));
      p.restore();
      return true;
    case 0xDB: p.fillRect(r, fg); return true;                   // full block
    case 0xDC: p.fillRect(r.adjusted(0, halfHeight, 0, 0), fg); return true;                 // lower half
    case 0xDD: p.fillRect(QRect(r.left(), r.top(), halfWidth, r.height()), fg); return true;  // left half
    case 0xDE: p.fillRect(r.adjusted(halfWidth, 0, 0, 0), fg); return true;                  // right half
    case 0xDF: p.fillRect(QRect(r.left(), r.top(), r.width(), halfHeight), fg); return true;  // upper half
    default:
      break;
  }
  if (c >= 0xB3 && c <= 0xDA) {
    PaintBox(p, r, kBoxArms[static_cast<std::size_t>(c - 0xB3)], fg);
    return true;
  }
  return false;
}

void CellPainter::Paint(QPainter& p, const QRect& r, std::uint8_t c, const QColor& fg, const QColor& bg) const {
  p.fillRect(r, bg);
  if (c == ' ' || c == 0) return;
  if (PaintShape(p, r, c, fg)) return;
  if (!font_.isValid()) return;
  // The glyphs are rendered for the pixels of the screen painted on, so
  // that a scaled screen shows them sharp.
  if (const qreal ratio = p.device()->devicePixelRatioF(); ratio != ratio_) MakeMasks(ratio);
  if (masks_[c].isNull()) return;
  p.drawImage(r.topLeft(), Glyph(c, fg));
}

}  // namespace qst::gui
