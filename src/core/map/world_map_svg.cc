// The SVG form of a map picture: a canvas that writes each call of the
// drawing routine as an element. Numbers are written with std::to_chars (no
// locale) to two decimals at most, so the same layout gives the same bytes.
#include <array>
#include <charconv>

#include "core/data/cp437.h"
#include "core/map/world_map_drawing.h"

namespace qst::core {

namespace {

// Gives an empty string if the conversion fails. Otherwise 84.00 becomes "84" and 12.50 becomes
// "12.5".
std::string Number(double v) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::fixed, 2);
  std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
  // The point stops the trimming below, so the zeros of 100.00 go only as far as the point and the
  // result is "100", not "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A tiny negative such as -0.004 rounds to "-0.00" and is trimmed to "-0"; it must read the same
  // as zero.
  return text == "-0" ? "0" : text;
}

std::string Colour(Ink ink) {
  static const char* const kHex = "0123456789abcdef";
  const Rgb c = InkColour(ink);
  std::string out = "#";
  for (const std::uint8_t v : {c.r, c.g, c.b}) {
    // High nibble first: 180 gives 11 and 4, written "b4".
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

// Text for XML: the five special characters as entities; characters XML
// does not allow become U+FFFD.
std::string Escaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // NextUtf8 moves i past the character it returns, which is why the loop header has no
    // increment.
    const char32_t c = NextUtf8(text, i);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Tab, line feed and carriage return are the only control characters below 0x20 that XML
        // 1.0 accepts; surrogates, U+FFFE and U+FFFF are excluded too.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
            c == 0xFFFF) {
          AppendUtf8(out, 0xFFFD);
        } else {
          AppendUtf8(out, c);
        }
    }
  }
  return out;
}

// Elements are gathered into pieces of about this many bytes for the sink.
constexpr std::size_t kPieceBytes = 1 << 20;

// Each drawing call appends its element to out_, which goes to the sink when it reaches
// kPieceBytes and once more at the final Flush. A non-empty error_ marks the canvas as failed, and
// from then on Put does nothing.
class SvgCanvas : public MapCanvas {
 public:
  // The sink is held by reference and must outlive the canvas. The extra 4096 bytes leave room for
  // the Put that crosses the piece limit, since the size is checked only after all its parts are
  // appended.
  explicit SvgCanvas(const PictureSink& sink) : sink_(sink) { out_.reserve(kPieceBytes + 4096); }

  // Adds text to the document, part by part; the sink gets it a piece at a
  // time. After a failure of the sink nothing more is kept.
  template <typename... Parts>
  void Put(const Parts&... parts) {
    if (!error_.empty()) return;
    (Append(parts), ...);
    if (out_.size() >= kPieceBytes) Flush();
  }
  bool Flush() {
    std::string why;
    // A sink that fails without giving a cause still needs a text here, because an empty error_
    // would count as success and writing would go on.
    if (error_.empty() && !out_.empty() && !sink_(out_, why)) error_ = why.empty() ? "could not be written" : why;
    out_.clear();
    return error_.empty();
  }
  const std::string& error() const { return error_; }

