// Rendering a textblock on the terminal: 2,000 bytes in which the colour
// changes every few characters, as the preview renders it on every change of
// the editor's text. The goal is well under a millisecond.
#include <benchmark/benchmark.h>

#include <string>

#include "core/ansi/ansi_screen.h"
#include "core/records/message_textblock_bank.h"

namespace {

// Colour codes, short words and line breaks, cut at exactly 2,000 bytes.
std::string ColourfulText() {
  static const char* const kCodes[] = {"\x1b[1;31m", "\x1b[0;32m", "\x1b[1;33m", "\x1b[0;34m",
                                       "\x1b[1;35m", "\x1b[0;36m", "\x1b[44m",    "\x1b[0m"};
  std::string text;
  for (int i = 0; text.size() < 2000; ++i) {
    text += kCodes[i % 8];
    text += i % 9 == 8 ? "Ye olde\r\n" : "\xB0\xB1\xDB ";
  }
  text.resize(2000);
  return text;
}

void BM_RenderColourfulTextblock(benchmark::State& state) {
  const std::string text = ColourfulText();
  qst::core::AnsiScreen screen;
  for (auto _ : state) {
    screen.RenderText(text);
    benchmark::DoNotOptimize(screen.cell(0, 0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2000);
}
BENCHMARK(BM_RenderColourfulTextblock)->Unit(benchmark::kMicrosecond);

// What the preview does with a stored row: decode the field, then render.
void BM_DecodeAndRenderStoredTextblock(benchmark::State& state) {
  const std::string stored = qst::core::EncodeTextblockText(ColourfulText());
  qst::core::AnsiScreen screen;
  for (auto _ : state) {
    screen.RenderText(qst::core::DecodeTextblockText(stored));
    benchmark::DoNotOptimize(screen.cell(0, 0));
  }
}
BENCHMARK(BM_DecodeAndRenderStoredTextblock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
