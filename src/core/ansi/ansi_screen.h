// The terminal a textblock is written for: 80 columns by 25 rows of cells,
// each a character with its foreground and background colour, and a cursor.
// Bytes are interpreted one at a time: printable bytes are drawn at the
// cursor, control bytes move it, and ESC starts a sequence of the ANSI subset
// the game's texts use (cursor moves, erasures, saved positions, tab stops,
// colours). Nothing scrolls: new lines carry the cursor below the last row,
// and what is drawn there is kept for a preview window made taller.
//
// The preview window draws this model and the command line prints it; both
// feed the same bytes through RenderText, so they always show the same screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qst::core {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct AnsiCell {
  std::uint8_t character = ' ';  // a code page 437 byte
  Rgb foreground;
  Rgb background;
  bool operator==(const AnsiCell&) const = default;
};

// The PC palette: foreground codes 30 to 37 in their normal and bright
// shades, background codes 40 to 47. Codes outside the range give black.
Rgb AnsiForeground(int code, bool bright);
Rgb AnsiBackground(int code);

class AnsiScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  // New lines carry the cursor below the screen; what is drawn there is
  // kept down to this row, for a preview window made taller than the screen.
  static constexpr int kKeptRows = 100;
  static constexpr int kTabSlots = 20;
  // The window's own colours: green text on black. Clearing paints black;
  // select graphic rendition 7 and 8 use these two.
  static constexpr Rgb kWindowText{0, 128, 0};
  static constexpr Rgb kWindowBackground{0, 0, 0};

  AnsiScreen();

  // A black screen, the cursor home, green on black, bright off, no
  // sequence under way, no tab stops and the saved position home: the state
  // every text is rendered from.
  void Reset();
  // Resets, then feeds every byte of `text`.
  void RenderText(std::string_view text);
  // Interprets one byte.
  void FeedByte(std::uint8_t byte);

  // What the preview window does with the keyboard and the mouse.
  // An arrow key: one cell, kept within the screen, no wrapping.
  void MoveCursor(int columns, int rows);
  // A click: the cursor to that cell, kept within the screen.
  void PlaceCursor(int column, int row);
  // The Delete key: a blank at the cursor in the current colours, and the
  // cursor stays where it is.
  void BlankAtCursor();

  // Rows 0 to kKeptRows - 1.
  const AnsiCell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * kColumns + column)];
  }
  int column() const { return column_; }
  // New lines carry the row past the last one of the screen.
  int row() const { return row_; }
  // The number of bells (byte 7) since the last call.
  int TakeBells();

 private:
  void NewLine();
  void Draw(std::uint8_t byte);
  void Blank(int row, int fromColumn, int toColumn);  // toColumn exclusive
  void Clear();
  void Clamp();
  void Escaped(std::uint8_t byte);
  void Interpret(std::uint8_t letter, std::string_view parameters);
  void SelectRendition(std::int64_t p);

  std::array<AnsiCell, static_cast<std::size_t>(kColumns * kKeptRows)> cells_{};
  int usedRows_ = kKeptRows;  // rows below these are blank on black
  int column_ = 0;
  int row_ = 0;
  bool bright_ = false;
  int foregroundCode_ = 32;
  int backgroundCode_ = 40;
  Rgb text_ = kWindowText;       // the colours erasures use
  Rgb background_ = kWindowBackground;
  int savedColumn_ = 0;
  int savedRow_ = 0;
  std::array<int, kTabSlots> tabStops_{};
  int tabCount_ = 0;
  bool escaping_ = false;
  // ESC and what follows it: a sequence is given up after 16 characters.
  std::array<std::uint8_t, 16> sequence_{};
  std::size_t sequenceLength_ = 0;
  bool noAdvance_ = false;
  int bells_ = 0;
};

}  // namespace qst::core
