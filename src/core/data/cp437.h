// Game text is single bytes in code page 437. It is shown and edited as
// Unicode (UTF-8 here) and written back in CP437.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qst::core {

// Each byte as its CP437 character, in UTF-8. Bytes below 0x80 (control
// characters and NUL included) stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);

// UTF-8 text back to CP437 bytes. A character CP437 does not have becomes
// '?', and `lossless` (when given) turns false.
std::string Utf8ToCp437(std::string_view text, bool* lossless = nullptr);

// The picture a PC screen shows for a byte: the control codes 1 to 31 and 127
// as their code page 437 symbols (U+263A for 1 ... U+2302 for 127), 0 as a
// blank, every other byte as Cp437ToUtf8 gives it.
char32_t Cp437Glyph(std::uint8_t byte);
// The byte whose picture is `glyph`; nullopt when the code page has none.
// The ASCII characters, control codes included, stand for themselves.
std::optional<std::uint8_t> Cp437ByteOfGlyph(char32_t glyph);

// One character in UTF-8, appended.
void AppendUtf8(std::string& out, char32_t c);
// The character of the UTF-8 text starting at `i`, and `i` moved past it; a
// malformed sequence gives U+FFFD and moves one byte.
char32_t NextUtf8(std::string_view text, std::size_t& i);

}  // namespace qst::core
