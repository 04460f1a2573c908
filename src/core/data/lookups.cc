/*
 * Builds a key from a number, does an equality read, and on success converts the row into the
 * shared record, from which the text is copied. The single-name lookups go through NameOf to
 * ReadByNumber, while GetMessageName calls ReadByNumber itself to choose among three lines.
 * GetTextblock repeats the read along a chain of links, and GetRoomName uses a key of two numbers.
 * The returned strings are copies, so a later lookup that refills the shared record does not
 * change them.
 */
#include "core/data/lookups.h"

#include <set>

#include "core/data/game_files.h"
#include "core/records/key_bytes.h"
#include "core/data/name_lists.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

// One keyed read by a number key: status 0 converts the row into the shared
// record; 4 gives the not-found text; others are shown with the prefix.
struct Read {
  bool found = false;
  std::string text;  // the not-found text or empty text when !found
};

// The number is laid out in four bytes, low byte first, and keyBytes says how many of them are
// passed. It must not exceed 4, the size of the local buffer.
Read ReadByNumber(GameFile& file, Prompter& prompter, std::int32_t number, std::size_t keyBytes,
                  std::uint8_t keyLength, const char* notFound, const char* prefix) {
  std::uint8_t bytes[4];
  PutLittleEndian32(bytes, number);
  const bt::Status s = file.CallWithKey(bt::op::kGetEqual, bytes, keyBytes, keyLength);
  // The record is converted on success only, so after a failed read the shared record still holds
  // its earlier row and must not be taken for the one asked for.
  if (s == bt::status::kSuccess) {
    file.ToRecord();
    return {true, {}};
  }
  if (s == bt::status::kKeyNotFound) return {false, notFound};
  prompter.message(prefix + StatusText(s));
  return {false, {}};
}

template <std::size_t N>
std::string All(const FixedText<N>& field) {
  // The explicit length keeps padding and NULs, where building from the pointer alone would stop
  // at the first NUL.
  return std::string(field.data(), N);
}

}  // namespace

namespace {

// A lookup of one fixed-width name by a number key.
template <std::size_t N>
std::string NameOf(GameFileSet& files, Prompter& prompter, GameFileId id, std::int32_t number,
                   std::size_t keyBytes, std::uint8_t keyLength, const FixedText<N>& field,
                   const char* notFound, const char* prefix) {
  // Zero is answered before the file is touched, so the shared record does not change.
  if (number == 0) return "none";
  const Read r = ReadByNumber(files.file(id), prompter, number, keyBytes, keyLength, notFound, prefix);
  // The field is a reference into the shared record, so it shows the new row once ReadByNumber has
  // converted it. It must belong to the record of the same file as id, otherwise an unrelated
  // row's text is returned.
  return r.found ? All(field) : r.text;
}

}  // namespace

std::string GetMonsterName(GameFileSet& files, Prompter& prompter, std::int32_t number) {
  return NameOf(files, prompter, GameFileId::Monster, number, 4, 255, files.Monster.Name,
                "Monster NOT IN DATABASE!", "Function GetMonsterName, BGETEQUAL, Error: ");
}

std::string GetItemName(GameFileSet& files, Prompter& prompter, std::int32_t number) {
  return NameOf(files, prompter, GameFileId::Item, number, 4, 4, files.Item.Name, "ITEM NOT IN DATABASE!",
                "Function GetItemName, BGETEQUAL, Error: ");
}

std::string GetShopName(GameFileSet& files, Prompter& prompter, std::int32_t number) {
  return NameOf(files, prompter, GameFileId::Shop, number, 4, 4, files.Shop.Name, "SHOP NOT IN DATABASE!",
                "Function GetShopName, BGETEQUAL, Error: ");
}

std::string GetSpellName(GameFileSet& files, Prompter& prompter, std::int16_t number) {
  // The number is widened to 32 bits and only the first two key bytes are used, which are its
  // 16-bit form: 300 becomes 2C 01 00 00 and the key is 2C 01.
  return NameOf(files, prompter, GameFileId::Spell, number, 2, 2, files.Spell.Name, "SPELL NOT IN DATABASE!",
                "Function GetSpellName, BGETEQUAL, Error: ");
}

std::string GetShortSpellName(GameFileSet& files, Prompter& prompter, std::int32_t number) {
  return NameOf(files, prompter, GameFileId::Spell, number, 4, 4, files.Spell.ShortName,
                "SPELL NOT IN DATABASE!", "Function GetShortSpellName, BGETEQUAL, Error: ");
}

std::string GetMessageName(GameFileSet& files, Prompter& prompter, std::int32_t number, std::int16_t line) {
  if (number == 0) return "none";
  const Read r = ReadByNumber(files.file(GameFileId::Message), prompter, number, 4, 255, "MSG NOT IN DATABASE!",
                              "Function GetMessageName, BGETEQUAL, Error: ");
  if (!r.found) return r.text;
  // The line is looked at after the read, so a line outside 1 to 3 still moves the file and
  // replaces the shared record.
  switch (line) {
    case 1: return All(files.Message.Line1);
    case 2: return All(files.Message.Line2);
    case 3: return All(files.Message.Line3);
    default: return {};
  }
}

std::string GetTextblock(GameFileSet& files, Prompter& prompter, std::int32_t number) {
  if (number == 0) return "none";
  GameFile& file = files.file(GameFileId::Textblock);
  std::set<std::int32_t> visited;
  bool read = false;
  // A number that is already in the set ends the walk with the last block read still in the
  // record. For links 5, 7, 5 the text comes from block 7.
  while (number != 0 && visited.insert(number).second) {
    // The key field has 16 bits. Without this check 40000 would be cast to -25536 and look up a
    // different block.
    if (number > 32767 || number < -32768) throw RuntimeFailure(failure::kOverflow);
    // The key names part 0 of the block: the start of its text.
    TextblockKey key = files.textblockKey;
    key.Number = static_cast<std::int16_t>(number);
    key.PartNumber = 0;
    std::uint8_t bytes[TextblockKey::kSize];
    key.Write(bytes);
    const bt::Status s = file.CallWithKey(bt::op::kGetEqual, bytes, sizeof bytes, 255);
    // This also ends a chain whose later link has no row; the text of the blocks read before it is
    // not used.
    if (s == bt::status::kKeyNotFound) return "TEXTBLOCK (or LinkTo) NOT IN DATABASE!";
    if (s != bt::status::kSuccess) {
      prompter.message("Function GetTextblock, BGETEQUAL, Error: " + StatusText(s));
      return {};
    }
    file.ToRecord();
    read = true;
    number = files.Textblock.LinkTo;
  }
  if (!read) return {};
  const std::string start(files.Textblock.Data.data(), 60);
  const std::string decoded = DecodeTextblockText(start);
  // The cut at the NUL comes after decoding, because the stored characters are not yet the
  // readable text.
  return TextBeforeNul(decoded, decoded.size());
}

std::string GetRoomName(GameFileSet& files, std::int32_t map, std::int32_t room) {
  GameFile& file = files.file(GameFileId::Room);
  RoomKey key;
  key.MapNumber = map;
  key.RoomNumber = room;
  std::uint8_t bytes[RoomKey::kSize];
  key.Write(bytes);
  // There is no prompter here, so a missing room and a read error give the same answer.
  if (file.CallWithKey(bt::op::kGetEqual, bytes, sizeof bytes, 255) != bt::status::kSuccess) {
    return kRoomDoesNotExist;
  }
  file.ToRecord();
  return std::string(files.Room.Name.data(), files.Room.Name.size());
}

}  // namespace qst::core
