// libFuzzer entry point for the terminal renderer: any byte string must
// render without crashing, hanging or reading outside its input; the cursor
// stays on its columns, every cell keeps a colour of the palette, and
// rendering the same bytes again gives the same screen whatever came before.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ansi/ansi_screen.h"

namespace {

using qst::core::AnsiScreen;
using qst::core::Rgb;

bool InPalette(const Rgb& c) {
  if (c == AnsiScreen::kWindowText || c == AnsiScreen::kWindowBackground) return true;
  for (int code = 30; code <= 37; ++code) {
    if (c == qst::core::AnsiForeground(code, false) || c == qst::core::AnsiForeground(code, true)) return true;
  }
  for (int code = 40; code <= 47; ++code) {
    if (c == qst::core::AnsiBackground(code)) return true;
  }
  return false;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static AnsiScreen used;  // keeps whatever the previous input left
  AnsiScreen fresh;
  fresh.RenderText(bytes);
  used.RenderText(bytes);
  Check(fresh.column() >= 0 && fresh.column() < AnsiScreen::kColumns && fresh.row() >= 0);
  Check(fresh.row() == used.row() && fresh.column() == used.column());
  for (int r = 0; r < AnsiScreen::kKeptRows; ++r) {
    for (int c = 0; c < AnsiScreen::kColumns; ++c) {
      const auto& cell = fresh.cell(r, c);
      Check(cell == used.cell(r, c));
      // Every colour comes from the palette (checked where the screen is).
      if (r < AnsiScreen::kRows) Check(InPalette(cell.foreground) && InPalette(cell.background));
    }
  }
  // The preview window's keys and clicks on what the bytes left.
  for (std::size_t i = 0; i < size && i < 64; ++i) {
    const int v = data[i];
    switch (v % 4) {
      case 0: used.MoveCursor(v / 4 % 3 - 1, v / 12 % 3 - 1); break;
      case 1: used.PlaceCursor(v - 100, v / 2 - 40); break;
      case 2: used.BlankAtCursor(); break;
      default: used.FeedByte(static_cast<std::uint8_t>(v)); break;
    }
    Check(used.column() >= 0 && used.column() < AnsiScreen::kColumns && used.row() >= 0);
  }
  return 0;
}
