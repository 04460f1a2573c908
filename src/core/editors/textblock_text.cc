/*
 * Converts textblock text between code page 437 bytes and the box's UTF-8, character by character.
 */
#include "core/editors/textblock_text.h"

#include <cstdint>

#include "core/data/cp437.h"

namespace qst::core {

std::string TextblockBoxText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The length test stops a final CR from reading past the end; it then shows as a picture.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      ++i;
      continue;
    }
    AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(bytes[i])));
  }
  return out;
}

std::string TextblockBoxBytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // NextUtf8 advances i itself, hence no increment here.
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextUtf8(utf8, i);
    if (c == U'\n' || c == U'\u2028' || c == U'\u2029') {
      out += "\r\n";
    } else if (const auto byte = Cp437ByteOfGlyph(c)) {
      out += static_cast<char>(*byte);
    }
  }
  return out;
}

}  // namespace qst::core
