// libFuzzer entry point for the textblock codec: decoding any stored bytes
// never fails, encoding always fills the field's width exactly, and a text
// encoded and decoded again is the text as the field can hold it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/records/message_textblock_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qst::core::DecodeTextblockText;
  using qst::core::EncodeTextblockText;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte picks a width, so that short fields (and full ones) are tried.
  const std::size_t width = size == 0 ? 1 : 1 + data[0] % 64 * 40;

  // Stored bytes as a row may hold them.
  const std::string decoded = DecodeTextblockText(bytes);
  for (char c : decoded) {
    const auto code = static_cast<unsigned char>(c);
    if (code == 0 || code > 223) __builtin_trap();  // never a stored NUL or space's code
  }
  const std::string again = EncodeTextblockText(decoded, width);
  if (again.size() != width) __builtin_trap();
  if (DecodeTextblockText(again) != decoded.substr(0, width)) __builtin_trap();

  // The bytes as text an operator typed: characters the field cannot hold
  // are dropped, the text ends at its first NUL, and only `width` are kept.
  std::string expected;
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code > 223) continue;
    expected += c;
  }
  expected = expected.substr(0, width);
  expected = expected.substr(0, expected.find('\0'));
  const std::string stored = EncodeTextblockText(bytes, width);
  if (stored.size() != width) __builtin_trap();
  if (DecodeTextblockText(stored) != expected) __builtin_trap();
  return 0;
}
