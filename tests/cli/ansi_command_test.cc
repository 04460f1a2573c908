/*
 * Runs the ansi command inside this process on DOS-style text with escape codes, and compares the
 * screen it prints with the expected one. One test builds a banner in a file, another swaps the
 * buffer of std::cin, and the last passes arguments the command must refuse. Screen positions in
 * the escapes count from 1, while the printed rows, columns and cursor count from 0.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

using Result = test::CliResult;

Result Ansi(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"ansi"};
  args.insert(args.end(), words.begin(), words.end());
  return test::RunCliCaptured(args);
}

std::string Esc(const std::string& rest) { return "\x1b" + rest; }

// A framed, coloured heading as textblocks have them: box drawing in bright
// yellow, a cyan frame round white text, a blue erasure and an accented
// letter wrapping at the last column.
std::string Banner() {
  // CR and LF each go down a row, so the line after "\r\n" lands on row 2, not row 1. "[5;76H" is
  // row 4, column 75, and "[K" paints columns 75 to 79 blue. The last three characters fill
  // columns 77 to 79 of row 9, which leaves the cursor at 10,0.
  return Esc("[2J") + Esc("[1;33m") + "\xC9\xCD\xCD\xBB\r\n" + Esc("[0;36m") + "\xBA" + Esc("[1;37mHi") +
         Esc("[0;36m") + "\xBA\r\n" + Esc("[44m") + Esc("[5;76H") + Esc("[K") + Esc("[10;78H") + Esc("[1;31m") +
         "\x82!X";
}

TEST(CliAnsi, PrintsEveryCellThatIsNotABlankOnBlackAndTheCursor) {
  test::TempDir dir;
  const auto path = dir / "banner.ans";
  std::ofstream(path, std::ios::binary) << Banner();
  const Result r = Ansi({path.string(), "--cells"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "0 0 U+2554 255,255,0 0,0,0\n"
            "0 1 U+2550 255,255,0 0,0,0\n"
            "0 2 U+2550 255,255,0 0,0,0\n"
            "0 3 U+2557 255,255,0 0,0,0\n"
            "2 0 U+2551 0,128,128 0,0,0\n"
            "2 1 U+0048 255,255,255 0,0,0\n"
            "2 2 U+0069 255,255,255 0,0,0\n"
            "2 3 U+2551 0,128,128 0,0,0\n"
            "4 75 U+0020 0,128,128 0,0,128\n"
            "4 76 U+0020 0,128,128 0,0,128\n"
            "4 77 U+0020 0,128,128 0,0,128\n"
            "4 78 U+0020 0,128,128 0,0,128\n"
            "4 79 U+0020 0,128,128 0,0,128\n"
            "9 77 U+00E9 255,0,0 0,0,128\n"
            "9 78 U+0021 255,0,0 0,0,128\n"
            "9 79 U+0058 255,0,0 0,0,128\n"
            "cursor=10,0\n");
  EXPECT_EQ(r.err, "");

  // Without --cells: the 25 rows as text, each right-trimmed.
  const Result text = Ansi({path.string()});
  EXPECT_EQ(text.code, 0);
  // The blue blanks of row 4 are trimmed away here, so the seven newlines after the framed "Hi"
  // end row 2 and stand for the empty rows 3 to 8.
  std::string expected = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\n\n"
                         "\xE2\x95\x91Hi\xE2\x95\x91\n\n\n\n\n\n\n" +
                         std::string(77, ' ') + "\xC3\xA9!X\n";
  for (int row = 10; row < 25; ++row) expected += "\n";
  EXPECT_EQ(text.out, expected);
}

TEST(CliAnsi, ReadsStandardInput) {
  // "[7m" swaps the colours, so the erased columns 77 to 79 get a green background and are listed
  // although they hold only spaces. Erasing does not move the cursor.
  std::istringstream in("Hi\r\n\x01" + Esc("[3;78H") + Esc("[7m") + Esc("[K"));
  std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
  const Result dash = Ansi({"-", "--cells"});
  in.clear();
  // The first run has read the buffer to its end; going back to the start gives the second run the
  // same bytes.
  in.seekg(0);
  const Result none = Ansi({"--cells"});
  // Must come before `in` is destroyed, or std::cin would keep a dangling buffer. No ASSERT stands
  // before it that could return early.
  std::cin.rdbuf(saved);
  EXPECT_EQ(dash.code, 0) << dash.err;
  EXPECT_EQ(dash.out,
            "0 0 U+0048 0,128,0 0,0,0\n"
            "0 1 U+0069 0,128,0 0,0,0\n"
            "2 0 U+263A 0,128,0 0,0,0\n"
            "2 77 U+0020 0,0,0 0,128,0\n"
            "2 78 U+0020 0,0,0 0,128,0\n"
            "2 79 U+0020 0,0,0 0,128,0\n"
            "cursor=2,77\n");
  EXPECT_EQ(none.out, dash.out);
}

TEST(CliAnsi, ErrorsNameTheInputAndTheCause) {
  test::TempDir dir;
  const std::string missing = (dir / "missing.ans").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{missing}, "quillstone-cli: ansi: " + missing + ": No such file or directory\n"},
      {{dir.path().string(), "--cells"}, "quillstone-cli: ansi: " + dir.path().string() + ": Is a directory\n"},
      {{"--colour"}, "quillstone-cli: ansi: unknown option --colour\n"},
      {{"a", "b"}, "quillstone-cli: ansi: one input at most ('b')\n"},
  };
  for (const Case& c : cases) {
    const Result r = Ansi(c.args);
    EXPECT_EQ(r.code, 2) << c.err;
    EXPECT_EQ(r.out, "");
    // Only the start is compared, so more text may follow the cause.
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
}

}  // namespace
}  // namespace qst::cli
