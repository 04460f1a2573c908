/*
 * Feeds byte strings to the ANSI screen and compares the resulting cells, colours and cursor with
 * what is expected. Rendering a text starts from a reset state, while feeding single bytes, moving
 * the cursor and blanking a cell go on from the current one. Most rules sit in one table of cases,
 * each drawn on a new screen and compared cell by cell. The remaining tests cover the reset, the
 * rows kept below the visible screen, and the operations of the preview window.
 */
#include "core/ansi/ansi_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qst::core {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 128, 0};  // the start colour, code 32
// Bright raises a colour's 128 parts to 255; parts that are 0 stay 0.
constexpr Rgb kBrightGreen{0, 255, 0};
constexpr Rgb kRed{128, 0, 0};
constexpr Rgb kBrightRed{255, 0, 0};
constexpr Rgb kBrown{128, 128, 0};
constexpr Rgb kBlue{0, 0, 128};

// Consecutive cells of one row with the same colours.
struct Run {
  // Rows and columns count from 0 here, while the sequences count from 1: "[10;20H" puts the next
  // character at row 9, column 19.
  int row;
  int column;
  std::string chars;
  Rgb fg;
  Rgb bg;
};

// One byte string, every cell of the screen it leaves that is not a blank on
// black, and where the cursor ends.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<Run> cells;
  // May lie below the visible screen, since new lines are not stopped at the last row: 30 of them
  // leave the cursor in row 30.
  int row;
  int column;
};

// Keeping the escape byte in its own literal matters: a hex escape takes in all hex digits that
// follow, so "\x1b" written directly before "E", "c" or "8" would be read as a different, longer
// code.
std::string Esc(const std::string& rest) { return "\x1b" + rest; }
std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Characters and colour parts are printed as numbers, because a byte-sized value would be streamed
// as a raw character, and control codes can be cells too.
std::string Describe(const AnsiCell& c) {
  std::ostringstream s;
  s << "'" << static_cast<int>(c.character) << "' fg " << int{c.foreground.red} << "," << int{c.foreground.green}
    << "," << int{c.foreground.blue} << " bg " << int{c.background.red} << "," << int{c.background.green} << ","
    << int{c.background.blue};
  return s.str();
}

// Compares every cell: those of the runs exactly, all others must be blanks
// on black.
void ExpectScreen(const AnsiScreen& screen, const Case& c) {
  // One entry for each visible cell, row after row; an entry left empty means the cell must be
  // blank on black.
  std::vector<std::optional<AnsiCell>> expected(AnsiScreen::kRows * AnsiScreen::kColumns);
  for (const Run& run : c.cells) {
    for (std::size_t i = 0; i < run.chars.size(); ++i) {
      expected[static_cast<std::size_t>(run.row * AnsiScreen::kColumns + run.column) + i] =
          AnsiCell{static_cast<std::uint8_t>(run.chars[i]), run.fg, run.bg};
    }
  }
  for (int r = 0; r < AnsiScreen::kRows; ++r) {
    for (int col = 0; col < AnsiScreen::kColumns; ++col) {
      const AnsiCell& got = screen.cell(r, col);
      const auto& want = expected[static_cast<std::size_t>(r * AnsiScreen::kColumns + col)];
      if (want) {
        EXPECT_EQ(got, *want) << c.what << ": cell " << r << "," << col << " is " << Describe(got) << ", expected "
                              << Describe(*want);
      } else {
        // The foreground is not compared, as it cannot be seen on a blank and depends on the
        // colours in force when the cell was erased.
        EXPECT_TRUE(got.character == ' ' && got.background == kBlack)
            << c.what << ": cell " << r << "," << col << " should be blank on black, is " << Describe(got);
      }
    }
  }
  // Checked apart from the cells, since many cases draw nothing and differ only in where the
  // cursor ends.
  EXPECT_EQ(screen.row(), c.row) << c.what;
  EXPECT_EQ(screen.column(), c.column) << c.what;
}

