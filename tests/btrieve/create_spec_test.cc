/*
 * Checks how a create-file request buffer is parsed into a FileSpec and encoded back. The first
 * test breaks one field of a valid buffer at a time and compares the status that ParseCreateSpec
 * returns. The second builds a buffer with a segmented key and a collating sequence, checks the
 * decoded fields, then sends the result through EncodeCreateSpec and parses it again. Both start
 * from the same buffer builder and patch it at fixed byte offsets.
 */
#include "btrieve/create_spec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace qst::btrieve {
namespace {

// Stores the low 16 bits of v with the low byte first. Neither index is checked, so at + 1 must
// lie inside the buffer.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A file of record length 64, page 1024, one key per descriptor given.
std::vector<std::uint8_t> Spec(std::size_t keys, std::size_t segments) {
  // The buffer is a 16-byte file description followed by 16 bytes per segment. Descriptor s starts
  // at 16 + 16 * s, with position at +0, length at +2, attributes at +4 and type at +10.
  std::vector<std::uint8_t> b(16 + 16 * segments, 0);
  Put16(b, 0, 64);
  Put16(b, 2, 1024);
  b[4] = static_cast<std::uint8_t>(keys);
  for (std::size_t s = 0; s < segments; ++s) {
    Put16(b, 16 + 16 * s, 1);
    Put16(b, 18 + 16 * s, 4);
    Put16(b, 20 + 16 * s, 0x0100);
    b[26 + 16 * s] = 1;  // integer
  }
  return b;
}

TEST(CreateSpec, RejectsWhatTheRecordManagerRejects) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    Status expected;
  };
  const std::vector<Case> cases = {
      {"valid", [](auto&) {}, status::kSuccess},
      {"shorter than the file description", [](auto& b) { b.resize(10); }, status::kDataBufferLength},
      {"ends inside the descriptors", [](auto& b) { b.resize(24); }, status::kDataBufferLength},
      {"record length 0", [](auto& b) { Put16(b, 0, 0); }, status::kInvalidRecordLength},
      {"page size 700", [](auto& b) { Put16(b, 2, 700); }, status::kPageSize},
      {"page size 0", [](auto& b) { Put16(b, 2, 0); }, status::kPageSize},
      {"key position 0", [](auto& b) { Put16(b, 16, 0); }, status::kInvalidKeyPosition},
      {"key beyond the record", [](auto& b) { Put16(b, 16, 62); }, status::kInvalidKeyPosition},
      {"key length 0", [](auto& b) { Put16(b, 18, 0); }, status::kInvalidKeyLength},
      {"autoincrement of 3 bytes", [](auto& b) { b[26] = 15; Put16(b, 18, 3); }, status::kInvalidKeyLength},
      {"float of 6 bytes", [](auto& b) { b[26] = 2; Put16(b, 18, 6); }, status::kInvalidKeyLength},
      {"too many keys", [](auto& b) { b[4] = 200; }, status::kNumberOfKeys},
      {"collating sequence missing", [](auto& b) { Put16(b, 20, 0x0120); }, status::kDataBufferLength},
      {"collating sequence without 0xAC", [](auto& b) {
         // The 265 extra bytes are the full size of a sequence (1 mark, 8 name, 256 table), so the
         // length passes and the zero mark decides the result.
         Put16(b, 20, 0x0120);
         b.resize(b.size() + 265, 0);
       }, status::kInvalidAcs},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh valid 32-byte buffer, so one change cannot affect the next case.
    auto bytes = Spec(1, 1);
    c.change(bytes);
    FileSpec spec;
    std::string why;
    EXPECT_EQ(ParseCreateSpec(bytes.data(), bytes.size(), spec, why), c.expected) << c.what << ": " << why;
  }
}

TEST(CreateSpec, ReadsSegmentsTypesAndSequencesAndWritesThemBack) {
  auto b = Spec(2, 3);
  // The segmented flag joins descriptor 1 to key 0, so three descriptors make two keys.
  Put16(b, 20, 0x0100 | attr::kSegmented | attr::kDuplicates);  // key 0, segment 0
  Put16(b, 32, 5);                                                 // key 0, segment 1 at position 5
  Put16(b, 34, 8);
  Put16(b, 36, 0x0100 | attr::kAcs);
  b[42] = static_cast<std::uint8_t>(KeyType::ZString);
  b[47] = 0;                                                       // collating sequence 0
  Put16(b, 52, attr::kOldBinary);                                  // key 1: no extended type
  b.resize(b.size() + 265, 0);
  b[64] = 0xAC;
  std::memcpy(&b[65], "UPPER   ", 8);
  for (int i = 0; i < 256; ++i) b[73 + i] = static_cast<std::uint8_t>(255 - i);

  FileSpec spec;
  std::string why;
  ASSERT_EQ(ParseCreateSpec(b.data(), b.size(), spec, why), status::kSuccess) << why;
  ASSERT_EQ(spec.keys.size(), 2u);
  ASSERT_EQ(spec.keys[0].segments.size(), 2u);
  // Positions in the buffer count from 1, so position 5 becomes offset 4.
  EXPECT_EQ(spec.keys[0].segments[1].offset, 4);
  EXPECT_EQ(spec.keys[0].segments[1].dataType, static_cast<std::uint8_t>(KeyType::ZString));
  ASSERT_TRUE(spec.keys[0].segments[1].usesAcs());
  EXPECT_EQ(spec.keys[0].segments[1].acs->name, "UPPER");
  EXPECT_EQ(spec.keys[0].segments[1].acs->table[1], 254);
  EXPECT_TRUE(spec.keys[0].allowsDuplicates());
  EXPECT_EQ(spec.keys[1].primaryType(), static_cast<std::uint8_t>(KeyType::OldBinary));

  const auto again = EncodeCreateSpec(spec, 0);
  FileSpec reread;
  ASSERT_EQ(ParseCreateSpec(again.data(), again.size(), reread, why), status::kSuccess) << why;
  // Compares the parsed structures, so the encoder need not reproduce the original bytes.
  EXPECT_EQ(reread, spec);
}

}  // namespace
}  // namespace qst::btrieve
