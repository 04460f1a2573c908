#include "paint/map_painter.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "paint/png_stream.h"

namespace qst::paint {

namespace {

// The pixels of one band of a picture being painted (4 MB), and the most
// bands painted at once.
constexpr double kBandPixels = 1 << 20;
constexpr unsigned kMostWorkers = 4;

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

namespace {

// One band of a picture: rows [top, top + rows) painted and compressed.
DeflatedRows PaintBand(const core::WorldLayout& layout, const core::PicturePlan& plan, double pixels, int width,
                       int top, int rows, bool last) {
  QImage band(width, rows, QImage::Format_RGB32);
  if (band.isNull()) {
    DeflatedRows none;
    none.error = "the picture is too large to paint";
    return none;
  }
  band.fill(ColourOf(core::Ink::Background));
  {
    QPainter painter(&band);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(0, -top);
    painter.scale(pixels, pixels);
    PainterCanvas canvas(&painter);
    core::DrawPicture(layout, canvas, plan, core::DetailForScale(pixels), {0, top / pixels, plan.size.x, rows / pixels});
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(rows));
  std::uint8_t* to = rgb.data();
  for (int y = 0; y < rows; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      *to++ = static_cast<std::uint8_t>(qRed(line[x]));
      *to++ = static_cast<std::uint8_t>(qGreen(line[x]));
      *to++ = static_cast<std::uint8_t>(qBlue(line[x]));
    }
  }
  return PngStream::Deflate(rgb.data(), width, rows, last);
}

}  // namespace

bool WriteWorldMapPng(const core::WorldLayout& layout, const std::string& title, const core::PictureScale& scale,
                      const core::PictureSink& sink, std::string& error, int bandRows) {
  PainterCanvas measure(nullptr);
  const core::PicturePlan plan = core::PlanPicture(layout, measure, title);
  const double pixels = core::PixelsPerUnit(plan.size, scale);
  const auto [width, height] = core::PicturePixels(plan.size, pixels);
  // Bands are painted and compressed side by side, a few at a time, each
  // drawing only what touches it, and written in order.
  bandRows = std::clamp(bandRows > 0 ? bandRows : static_cast<int>(kBandPixels / width), 1, height);
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
  PngStream png(width, height, sink);
  std::deque<std::future<DeflatedRows>> going;
  int next = 0;
  while (png.ok() && (next < height || !going.empty())) {
    while (next < height && going.size() < workers) {
      const int rows = std::min(bandRows, height - next);
      going.push_back(std::async(std::launch::async, PaintBand, std::cref(layout), std::cref(plan), pixels, width,
                                 next, rows, next + rows == height));
      next += rows;
    }
    png.Add(going.front().get());
    going.pop_front();
  }
  going.clear();  // waits for the bands still going after a failure
  if (png.ok()) png.Finish();
  if (png.ok()) return true;
  error = png.error();
  return false;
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