// A character's colour is worked out when it is drawn, so "1;31" and "31;1" both give bright red.
// A parameter above 255 must be ignored, not cut to a byte: 286 would become 30, which is black,
// but the X stays bright green. Carriage return and line feed each start a new row, so the pair
// moves down two. An ESC directly after an ESC is used up as that sequence's character, and the
// "[31m" behind it is drawn as text.
TEST(AnsiScreen, InterpretsEachSequenceAndCharacterRule) {
  const std::string blanks80(80, ' ');
  // The length limit counts from the bracket: "[", 14 digits and "X" make 16 characters, so X
  // still ends the sequence and is not drawn. One digit more and the sequence is given up before
  // X, which then appears as text. Erasing with J uses the current background, except when it
  // clears the whole screen, from home or with parameter 2, which paints black. The string with
  // the null byte is built with its length of 5, as it would otherwise end after the A.
  const std::vector<Case> cases = {
      // Colours: the bright flag counts when the character is drawn.
      {"bright then red", Esc("[1;31mX"), {{0, 0, "X", kBrightRed, kBlack}}, 0, 1},
      {"red then bright", Esc("[31;1mX"), {{0, 0, "X", kBrightRed, kBlack}}, 0, 1},
      {"reset keeps the colour code", Esc("[31mA") + Esc("[0mB"), {{0, 0, "AB", kRed, kBlack}}, 0, 2},
      {"no parameter is 0", Esc("[1;33m") + Esc("[mX"), {{0, 0, "X", kBrown, kBlack}}, 0, 1},
      {"trailing semicolon is a 0", Esc("[1;mX"), {{0, 0, "X", kGreen, kBlack}}, 0, 1},
      {"bright leaves the background", Esc("[1;44mX"), {{0, 0, "X", kBrightGreen, kBlue}}, 0, 1},
      {"reverse colours only erasures", Esc("[7mX"), {{0, 0, "X", kGreen, kBlack}}, 0, 1},
      {"reverse erasure", Esc("[7m") + Esc("[K"), {{0, 0, blanks80, kBlack, kGreen}}, 0, 0},
      {"concealed erasure", "AB" + Esc("[H") + Esc("[8m") + Esc("[K"), {}, 0, 0},
      {"parameter above 255 does nothing", Esc("[1;286mX"), {{0, 0, "X", kBrightGreen, kBlack}}, 0, 1},
      // Cursor moves, clamped to the screen.
      {"goto row and column", Esc("[10;20HX"), {{9, 19, "X", kGreen, kBlack}}, 9, 20},
      {"f goes to a cell too", Esc("[2;5f"), {}, 1, 4},
      {"goto clamps", Esc("[30;100H"), {}, 24, 79},
      {"goto 0 is 1", Esc("[5;5H") + Esc("[0;0H"), {}, 0, 0},
      {"down clamps at the last row", "\n\n\n" + Esc("[99B"), {}, 24, 0},
      {"up by 0 is up by 1", "\n\n" + Esc("[0A"), {}, 1, 0},
      {"right and left", Esc("[200C") + Esc("[3D"), {}, 0, 76},
      {"left stops at column 0", Esc("[5D"), {}, 0, 0},
      {"ESC ( B is one row down", Esc("(B"), {}, 1, 0},
      // New lines, wrapping, and rows below the screen.
      {"CR LF advances two rows", "A\r\nB", {{0, 0, "A", kGreen, kBlack}, {2, 0, "B", kGreen, kBlack}}, 2, 1},
      {"wrap after column 79", std::string(80, 'x') + "y",
       {{0, 0, std::string(80, 'x'), kGreen, kBlack}, {1, 0, "y", kGreen, kBlack}}, 1, 1},
      {"new lines pass the last row", Times(30, "\n") + "X", {}, 30, 1},
      {"a move from below clamps", Times(30, "\n") + Esc("[A"), {}, 24, 0},
      {"null, backspace and bell draw nothing", std::string("A\0\b\aB", 5), {{0, 0, "AB", kGreen, kBlack}}, 0, 2},
      {"other control codes are drawn", "\x01\x1f", {{0, 0, "\x01\x1f", kGreen, kBlack}}, 0, 2},
      // Single characters after ESC.
      {"ESC D is down and left", "ab" + Esc("D"), {{0, 0, "ab", kGreen, kBlack}}, 1, 1},
      {"ESC E is a new line", "ab" + Esc("E"), {{0, 0, "ab", kGreen, kBlack}}, 1, 0},
      {"ESC M is up", "\n\n" + Esc("M"), {}, 1, 0},
      {"ESC backspace is left", "abc" + Esc("\b"), {{0, 0, "abc", kGreen, kBlack}}, 0, 2},
      {"ESC c does nothing", "a" + Esc("c") + "b", {{0, 0, "ab", kGreen, kBlack}}, 0, 2},
      {"an unknown character is dropped", Esc("qX"), {{0, 0, "X", kGreen, kBlack}}, 0, 1},
      {"a second ESC ends the first", Esc("\x1b[31mX"), {{0, 0, "[31mX", kGreen, kBlack}}, 0, 5},
      {"save and restore", Esc("[5;10H") + Esc("7") + Esc("[H") + Esc("8X"), {{4, 9, "X", kGreen, kBlack}}, 4, 10},
      {"s and u", Esc("[3;3H") + Esc("[s") + Esc("[H") + Esc("[u"), {}, 2, 2},
      {"a restored row below the screen clamps", Times(30, "\n") + Esc("7") + Esc("[H") + Esc("8"), {}, 24, 0},
      // Tab stops: rows, not columns.
      {"ESC H sets a stop and homes", Times(5, "\n") + Esc("H") + "\tX", {{5, 0, "X", kGreen, kBlack}}, 5, 1},
      {"a tab without a stop below stays", "ab\tc", {{0, 0, "abc", kGreen, kBlack}}, 0, 3},
      {"g clears the stops", Esc("[5H") + Esc("H") + Esc("[g") + "\t", {}, 0, 0},
      {"twenty stops are kept", [] {
         std::string s;
         // Stops are set in rows 2 to 21, counted from 1, which makes 20 of them; each ESC H also
         // sends the cursor home. From row 20 the tab must reach the last stop, row 21, which is
         // index 20.
         for (int r = 2; r <= 21; ++r) s += Esc("[" + std::to_string(r) + "H") + Esc("H");
         return s + Esc("[20H") + "\t";
       }(), {}, 20, 0},
      {"the twenty-first stop is not", [] {
         std::string s;
         // One stop more than above, in row 22. The cursor starts in row 21, and as the stop in
         // row 22 was not kept, the tab finds none below and stays at index 20.
         for (int r = 2; r <= 22; ++r) s += Esc("[" + std::to_string(r) + "H") + Esc("H");
         return s + Esc("[21H") + "\t";
       }(), {}, 20, 0},
      // Erasures: blanks in the current background; clearing paints black.
      {"J below the cursor", Esc("[44m") + Esc("[24;79H") + Esc("[J"),
       {{23, 78, "  ", kGreen, kBlue}, {24, 0, blanks80, kGreen, kBlue}}, 23, 78},
      {"J at home clears to black", "ABC" + Esc("[44m") + Esc("[H") + Esc("[J"), {}, 0, 0},
      {"J 1 down to the cursor row", Esc("[44m") + Esc("[2;5H") + Esc("[1J"),
       {{0, 0, blanks80, kGreen, kBlue}, {1, 0, blanks80, kGreen, kBlue}}, 1, 4},
      {"J 2 clears; the code still colours", "ABC" + Esc("[44m") + Esc("[2JX"), {{0, 0, "X", kGreen, kBlue}}, 0, 1},
      {"K to the end of the row", "ABCD" + Esc("[41m") + Esc("[1;3H") + Esc("[K"),
       {{0, 0, "AB", kGreen, kBlack}, {0, 2, std::string(78, ' '), kGreen, kRed}}, 0, 2},
      {"K 2 the whole row", "ABCD" + Esc("[41m") + Esc("[1;3H") + Esc("[2K"), {{0, 0, blanks80, kGreen, kRed}}, 0,
       2},
      // Ending and giving up sequences.
      {"a code page 437 letter ends a sequence", Esc("[31\x82m"), {{0, 0, "m", kGreen, kBlack}}, 0, 1},
      {"a 16-character sequence is still read", Esc("[" + std::string(14, '1') + "X"), {}, 0, 0},
      {"a longer one is dropped", Esc("[" + std::string(15, '1') + "X"), {{0, 0, "X", kGreen, kBlack}}, 0, 1},
      {"r is accepted", Esc("[1;24r") + "X", {{0, 0, "X", kGreen, kBlack}}, 0, 1},
  };
  for (const Case& c : cases) {
    // A new screen for each case, so that no tab stop or kept row from an earlier one can take
    // part.
    AnsiScreen screen;
    screen.RenderText(c.bytes);
    ExpectScreen(screen, c);
  }
}

