// The names people read for the fields of the game files: each field as its
// editor labels it (an array element by its number from 1, a room's exit
// arrays by direction), from the entry of the file's field map or from the
// name the machine-read reports give it; and each file by its game name,
// with its store where that matters.
#include "core/editors/field_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/data/game_files.h"

namespace qst::core {
namespace {

struct LabelCase {
  GameFileId file;
  const char* member;
  std::int16_t index;
  const char* machine;  // FieldName
  const char* label;    // FieldLabel
};

TEST(FieldLabel, NamesEachFieldAsItsEditorLabelsIt) {
  using F = GameFileId;
  const LabelCase cases[] = {
      // A room's exit arrays go by direction, every slot of the ten.
      {F::Room, "Exit", 0, "Exit[0]", "Exit North"},
      {F::Room, "Exit", 2, "Exit[2]", "Exit East"},
      {F::Room, "Exit", 5, "Exit[5]", "Exit Northwest"},
      {F::Room, "Exit", 9, "Exit[9]", "Exit Down"},
      {F::Room, "ExitType", 8, "ExitType[8]", "Exit Type Up"},
      {F::Room, "Para3", 3, "Para3[3]", "Para3 West"},
      // Other arrays by their number from 1.
      {F::Monster, "DropItem", 2, "DropItem[2]", "Drop Item 3"},
      {F::Room, "RoomItem", 0, "RoomItem[0]", "Room Item 1"},
      {F::Room, "PlacedItem", 9, "PlacedItem[9]", "Placed Item 10"},
      {F::Room, "RoomItemQty", 16, "RoomItemQty[16]", "Room Item 17 Qty"},
      {F::Room, "Desc", 6, "Desc[6]", "Description Line 7"},
      {F::Shop, "Item", 19, "Item[19]", "Item 20"},
      // Plain fields: the member's words, short numbers and capitals kept.
      {F::Room, "Name", -1, "Name", "Name"},
      {F::Room, "RoomType", -1, "RoomType", "Room Type"},
      {F::Room, "PermNPC", -1, "PermNPC", "Permanent NPC"},
      {F::Class, "HPRange", -1, "HPRange", "HP Range"},
      {F::Bank, "BBSName", -1, "BBSName", "BBS Name"},
      {F::Spell, "CastMsgA", -1, "CastMsgA", "Cast Msg A"},
      {F::Textblock, "LinkTo", -1, "LinkTo", "Link To"},
      {F::Room, "Reserved1102", -1, "Reserved1102", "Reserved 1102"},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.machine);
    const FieldEntry* entry = SharedFieldMap(c.file).Find(c.member, c.index);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(FieldName(*entry), c.machine);
    EXPECT_EQ(FieldLabel(c.file, *entry), c.label);
    // The machine-read name gives the same label.
    EXPECT_EQ(FieldLabel(c.file, c.machine), c.label);
  }
}

// What is no field of the file keeps its own words: the bytes outside every
// field, a member of another file, an element past the array's end, a name
// that does not parse.
TEST(FieldLabel, ANameThatIsNoFieldOfTheFileStaysAsGiven) {
  for (const char* name : {"bytes 1508-1511", "DropItem[2]", "Exit[10]", "Exit[-1]", "Exit[x]", "Exit[", "Exit"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FieldLabel(GameFileId::Room, name), name);
  }
}

TEST(FileTitle, TheGameNameWithTheStoreWhereItMatters) {
  EXPECT_EQ(FileTitle(GameFileId::Monster, "WCCKNMS2.DB"), "Monsters (WCCKNMS2.DB)");
  EXPECT_EQ(FileTitle(GameFileId::Bank, "WCCBANK2.DB"), "Bankbooks (WCCBANK2.DB)");
  EXPECT_EQ(FileTitle(GameFileId::Room), "Rooms");
}

}  // namespace
}  // namespace qst::core
