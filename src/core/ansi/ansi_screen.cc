#include "core/ansi/ansi_screen.h"

#include <algorithm>

#include "core/data/conversions.h"

namespace qst::core {
namespace {

constexpr std::array<Rgb, 8> kNormal = {
    Rgb{0, 0, 0},     Rgb{128, 0, 0},   Rgb{0, 128, 0},   Rgb{128, 128, 0},
    Rgb{0, 0, 128},   Rgb{128, 0, 128}, Rgb{0, 128, 128}, Rgb{192, 192, 192}};
constexpr std::array<Rgb, 8> kBright = {
    Rgb{128, 128, 128}, Rgb{255, 0, 0},   Rgb{0, 255, 0},   Rgb{255, 255, 0},
    Rgb{0, 0, 255},     Rgb{255, 0, 255}, Rgb{0, 255, 255}, Rgb{255, 255, 255}};
constexpr std::array<Rgb, 8> kBackground = {
    Rgb{0, 0, 0},   Rgb{128, 0, 0},   Rgb{0, 128, 0},   Rgb{128, 128, 0},
    Rgb{0, 0, 128}, Rgb{128, 0, 128}, Rgb{0, 128, 128}, Rgb{168, 168, 168}};

// New lines may carry the row below the screen without end; it stops here so
// that no count ever overflows.
constexpr int kRowLimit = 1 << 30;
// Parameters are held within this so that cursor arithmetic cannot overflow.
constexpr std::int64_t kParameterLimit = 1'000'000'000;

// The letters that end a sequence: A to Z, a to z, and the code page 437
// bytes whose characters are letters (accented Latin, Greek, the
// superscript n).
bool IsLetter(std::uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return (c >= 0x80 && c <= 0x9A) || c == 0x9F || (c >= 0xA0 && c <= 0xA7) || (c >= 0xE0 && c <= 0xEB) ||
         c == 0xED || c == 0xEE || c == 0xFC;
}

// The value of a parameter: the number at its start, read as every number
// of the program is (LeadingNumber), rounded, and held within the limit.
std::int64_t ValueOf(std::string_view text) {
  const double v = RoundHalfEven(LeadingNumber(text));
  const double limit = static_cast<double>(kParameterLimit);
  return static_cast<std::int64_t>(std::clamp(v, -limit, limit));
}

// Parameter `index` (from 0) of a sequence: the text between semicolons;
// a parameter that is not there is 0.
std::int64_t Parameter(std::string_view parameters, int index) {
  for (int i = 0; i < index; ++i) {
    const std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) return 0;
    parameters.remove_prefix(semicolon + 1);
  }
  return ValueOf(parameters.substr(0, parameters.find(';')));
}

int ClampTo(std::int64_t v, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(v, low, high));
}

}  // namespace

Rgb AnsiForeground(int code, bool bright) {
  if (code < 30 || code > 37) return {};
  return (bright ? kBright : kNormal)[static_cast<std::size_t>(code - 30)];
}

Rgb AnsiBackground(int code) {
  if (code < 40 || code > 47) return {};
  return kBackground[static_cast<std::size_t>(code - 40)];
}

AnsiScreen::AnsiScreen() { Reset(); }

void AnsiScreen::Reset() {
  Clear();
  bright_ = false;
  foregroundCode_ = 32;
  backgroundCode_ = 40;
  text_ = AnsiForeground(foregroundCode_, bright_);
  background_ = AnsiBackground(backgroundCode_);
  savedColumn_ = 0;
  savedRow_ = 0;
  tabStops_.fill(0);
  tabCount_ = 0;
  escaping_ = false;
  sequenceLength_ = 0;
  noAdvance_ = false;
  bells_ = 0;
}

void AnsiScreen::RenderText(std::string_view text) {
  Reset();
  for (const char c : text) FeedByte(static_cast<std::uint8_t>(c));
}

int AnsiScreen::TakeBells() {
  const int n = bells_;
  bells_ = 0;
  return n;
}