TEST(AnsiScreen, RenderingStartsFromTheSameStateWhateverCameBefore) {
  // Had its state survived, the next text would come out differently: the open sequence would take
  // in its first bytes, the tab would jump to the stop in row 4, and the X would be bright red.
  const std::string text = Esc("7") + Esc("[1;31m") + Esc("[5H") + Esc("H") + "A" + Esc("[31");
  AnsiScreen once;
  // With no stop the tab stays, so X is drawn at the top left; ESC 8 returns to the home position,
  // and the new line puts Y at the start of row 1.
  once.RenderText("\tX" + Esc("8") + "\nY");
  AnsiScreen after;
  after.RenderText(text);  // leaves a sequence open, a stop, a saved position, red and bright
  after.RenderText("\tX" + Esc("8") + "\nY");
  for (int r = 0; r < AnsiScreen::kRows; ++r) {
    // ASSERT ends the test at the first difference, where EXPECT could report one for each cell.
    for (int c = 0; c < AnsiScreen::kColumns; ++c) ASSERT_EQ(after.cell(r, c), once.cell(r, c)) << r << "," << c;
  }
  EXPECT_EQ(after.row(), once.row());
  EXPECT_EQ(after.column(), once.column());
  EXPECT_EQ(once.cell(0, 0), (AnsiCell{'X', kGreen, kBlack}));
  EXPECT_EQ(once.cell(1, 0), (AnsiCell{'Y', kGreen, kBlack}));
}

