// How the textblock editor's text box shows a textblock's text. The text is
// code page 437 bytes (decoded from the stored field); the box holds Unicode.
// A CR LF pair is a line break in the box, as Enter types it; every other
// byte shows as its PC screen picture, so the escape character reads as "←",
// a lone line feed as "◙" and a lone carriage return as "♪" and can be seen,
// moved and deleted like any character.
#pragma once

#include <string>
#include <string_view>

namespace qst::core {

// The bytes of a text as the box shows them, in UTF-8.
std::string TextblockBoxText(std::string_view bytes);
// The box's UTF-8 text back to bytes: a line break (also U+2028 and U+2029)
// is CR LF, a picture is its byte, and a character the code page has no
// byte for is dropped.
std::string TextblockBoxBytes(std::string_view utf8);

}  // namespace qst::core