void AnsiScreen::Clear() {
  std::fill_n(cells_.begin(), usedRows_ * kColumns, AnsiCell{' ', kWindowText, kWindowBackground});
  usedRows_ = kRows;
  column_ = 0;
  row_ = 0;
}

void AnsiScreen::Clamp() {
  column_ = std::clamp(column_, 0, kColumns - 1);
  row_ = std::clamp(row_, 0, kRows - 1);
}

void AnsiScreen::NewLine() {
  row_ = std::min(row_ + 1, kRowLimit);
  column_ = 0;
}

void AnsiScreen::Blank(int row, int fromColumn, int toColumn) {
  if (row < 0 || row >= kKeptRows) return;
  usedRows_ = std::max(usedRows_, row + 1);
  for (int c = fromColumn; c < toColumn; ++c) {
    cells_[static_cast<std::size_t>(row * kColumns + c)] = AnsiCell{' ', text_, background_};
  }
}

void AnsiScreen::Draw(std::uint8_t byte) {
  // The codes decide a character's colours as it is drawn, so bright set
  // after a colour still brightens it.
  background_ = AnsiBackground(backgroundCode_);
  text_ = AnsiForeground(foregroundCode_, bright_);
  if (row_ < kKeptRows) {
    cells_[static_cast<std::size_t>(row_ * kColumns + column_)] = AnsiCell{byte, text_, background_};
    usedRows_ = std::max(usedRows_, row_ + 1);
  }
  if (noAdvance_) return;
  if (column_ >= kColumns - 1) {
    NewLine();
  } else {
    ++column_;
  }
}

void AnsiScreen::FeedByte(std::uint8_t byte) {
  if (escaping_) {
    Escaped(byte);
    return;
  }
  switch (byte) {
    case 0:
    case 8:
      return;
    case 7:
      bells_ = std::min(bells_ + 1, kRowLimit);
      return;
    case 9:
      // A tab moves down to the first stop below the cursor's row; without
      // one the cursor stays.
      for (const int stop : tabStops_) {
        if (stop > row_) {
          row_ = stop;
          return;
        }
      }
      return;
    case 10:
    case 11:
    case 12:
    case 13:
      NewLine();
      return;
    case 27:
      escaping_ = true;
      sequenceLength_ = 0;
      return;
    default:
      Draw(byte);
  }
}

void AnsiScreen::Escaped(std::uint8_t c) {
  if (sequenceLength_ == 0 && c != '[' && c != '(' && c != ')' && c != '#') {
    // A character straight after ESC.
    bool moved = false;
    switch (c) {
      case 8:
        --column_;
        moved = true;
        escaping_ = false;
        break;
      case '7':
        savedColumn_ = column_;
        savedRow_ = row_;
        escaping_ = false;
        break;
      case '8':
        column_ = savedColumn_;
        row_ = savedRow_;
        moved = true;
        escaping_ = false;
        break;
      case 'c':
        break;
      case 'D':
        row_ = std::min(row_ + 1, kRowLimit);
        moved = true;
        escaping_ = false;
        break;
      case 'E':
        row_ = std::min(row_ + 1, kRowLimit);
        column_ = 0;
        moved = true;
        escaping_ = false;
        break;
      case 'H':
        // A stop for the cursor's row; once all slots are taken, further
        // stops are not kept.
        if (tabCount_ < kTabSlots) tabStops_[static_cast<std::size_t>(tabCount_++)] = row_;
        escaping_ = false;
        break;
      case 'I':
      case 'Z':
        escaping_ = false;
        break;
      case 'M':
        --row_;
        moved = true;
        break;
      default:
        escaping_ = false;
        return;
    }
    if (moved) Clamp();
  }
  // The letter of a single-letter sequence is interpreted as well: ESC D
  // also moves one column left, ESC H also homes the cursor.
  if (sequenceLength_ < sequence_.size()) sequence_[sequenceLength_++] = c;
  if (IsLetter(c)) {
    const std::string_view parameters(reinterpret_cast<const char*>(sequence_.data()) + 1, sequenceLength_ - 1);
    Interpret(c, parameters);
    escaping_ = false;
    sequenceLength_ = 0;
  } else if (sequenceLength_ > 15) {
    escaping_ = false;
  }
}

