// Game text is single bytes in code page 437. It is shown and edited as
// Unicode (UTF-8 here) and written back in CP437.
#pragma once

#include <string>
#include <string_view>

namespace qst::core {

// Each byte as its CP437 character, in UTF-8. Bytes below 0x80 (control
// characters and NUL included) stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);

// UTF-8 text back to CP437 bytes. A character CP437 does not have becomes
// '?', and `lossless` (when given) turns false.
std::string Utf8ToCp437(std::string_view text, bool* lossless = nullptr);

}  // namespace qst::core
