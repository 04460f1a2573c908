/*
 * Checks SHA-256 digests against known answers along two routes: the one-shot Sha256Hex, and a
 * Sha256 object fed through update and closed by finish. One table of messages drives both routes,
 * so a disagreement shows whether the fault lies in the hashing or in the buffering between calls.
 * The later tests stress the object alone, with uneven chunks and with reuse after finish.
 */
#include "btrieve/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qst::btrieve {
namespace {

// The high half of the byte goes first and zeros are kept, so 0x0A becomes "0a" and the result has
// 64 characters.
std::string HexOf(const std::array<std::uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

// The pointer borrows from text, so the string must outlive its use.
const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

struct Vector {
  std::string message;
  std::string digest;
};

// The FIPS 180-4 example messages, plus messages whose padding falls on each
// side of the 56-byte boundary inside a block.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

TEST(Sha256, KnownMessages) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE("length " + std::to_string(v.message.size()));
    EXPECT_EQ(Sha256Hex(Bytes(v.message), v.message.size()), v.digest);

    // The same message fed one byte at a time must give the same digest.
    Sha256 hasher;
    // For the empty message this loop makes no call at all, so finish must also work on an
    // untouched hasher.
    for (std::size_t i = 0; i < v.message.size(); ++i) hasher.update(Bytes(v.message) + i, 1);
    EXPECT_EQ(HexOf(hasher.finish()), v.digest);
  }
}

TEST(Sha256, OneMillionLettersInUnevenChunks) {
  const std::string million(1'000'000, 'a');
  Sha256 hasher;
  std::size_t done = 0;
  // Chunk sizes that straddle block boundaries in every way: 1, 63, 64, 65, 127, ...
  const std::size_t chunks[] = {1, 63, 64, 65, 127, 3, 1000, 0, 4097};
  // One round of the sizes adds up to 5420 bytes. The zero entry moves nothing forward, but its
  // neighbours do, so the loop still ends.
  for (std::size_t i = 0; done < million.size(); ++i) {
    // The cap matters at the end: after 184 full rounds 2720 bytes remain, and the last 4097 chunk
    // shrinks to 1397.
    const std::size_t take = std::min(chunks[i % std::size(chunks)], million.size() - done);
    hasher.update(Bytes(million) + done, take);
    done += take;
  }
  EXPECT_EQ(HexOf(hasher.finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, FinishResetsForTheNextMessage) {
  Sha256 hasher;
  const std::string first = "first message";
  hasher.update(Bytes(first), first.size());
  (void)hasher.finish();
  // Any of the 13 earlier bytes left in the state, or in its length count, would change this
  // digest.
  const std::string abc = "abc";
  hasher.update(Bytes(abc), abc.size());
  EXPECT_EQ(HexOf(hasher.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace qst::btrieve
