// quillstone-cli ansi [FILE|-] [--cells]: a textblock's bytes on the 80 x 25
// terminal, through the same AnsiScreen the preview window draws, so that an
// operator can check a text from a shell.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/ansi/ansi_screen.h"
#include "core/data/cp437.h"

namespace qst::cli {
namespace {

constexpr const char* kAnsiUsage =
    "  ansi [FILE|-] [--cells]        a textblock's bytes (from FILE, or standard input) on the\n"
    "                                 80 x 25 terminal: the 25 rows as UTF-8 text, right-trimmed;\n"
    "                                 --cells: each cell that is not a blank on black as\n"
    "                                 <row> <column> U+XXXX <r,g,b> <r,g,b> (foreground,\n"
    "                                 background; from 0), then cursor=<row>,<column>\n";

// Appends to `bytes` in blocks of up to 64 KB and keeps what is already there. A read of 0 bytes
// means either the end or an error, so the stream's error flag decides the result; an empty file
// succeeds with nothing appended.
bool ReadStream(std::FILE* in, std::string& bytes) {
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  return std::ferror(in) == 0;
}

// All bytes of `path` ("-": standard input); on failure the cause.
bool ReadInput(const std::string& path, std::string& bytes, std::string& cause) {
  if (path == "-") {
    std::ostringstream in;
    in << std::cin.rdbuf();
    // Only a broken stream counts as a failure. Empty input makes the copy above set the fail bit
    // on `in`, not on std::cin, so it passes here as an empty text.
    if (std::cin.bad()) {
      cause = std::strerror(errno);
      return false;
    }
    bytes = std::move(in).str();
    return true;
  }
  // The deleter closes the file on each way out and is not run for a null pointer, so a failed
  // fopen needs no handling of its own.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file || !ReadStream(file.get(), bytes)) {
    // One branch serves a failed open and a failed read. errno is taken while the file is still
    // open, because the fclose at the end of the scope could change it.
    cause = std::strerror(errno);
    return false;
  }
  return true;
}

std::string Colour(const core::Rgb& c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// Pads to at least four hex digits: 'A' gives U+0041, and a larger code point simply takes more
// digits. The buffer has room for eight digits.
std::string CodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

void PrintRows(const core::AnsiScreen& screen, std::ostream& out) {
  for (int r = 0; r < core::AnsiScreen::kRows; ++r) {
    // `end` is one past the last character that is not a space: a row holding "Hi" stops at 2, a
    // blank row at 0. A blank row still prints its newline, so the output keeps one line for each
    // screen row. Colours play no part, so trailing spaces on a coloured background are cut too.
    int end = core::AnsiScreen::kColumns;
    while (end > 0 && screen.cell(r, end - 1).character == ' ') --end;
    std::string line;
    for (int c = 0; c < end; ++c) core::AppendUtf8(line, core::Cp437Glyph(screen.cell(r, c).character));
    out << line << "\n";
  }
}

void PrintCells(const core::AnsiScreen& screen, std::ostream& out) {
  for (int r = 0; r < core::AnsiScreen::kRows; ++r) {
    for (int c = 0; c < core::AnsiScreen::kColumns; ++c) {
      const core::AnsiCell& cell = screen.cell(r, c);
      // A space on the window background shows nothing, whatever its foreground, so it is left
      // out. A space on another background is visible and gets its line.
      if (cell.character == ' ' && cell.background == core::AnsiScreen::kWindowBackground) continue;
      out << r << " " << c << " " << CodePoint(core::Cp437Glyph(cell.character)) << " " << Colour(cell.foreground)
          << " " << Colour(cell.background) << "\n";
    }
  }
  out << "cursor=" << screen.row() << "," << screen.column() << "\n";
}

int RunAnsi(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {"--cells"}, error, false);
  if (!parsed) return RefuseWithUsage(err, "ansi", error, kAnsiUsage);
  if (parsed->positional.size() > 1) {
    return RefuseWithUsage(err, "ansi", "one input at most ('" + parsed->positional[1] + "')", kAnsiUsage);
  }
  const std::string path = parsed->positional.empty() ? "-" : parsed->positional[0];
  std::string bytes;
  std::string cause;
  // The whole input is read before anything is drawn, so a failed read leaves `out` empty and puts
  // only the cause on `err`.
  if (!ReadInput(path, bytes, cause)) {
    err << "quillstone-cli: ansi: " << (path == "-" ? "standard input" : path) << ": " << cause << "\n";
    return kExitError;
  }
  core::AnsiScreen screen;
  screen.RenderText(bytes);
  if (parsed->has("--cells")) {
    PrintCells(screen, out);
  } else {
    PrintRows(screen, out);
  }
  return kExitDone;
}

}  // namespace

CommandEntry AnsiCommand() { return {"ansi", kAnsiUsage, &RunAnsi}; }

}  // namespace qst::cli