TEST(AnsiScreen, KeepsWhatIsDrawnBelowTheScreenForATallerWindow) {
  AnsiScreen screen;
  // Each "\r" moves down a row, so X lands in row 30, below the visible screen but inside the kept
  // rows. Y falls past them: the cursor still counts its row, and the X must not be overwritten.
  screen.RenderText(Times(30, "\r") + "X" + Times(AnsiScreen::kKeptRows, "\n") + "Y");
  EXPECT_EQ(screen.cell(30, 0), (AnsiCell{'X', kGreen, kBlack}));
  EXPECT_EQ(screen.row(), 30 + AnsiScreen::kKeptRows);  // Y went below the kept rows
  EXPECT_EQ(screen.column(), 1);
  // Erasing below the cursor reaches the kept rows; clearing blacks them out.
  screen.RenderText(Times(30, "\n") + "X" + Esc("[41m") + Esc("[H") + "A" + Esc("[J"));
  EXPECT_EQ(screen.cell(30, 0), (AnsiCell{' ', kGreen, kRed}));
  EXPECT_EQ(screen.cell(AnsiScreen::kKeptRows - 1, 79), (AnsiCell{' ', kGreen, kRed}));
  // Even an empty text resets the screen, including the rows below the visible part.
  screen.RenderText("");
  EXPECT_EQ(screen.cell(30, 0), (AnsiCell{' ', kGreen, kBlack}));
  EXPECT_EQ(screen.cell(AnsiScreen::kKeptRows - 1, 79), (AnsiCell{' ', kGreen, kBlack}));
}

TEST(AnsiScreen, KeysMouseAndBellOfThePreviewWindow) {
  AnsiScreen screen;
  screen.RenderText("ab\a\a" + Esc("[44m"));
  // Taking the bells returns the count since the last call and sets it back to 0.
  EXPECT_EQ(screen.TakeBells(), 2);
  EXPECT_EQ(screen.TakeBells(), 0);
  // The column step comes first and the row step second; the cursor goes from column 2 back to
  // column 1, onto the b.
  screen.MoveCursor(-1, 0);
  screen.BlankAtCursor();  // Delete: a blank in the current colours, no advance
  EXPECT_EQ(screen.cell(0, 1), (AnsiCell{' ', kGreen, kBlue}));
  EXPECT_EQ(screen.column(), 1);
  // The first step reaches column 0 and the second is held there; the row is already 0 and stays.
  screen.MoveCursor(-1, -1);
  screen.MoveCursor(-1, -1);
  EXPECT_EQ(screen.column(), 0);
  EXPECT_EQ(screen.row(), 0);
  // The column comes first here too, the reverse of `cell`, which takes the row first. 200 and 30
  // are clamped to 79 and 24.
  screen.PlaceCursor(200, 30);
  EXPECT_EQ(screen.column(), 79);
  EXPECT_EQ(screen.row(), 24);
  screen.MoveCursor(1, 1);  // no wrapping at the edge
  EXPECT_EQ(screen.column(), 79);
  EXPECT_EQ(screen.row(), 24);
  screen.FeedByte('Z');  // typing goes on from the current state
  EXPECT_EQ(screen.cell(24, 79), (AnsiCell{'Z', kGreen, kBlue}));
  // Drawing in the last column wraps to the next row even at the bottom; the screen does not
  // scroll, so the cursor stands in row 25, just below it.
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.column(), 0);
}

}  // namespace
}  // namespace qst::core