void AnsiScreen::Interpret(std::uint8_t letter, std::string_view parameters) {
  const std::int64_t first = Parameter(parameters, 0);
  const std::int64_t n = first == 0 ? 1 : first;
  switch (letter) {
    case 'A':
      row_ = ClampTo(row_ - n, 0, kRows - 1);
      column_ = ClampTo(column_, 0, kColumns - 1);
      return;
    case 'B':
      row_ = ClampTo(row_ + n, 0, kRows - 1);
      column_ = ClampTo(column_, 0, kColumns - 1);
      return;
    case 'C':
      column_ = ClampTo(column_ + n, 0, kColumns - 1);
      row_ = ClampTo(row_, 0, kRows - 1);
      return;
    case 'D':
      column_ = ClampTo(column_ - n, 0, kColumns - 1);
      row_ = ClampTo(row_, 0, kRows - 1);
      return;
    case 'H':
    case 'f':
      row_ = ClampTo(first - 1, 0, kRows - 1);
      column_ = ClampTo(Parameter(parameters, 1) - 1, 0, kColumns - 1);
      return;
    case 'J':
      if (first == 2 || (first == 0 && column_ == 0 && row_ == 0)) {
        Clear();
      } else if (first == 0) {
        Blank(row_, column_, kColumns);
        for (int r = std::max(row_ + 1, 0); r < kKeptRows; ++r) Blank(r, 0, kColumns);
      } else if (first == 1) {
        for (int r = 0; r <= std::min(row_, kKeptRows - 1); ++r) Blank(r, 0, kColumns);
      }
      return;
    case 'K':
      if (first == 0) {
        Blank(row_, column_, kColumns);
      } else if (first == 1 || first == 2) {
        Blank(row_, 0, kColumns);
      }
      return;
    case 'g':
      tabStops_.fill(0);
      return;
    case 'h':
    case 'u':
      column_ = savedColumn_;
      row_ = savedRow_;
      Clamp();
      return;
    case 'l':
    case 's':
      savedColumn_ = column_;
      savedRow_ = row_;
      return;
    case 'm':
      // Each parameter in turn; "ESC [ m" has the one parameter 0.
      for (std::string_view rest = parameters;;) {
        const std::size_t semicolon = rest.find(';');
        SelectRendition(ValueOf(rest.substr(0, semicolon)));
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
      }
      return;
    default:
      return;  // "r" is accepted without effect; any other letter does nothing
  }
}

void AnsiScreen::SelectRendition(std::int64_t p) {
  // A parameter is taken whole: one above 255 names nothing and does
  // nothing (it is not reduced to a byte).
  if (p == 0) {
    bright_ = false;
  } else if (p == 1) {
    bright_ = true;
  } else if (p == 7) {
    text_ = kWindowBackground;
    background_ = kWindowText;
  } else if (p == 8) {
    text_ = kWindowBackground;
    background_ = kWindowBackground;
  } else if (p >= 30 && p <= 37) {
    foregroundCode_ = static_cast<int>(p);
    text_ = AnsiForeground(foregroundCode_, bright_);
  } else if (p >= 40 && p <= 47) {
    backgroundCode_ = static_cast<int>(p);
    background_ = AnsiBackground(backgroundCode_);
  }
}

void AnsiScreen::MoveCursor(int columns, int rows) {
  column_ = ClampTo(static_cast<std::int64_t>(column_) + columns, 0, kColumns - 1);
  row_ = ClampTo(static_cast<std::int64_t>(row_) + rows, 0, kRows - 1);
}

void AnsiScreen::PlaceCursor(int column, int row) {
  column_ = std::clamp(column, 0, kColumns - 1);
  row_ = std::clamp(row, 0, kRows - 1);
}

void AnsiScreen::BlankAtCursor() {
  noAdvance_ = true;
  FeedByte(' ');
  noAdvance_ = false;
}

}  // namespace qst::core