  void Begin(const char* kind, const std::string& id, const std::string& title) override {
    // The indent is taken before depth_ grows, and End shrinks depth_ before writing, so both tags
    // of a group line up. Every Begin needs its End.
    Put(Indent(), "<g class=\"", kind, "\" id=\"", Escaped(id), "\">");
    if (!title.empty()) Put("<title>", Escaped(title), "</title>");
    Put("\n");
    ++depth_;
  }
  void End() override {
    --depth_;
    Put(Indent(), "</g>\n");
  }
  void Box(const Rect& r, const std::optional<Ink>& fill, const std::optional<Pen>& border) override {
    Put(Indent(), "<rect x=\"", Number(r.x), "\" y=\"", Number(r.y), "\" width=\"", Number(r.w), "\" height=\"",
        Number(r.h), "\" fill=\"", fill ? Colour(*fill) : std::string("none"), "\"");
    // Stroke adds attributes to the tag that is still open, so it has to come before the closing
    // "/>".
    if (border) Stroke(*border);
    Put("/>\n");
  }
  void Lines(const std::vector<Point>& points, const Pen& pen) override {
    Put(Indent(), "<polyline points=\"");
    PutPoints(points);
    Put("\" fill=\"none\"");
    Stroke(pen);
    Put(" stroke-linejoin=\"round\"/>\n");
  }
  void Triangle(Point a, Point b, Point c, Ink fill) override {
    Put(Indent(), "<polygon points=\"");
    PutPoints({a, b, c});
    Put("\" fill=\"", Colour(fill), "\"/>\n");
  }
  void Text(Point at, const std::string& text, const Font& font, Ink ink, Align align) override {
    Put(Indent(), "<text x=\"", Number(at.x), "\" y=\"", Number(at.y), "\" font-size=\"", Number(font.size), "\"",
        font.bold ? " font-weight=\"bold\"" : "",
        align == Align::Centre  ? " text-anchor=\"middle\""
        : align == Align::Right ? " text-anchor=\"end\""
                                : "",
        " fill=\"", Colour(ink), "\">", Escaped(text), "</text>\n");
  }
  // No font is at hand: an estimate of the widths of the sans-serif fonts
  // the picture names, generous rather than short.
  double TextWidth(const std::string& text, const Font& font) override {
    // Sums widths as fractions of the font size. The narrow and wide letters are tested before the
    // capitals, so I, M and W get their own widths. Bold "Map 1" at size 10: 0.92 + 0.64 + 0.64 +
    // 0.34 + 0.64 = 3.18, times 10 times 1.1 is 34.98 units.
    double em = 0;
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = NextUtf8(text, i);
      if (c == ' ' || c == 'i' || c == 'l' || c == 'j' || c == '.' || c == ',' || c == ':' || c == ';' ||
          c == '\'' || c == '!' || c == '|' || c == 'I') {
        em += 0.34;
      } else if (c == 'f' || c == 't' || c == 'r' || c == '(' || c == ')' || c == '/') {
        em += 0.45;
      } else if (c == 'm' || c == 'w' || c == 'M' || c == 'W') {
        em += 0.92;
      } else if (c >= 'A' && c <= 'Z') {
        em += 0.74;
      } else if (c < 0x80) {
        em += 0.64;
      } else {
        em += 0.8;
      }
    }
    return em * font.size * (font.bold ? 1.1 : 1.0);
  }

 private:
  void Append(std::string_view part) { out_ += part; }
  std::string_view Indent() const {
    static const std::string kSpaces(64, ' ');
    // Two spaces a level; substr cuts the count at the 64 spaces there are, so deeper nesting is
    // simply not indented further.
    return std::string_view(kSpaces).substr(0, static_cast<std::size_t>(depth_) * 2);
  }
  void PutPoints(const std::vector<Point>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) Put(i == 0 ? "" : " ", Number(points[i].x), ",", Number(points[i].y));
  }
  void Stroke(const Pen& pen) {
    Put(" stroke=\"", Colour(pen.ink), "\" stroke-width=\"", Number(pen.width), "\"",
        pen.dashed ? " stroke-dasharray=\"4 3\"" : "");
  }

  const PictureSink& sink_;
  std::string out_;
  std::string error_;
  // Starts at 1 because everything drawn lies inside the svg element.
  int depth_ = 1;
};

}  // namespace

bool WriteWorldMapSvg(const WorldLayout& layout, const std::string& title, const PictureScale& scale,
                      const PictureSink& sink, std::string& error) {
  SvgCanvas canvas(sink);
  // The plan comes first because the root element's size attributes need it; the canvas serves
  // here to measure text.
  const PicturePlan plan = PlanPicture(layout, canvas, title);
  const double pixels = PixelsPerUnit(plan.size, scale);
  const std::string w = Number(plan.size.x), h = Number(plan.size.y);
  canvas.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
             Number(plan.size.x * pixels) + "\" height=\"" + Number(plan.size.y * pixels) + "\" viewBox=\"0 0 " + w +
             " " + h +
             "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n"
             "  <title>" +
             Escaped(title) + "</title>\n");
  DrawPicture(layout, canvas, plan);
  canvas.Put("</svg>\n");
  // Also false when an earlier piece failed, as the first error is kept; `error` is written only
  // in that case.
  if (canvas.Flush()) return true;
  error = canvas.error();
  return false;
}

}  // namespace qst::core
