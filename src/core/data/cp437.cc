/*
 * Converts game text between code page 437 bytes and Unicode, and pairs single bytes with the
 * pictures a PC screen shows for them. Two constant tables hold the characters of bytes 0x80 to
 * 0xFF and the pictures of the control codes; the reverse maps are built from them on first use
 * and then kept. Text conversion goes through the high table and leaves ASCII alone, while the
 * glyph functions also use the control pictures. AppendUtf8 and NextUtf8 do the encoding and
 * decoding one character at a time.
 */
#include "core/data/cp437.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace qst::core {
namespace {

// Entry i belongs to byte 0x80 + i, so the order is fixed: byte 0xE1 reads entry 97, which is
// U+00DF.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,};

// The pictures of the control codes 0 to 31; 127 shows a house.
constexpr std::array<char32_t, 32> kControlPictures = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kDelPicture = 0x2302;

const std::unordered_map<char32_t, char>& Reverse() {
  static const auto table = [] {
    std::unordered_map<char32_t, char> m;
    for (std::size_t i = 0; i < kHigh.size(); ++i) m.emplace(kHigh[i], static_cast<char>(0x80 + i));
    return m;
  }();
  return table;
}

const std::unordered_map<char32_t, std::uint8_t>& ReversePictures() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::uint8_t> m;
    // Entry 0 is an ordinary space, which stands for byte 32, so the loop starts at 1.
    for (std::size_t i = 1; i < kControlPictures.size(); ++i) m.emplace(kControlPictures[i], static_cast<std::uint8_t>(i));
    m.emplace(kDelPicture, std::uint8_t{127});
    return m;
  }();
  return table;
}

}  // namespace

// The size of `c` picks one to four bytes: the lead byte takes the top bits and each following
// byte six more. U+2302 becomes E2 8C 82.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// `i` must be below text.size(), because the lead byte is read unchecked. The lead byte's high
// bits give the length, and each branch first tests that the sequence fits in the text. A stray
// byte 0x80 or a sequence cut off by the end falls through to U+FFFD with n = 1, so a caller's
// loop always advances. E2 8C 82 gives 0x2000 | 0x300 | 0x02 = U+2302.
char32_t NextUtf8(std::string_view text, std::size_t& i) {
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
  const std::uint8_t b = at(0);
  char32_t c = 0xFFFD;
  std::size_t n = 1;
  if (b < 0x80) {
    c = b;
  } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
    c = ((b & 0x1Fu) << 6) | (at(1) & 0x3Fu);
    n = 2;
  } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
    c = ((b & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
    n = 3;
  } else if ((b & 0xF8) == 0xF0 && i + 3 < text.size()) {
    c = ((b & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu);
    n = 4;
  }
  i += n;
  return c;
}

char32_t Cp437Glyph(std::uint8_t byte) {
  if (byte < kControlPictures.size()) return kControlPictures[byte];
  if (byte == 127) return kDelPicture;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

std::optional<std::uint8_t> Cp437ByteOfGlyph(char32_t glyph) {
  // Returning here means a space gives 32, although byte 0 is also shown as a blank.
  if (glyph < 0x80) return static_cast<std::uint8_t>(glyph);
  if (auto it = ReversePictures().find(glyph); it != ReversePictures().end()) return it->second;
  if (auto it = Reverse().find(glyph); it != Reverse().end()) return static_cast<std::uint8_t>(it->second);
  return std::nullopt;
}

// Unlike Cp437Glyph, this keeps control bytes as they are, so line breaks survive. High bytes grow
// to two or three bytes, which makes the reserve a lower bound.
std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, kHigh[b - 0x80]);
    }
  }
  return out;
}

// Each step consumes at least one byte and appends exactly one, so the reserve is enough. The
// pictures of control codes are not looked up here: U+263A becomes '?', as does the U+FFFD of a
// malformed sequence, and both clear `lossless`.
std::string Utf8ToCp437(std::string_view text, bool* lossless) {
  std::string out;
  out.reserve(text.size());
  if (lossless != nullptr) *lossless = true;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextUtf8(text, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    auto it = Reverse().find(c);
    if (it != Reverse().end()) {
      out += it->second;
    } else {
      out += '?';
      if (lossless != nullptr) *lossless = false;
    }
  }
  return out;
}

}  // namespace qst::core
