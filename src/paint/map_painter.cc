/*
 * Carries out the drawing calls of core on a QPainter, either one lent by the caller or, for PNG
 * bytes, one opened here on an image. A PNG takes two passes: a canvas without a painter measures
 * the text so that the size of the picture is known, then a second canvas draws on an image of
 * that size times a scale. Each canvas builds its fonts on first use and keeps them, so measuring
 * and drawing go by the same metrics. The fonts need a running QGuiApplication, which
 * PictureApplication supplies when the program has none.
 */
#include "paint/map_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qst::paint {

namespace {

constexpr double kPictureScale = 2;
constexpr double kMostPixelsASide = 16000;
constexpr double kMostPixels = 120e6;

QPointF At(core::Point p) { return {p.x, p.y}; }

}  // namespace

QColor ColourOf(core::Ink ink) {
  const core::Rgb c = core::InkColour(ink);
  return {c.r, c.g, c.b};
}

// Sizes are rounded to whole pixels for the key, so 11.6 and 12.4 share the face of 12. The
// reference stays good for the life of the canvas: each face sits behind its own pointer and none
// is ever removed.
const PainterCanvas::Face& PainterCanvas::FaceOf(const core::Font& font) {
  const std::pair<int, bool> key{static_cast<int>(std::lround(font.size)), font.bold};
  auto& face = faces_[key];
  if (!face) {
    // The family the SVG picture names, or the platform's sans serif; no
    // hinting, so that text keeps its size as the view zooms.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    // Qt refuses a pixel size of 0, which a font size below 0.5 rounds to.
    f.setPixelSize(std::max(1, key.first));
    f.setBold(font.bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    face = std::make_unique<Face>(Face{f, QFontMetricsF(f)});
  }
  return *face;
}

void PainterCanvas::Stroke(const core::Pen& pen) {
  QPen p(ColourOf(pen.ink), pen.width);
  p.setJoinStyle(Qt::RoundJoin);
  // Qt counts dashes in pen widths, so dividing by the width keeps them 4 units long with gaps of
  // 3: a pen 2 wide gets 2 and 1.5.
  if (pen.dashed) p.setDashPattern({4 / pen.width, 3 / pen.width});
  painter_->setPen(p);
}

void PainterCanvas::Box(const core::Rect& r, const std::optional<core::Ink>& fill,
                        const std::optional<core::Pen>& border) {
  if (painter_ == nullptr) return;
  const QRectF box(r.x, r.y, r.w, r.h);
  if (fill) painter_->fillRect(box, ColourOf(*fill));
  if (border) {
    Stroke(*border);
    // drawRect also fills with the current brush, and Triangle leaves one set.
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(box);
  }
}

void PainterCanvas::Lines(const std::vector<core::Point>& points, const core::Pen& pen) {
  if (painter_ == nullptr || points.size() < 2) return;
  Stroke(pen);
  if (points.size() == 2) {
    painter_->drawLine(At(points[0]), At(points[1]));
    return;
  }
  QPolygonF line;
  for (const core::Point& p : points) line << At(p);
  painter_->drawPolyline(line);
}

void PainterCanvas::Triangle(core::Point a, core::Point b, core::Point c, core::Ink fill) {
  if (painter_ == nullptr) return;
  // Without this the triangle would be outlined with the pen of the last stroke.
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(ColourOf(fill));
  const QPointF corners[] = {At(a), At(b), At(c)};
  painter_->drawPolygon(corners, 3);
}

void PainterCanvas::Text(core::Point at, const std::string& text, const core::Font& font, core::Ink ink,
                         core::Align align) {
  if (painter_ == nullptr) return;
  const Face& face = FaceOf(font);
  const QString shown = QString::fromStdString(text);
  double x = at.x;
  if (align != core::Align::Left) {
    // Text 40 wide at x 100 starts at 80 when centred and at 60 when right-aligned. The y given is
    // the baseline.
    const double width = face.metrics.horizontalAdvance(shown);
    x -= align == core::Align::Centre ? width / 2 : width;
  }
  painter_->setFont(face.font);
  painter_->setPen(ColourOf(ink));
  painter_->drawText(QPointF(x, at.y), shown);
}

double PainterCanvas::TextWidth(const std::string& text, const core::Font& font) {
  return FaceOf(font).metrics.horizontalAdvance(QString::fromStdString(text));
}

std::string WorldMapPng(const core::WorldLayout& layout, const std::string& title, std::string& error) {
  PainterCanvas measure(nullptr);
  const core::Point size = core::PictureSize(layout, measure, title);
  // The smallest scale wins; the root is there because pixels grow with the square of the scale. A
  // picture of 1,000 by 800 units keeps 2; one of 10,000 by 10,000 could have 1.6 by its sides but
  // gets about 1.095 by its area.
  const double scale = std::min({kPictureScale, kMostPixelsASide / std::max(size.x, size.y),
                                 std::sqrt(kMostPixels / (size.x * size.y))});
  QImage image(static_cast<int>(std::ceil(size.x * scale)), static_cast<int>(std::ceil(size.y * scale)),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    error = "the picture is too large to paint";
    return {};
  }
  image.fill(ColourOf(core::Ink::Background));
  {
    // The inner block ends the painter before the image is saved.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    PainterCanvas canvas(&painter);
    core::DrawPicture(layout, canvas, title, core::DetailForScale(scale));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    error = "the picture could not be encoded as PNG";
    return {};
  }
  return bytes.toStdString();
}

namespace {

// A command line tool says what went wrong itself: Qt's notes about the
// environment (no runtime folder, no display) are not for its operator.
void QuietNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

PictureApplication::PictureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  // Set before the application is made, as its start already gives such notes.
  previous_ = qInstallMessageHandler(QuietNotes);
  // Qt takes the options it knows out of the arguments: each application
  // gets them afresh.
  argc_ = 3;
  // QGuiApplication keeps references to the count and the array, so both are members that outlive
  // it.
  argv_ = {name_.data(), option_.data(), platform_.data(), nullptr};
  app_ = std::make_unique<QGuiApplication>(argc_, argv_.data());
}

PictureApplication::~PictureApplication() {
  // No application was made here, so the message handler was not changed either.
  if (!app_) return;
  // The application goes first, so that notes from its shutdown are still held back.
  app_.reset();
  qInstallMessageHandler(previous_);
}

}  // namespace qst::paint
