/*
 * Drives the user editor over a small demo world and checks what ends up in the stored user rows,
 * down to single bytes. A test seeds rows with ChangeUser, works the editor's widgets as an
 * operator would, then reads the row back with UserRow and compares it at fixed offsets,
 * independent of what the boxes show. Answers and inputs have to be queued before the click that
 * asks for them, and the same prompter then tells what was asked. Helpers and editor share one
 * file set, so a helper's call moves the position of the User file and refills its row buffer.
 */
#include "gui/editors/user_editor.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTreeWidget>
#include <random>

#include "core/data/conversions.h"
#include "core/data/lookups.h"
#include "core/data/runtime_error.h"
#include "core/editors/user_copy.h"
#include "core/records/user.h"
#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/app/window_manager.h"
#include "gui/editors/editor_fixture.h"

namespace qst::gui {
namespace {

// Row offsets of the user fields the tests look at.
constexpr std::size_t kFirstName = 30, kLastName = 41, kTitle = 124, kRace = 144, kClass = 146,
                      kMR = 192, kMR2 = 194, kItem = 216, kItemUses = 616, kKey = 820, kKeyUses = 1020,
                      kBillions = 1136, kUnits = 1140, kSpellbook = 1146, kPerception = 1528, kWornItem = 1580,
                      kGangName = 1736, kSuicide = 1764, kMapped = 1970;

// The areas of a user row the game does not interpret: the reserved fields
// and the bytes behind the mapped row.
const std::vector<std::pair<std::size_t, std::size_t>> kNotInterpreted = {
    {40, 41},     {59, 64},     {182, 192},   {204, 216},   {816, 820},   {1120, 1136},
    {1144, 1146}, {1348, 1360}, {1520, 1522}, {1524, 1528}, {1544, 1546}, {1550, 1552},
    {1576, 1580}, {1660, 1702}, {1704, 1736}, {1755, 1762}, {1772, 1850}, {kMapped, 2028}};

using UserEditorTest = Editor<UserEditor>;

// The list shows users in key order: "Player 10", "Player 3" ... "Player 9",
// then the 30-character name of user 2 and "Sysop".
constexpr int kPlayer3 = 1, kPlayer4 = 2, kSirReginald = 8, kSysop = 9;

// The result of UserKeyFor is dereferenced unchecked, so pass only names it can turn into a key;
// the 31-character name of the copy test goes through the editor's prompt instead.
std::string Key(const std::string& name) { return *core::UserKeyFor(name); }

// Looks the user up by its exact key and returns a copy of the row, which later file calls cannot
// change. An empty vector stands for every nonzero status, not just for a missing user. On success
// the file stays positioned on the row with its bytes in f.data, and ChangeUser builds on that.
std::vector<std::uint8_t> UserRow(core::GameFileSet& files, const std::string& name) {
  core::GameFile& f = files.file(GameFileId::User);
  const std::string key = Key(name);
  if (f.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size()) != 0) return {};
  return f.data;
}

// Edits the buffer that the lookup in UserRow has just filled and updates the row the file is
// positioned on. The callback must therefore make no call on the User file, and the callers here
// leave bytes 0 to 29, the key, as they are. A failed assertion leaves only this function; the
// calling test goes on.
void ChangeUser(core::GameFileSet& files, const std::string& name,
                const std::function<void(std::vector<std::uint8_t>&)>& change) {
  core::GameFile& f = files.file(GameFileId::User);
  ASSERT_FALSE(UserRow(files, name).empty()) << name;
  change(f.data);
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
}

// Walks the whole file by key and stops at the first nonzero status, so an error on the way shows
// as a smaller count. The file's position is lost afterwards.
std::size_t UserCount(core::GameFileSet& files) {
  core::GameFile& f = files.file(GameFileId::User);
  std::size_t n = 0;
  for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) ++n;
  return n;
}

// Takes the full width and does not stop at a NUL, so a comparison also sees the bytes behind the
// text. The offset plus the width must lie within the row, which an empty row from a failed lookup
// does not satisfy.
std::string TextAt(const std::vector<std::uint8_t>& row, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(row.data()) + offset, width);
}

// The texts of one slot list entry.
QStringList SlotEntry(QTreeWidget* list, int k) {
  QStringList texts;
  for (int c = 0; c < list->columnCount(); ++c) texts << list->topLevelItem(k)->text(c);
  return texts;
}

TEST(UserEditor, ShowsEveryTabTheUserListAndTheSlotLists) {
  UserEditorTest e([](core::GameFileSet& files) {
    ChangeUser(files, "Player 10", [](auto& row) {
      SetValueAt<std::int32_t>(row, kBillions, 2);
      SetValueAt<std::int32_t>(row, kUnits, 500000123);
      SetValueAt<std::int16_t>(row, kKeyUses + 2 * 4, -2);
      SetValueAt<std::int32_t>(row, kKey + 4 * 4, -1);  // 4294967295: no such item
      SetValueAt<std::int16_t>(row, kSpellbook + 2 * 1, -1);
    });
  });
  EXPECT_EQ(e.editor->windowTitle(), "User Editor");
  QTabWidget* tabs = e.editor->tabs();
  const QStringList titles = {"General", "Items", "Spells", "Abilities", "Maps", "Worn Items", "Misc", "Used by"};
  ASSERT_EQ(tabs->count(), titles.size());
  for (int i = 0; i < tabs->count(); ++i) EXPECT_EQ(tabs->tabText(i), titles[i]);
  auto* pages = e.editor->findChild<QTabWidget*>("SSTab2");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->tabText(2), "Page 3");
  EXPECT_EQ(e.editor->findChild<QPushButton*>("cmdInsert")->isVisible(), false);
  EXPECT_EQ(e.editor->findChild<QPushButton*>("cmdCopy")->text(), "C&opy");

  QListWidget* list = e.editor->list();
  ASSERT_EQ(list->count(), 10);
  EXPECT_EQ(list->item(0)->text(), "Name10 - Player 10");
  EXPECT_EQ(list->item(kSirReginald)->text(), "Name2 - Sir Reginald Fairweather-Smyth");
  EXPECT_EQ(list->item(kSysop)->text(), "System - Sysop");
  EXPECT_EQ(e.box("txtBBSName")->text(), "Player 10");
  EXPECT_EQ(e.box("txtFirstName")->text(), "Name10");
  // 2 billions and 500000123 units, as seeded, make 2 * 1000000000 + 500000123 = 2500000123, more
  // than a signed 32-bit field could hold.
  EXPECT_EQ(e.box("txtExp")->text(), "2500000123");
  EXPECT_EQ(e.box("txtWeaponName")->text(), "none");

  QTreeWidget* items = e.editor->slotList(UserEditor::SlotKind::Item);
  ASSERT_EQ(items->topLevelItemCount(), 100);
  EXPECT_EQ(items->headerItem()->text(0), "INV#");
  EXPECT_EQ(items->headerItem()->text(3), "Item Name");
  const auto row = UserRow(e.files(), "Player 10");
  // The lookup for the expected name gets a prompter of its own, so the checks that e.prompter()
  // showed nothing speak for the editor alone.
  core::ScriptedPrompter quiet;
  const std::string name = core::GetItemName(e.files(), quiet, ValueAt<std::int32_t>(row, kItem));
  EXPECT_EQ(SlotEntry(items, 0), (QStringList{"0", QString::number(ValueAt<std::int32_t>(row, kItem)), "0",
                                              QString::fromStdString(std::string(core::TextOf(name.data(), name.size())))}));
  EXPECT_EQ(SlotEntry(items, 99), (QStringList{"99", "0", "-1", "none"}));
  QTreeWidget* keys = e.editor->slotList(UserEditor::SlotKind::Key);
  ASSERT_EQ(keys->topLevelItemCount(), 50);
  EXPECT_EQ(keys->headerItem()->text(3), "Key Name");
  // Slot 4 has its number at 820 + 4 * 4 = 836 and its uses at 1020 + 2 * 4 = 1028. The number is
  // read unsigned, so the stored -1 shows as 4294967295, while the uses keep their sign and show
  // as -2.
  EXPECT_EQ(SlotEntry(keys, 4), (QStringList{"4", "4294967295", "-2", "ITEM NOT IN DATABASE!"}));
  QTreeWidget* spells = e.editor->slotList(UserEditor::SlotKind::Spell);
  ASSERT_EQ(spells->topLevelItemCount(), 100);
  EXPECT_EQ(spells->headerItem()->text(1), "Spell #");
  // Spell numbers are 16 bits wide and shown unsigned: the stored -1 becomes 65535. With no such
  // spell, both text columns carry the same notice.
  EXPECT_EQ(SlotEntry(spells, 1), (QStringList{"1", "65535", "SPELL NOT IN DATABASE!", "SPELL NOT IN DATABASE!"}));
  EXPECT_EQ(SlotEntry(spells, 2), (QStringList{"2", "0", "none", "none"}));
  for (QTreeWidget* l : {items, keys, spells}) EXPECT_EQ(l->currentItem(), l->topLevelItem(0));
  // Numbers that lead to no record are told in the list itself; filling the tabs must not raise a
  // message.
  EXPECT_TRUE(e.prompter().shown().empty());

  // A BBS name of 30 characters has no NUL: its entry reads it by all 30.
  e.pick(kSirReginald);
  EXPECT_EQ(e.box("txtBBSName")->text(), "Sir Reginald Fairweather-Smyth");
  // The search matches the start of the entry: the first name.
  QTest::keyClicks(e.editor->searchBox(), "syst");
  // The letters "syst" fit "System - Sysop" regardless of case, but not the BBS name "Sysop", so a
  // hit proves that the first name was searched.
  EXPECT_EQ(list->currentRow(), kSysop);
  EXPECT_EQ(e.box("txtFirstName")->text(), "System");
  // The world check opens a user by its BBS name.
  EXPECT_TRUE(e.editor->SelectRecord({GameFileId::User, 0, 0, "Player 4"}));
  EXPECT_EQ(list->currentRow(), kPlayer4);
  // An unknown BBS name is answered with false alone, without a message.
  EXPECT_FALSE(e.editor->SelectRecord({GameFileId::User, 0, 0, "Nobody"}));
  EXPECT_TRUE(e.prompter().shown().empty());
}

// Rows of random bytes where the game interprets nothing (and, in the second
// case, everywhere but the key), with texts that hide bytes behind their NUL
// and values the editor shows in a form of its own: an untouched user saved
// by every path that saves goes back byte for byte.
TEST(UserEditor, AnUntouchedUserGoesBackByteForByte) {
  struct Case {
    const char* what;
    bool everyField;
  };
  for (const Case& c : {Case{"reserved and unmapped bytes", false}, Case{"every byte but the key", true}}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed));
      UserEditorTest e([&](core::GameFileSet& files) {
        ChangeUser(files, "Player 3", [&](auto& row) {
          // A fixed seed gives the same bytes on every run, so a failure can be repeated from the
          // seed named in the trace.
          std::mt19937 random(seed);
          auto scramble = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) row[i] = static_cast<std::uint8_t>(random());
          };
          if (c.everyField) {
            // Starts at 30, behind the key, so the user can still be found by name. The mask then
            // clears the top bit of the second byte in each of the 30 two-byte slots at 1850 to
            // 1909.
            scramble(30, row.size());
            // Ability numbers are shown without a sign, as every editor's
            // ability slots show them: here they are positive.
            for (std::size_t k = 0; k < 30; ++k) row[1850 + 2 * k + 1] &= 0x7F;
            // Returns before the fixed texts and values below, which would replace part of the
            // random bytes.
            return;
          }
          for (const auto& [from, to] : kNotInterpreted) scramble(from, to);
          // Texts with bytes behind their NUL, spaces around them.
          for (auto [at, text] : {std::pair<std::size_t, std::string>{kFirstName, "Bo b"},
                                  {kLastName, " Of  House "}, {kTitle, "  Lord "}, {kGangName, "Gang "},
                                  {kSuicide, " pw"}}) {
            // Copies the text with its NUL and puts a marker right behind it. For "Bo b" at 30 the
            // NUL lands on 34 and 0xEE on 35; a save that wrote the text anew would lose the
            // marker or the odd spaces.
            std::memcpy(row.data() + at, text.c_str(), text.size() + 1);
            row[at + text.size() + 1] = 0xEE;
          }
          // An experience not split as the editor would split it, a second
          // magic resistance of its own, a race without a list entry.
          SetValueAt<std::int32_t>(row, kBillions, 0);
          // Typed into the box, 1500000000 would be stored as 1 billion and 500000000 units. The
          // same total kept as 0 and 1500000000 survives only if an untouched box is not written
          // back.
          SetValueAt<std::int32_t>(row, kUnits, 1500000000);
          SetValueAt<std::int16_t>(row, kMR, 5);
          SetValueAt<std::int16_t>(row, kMR2, -7);
          SetValueAt<std::int16_t>(row, kRace, 33);
        });
      });
      const auto before = UserRow(e.files(), "Player 3");
      e.pick(kPlayer3);
      // Save writes by button, picking another user saves on leaving, and after Discard has shown
      // the stored row again, closing is the last path. Both rows compared are copies, so none of
      // these steps can alter the one read first.
      e.click("cmdSave");
      e.pick(kPlayer4);
      e.pick(kPlayer3);
      e.click("cmdDiscard");
      e.editor->close();
      const auto after = UserRow(e.files(), "Player 3");
      ASSERT_EQ(after.size(), before.size());
      // Collects the offsets that differ, so a failure names the bytes instead of printing two
      // whole rows.
      std::vector<std::size_t> changed;
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i] != before[i]) changed.push_back(i);
      }
      EXPECT_EQ(changed, std::vector<std::size_t>{});
      // The text behind << is evaluated only when the check fails, so front() is not reached when
      // nothing was shown.
      EXPECT_TRUE(e.prompter().shown().empty()) << e.prompter().texts().front();
    }
  }
}

// First and last names lose all their spaces, while title, gang and the txtSuicide text lose only
// those at the ends: "  Lord of All  " becomes "Lord of All". Each text is then closed by a NUL
// and filled with spaces to the field's width.
TEST(UserEditor, NamesAndTextsAreStoredAsTheGameReadsThem) {
  struct Case {
    const char* box;
    QString typed;
    std::size_t offset;
    std::size_t width;
    std::string stored;
  };
  // The literals carry their lengths because they would otherwise end at the NUL. "OfHouse" is 7
  // letters, a NUL and 10 spaces, which makes the 18 bytes of the field.
  const Case cases[] = {
      {"txtFirstName", "Bob  Smith", kFirstName, 10, std::string("BobSmith\0 ", 10)},
      {"txtLastName", " Of House ", kLastName, 18, std::string("OfHouse\0", 8) + std::string(10, ' ')},
      {"txtTitle", "  Lord of All  ", kTitle, 20, std::string("Lord of All\0", 12) + std::string(8, ' ')},
      {"txtGang", "The Gang ", kGangName, 19, std::string("The Gang\0", 9) + std::string(10, ' ')},
      {"txtSuicide", " secret", kSuicide, 8, std::string("secret\0 ", 8)},
  };
  UserEditorTest e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    e.retype(c.box, c.typed);
    e.click("cmdSave");
    EXPECT_EQ(TextAt(UserRow(e.files(), "Player 10"), c.offset, c.width), c.stored);
  }
  EXPECT_EQ(e.box("txtSuicide")->echoMode(), QLineEdit::Password);
  // The list entry takes the new first name with the save, while the BBS name in it, the row's
  // key, stays.
  EXPECT_EQ(e.editor->list()->item(0)->text(), "BobSmith - Player 10");
  EXPECT_TRUE(e.prompter().shown().empty());
}

// A total of exactly 1000000000 stays whole in the units; from one more on, the billions are split
// off, so 1000000001 is stored as 1 and 1.
TEST(UserEditor, ExperienceIsSplitIntoBillionsAndUnits) {
  struct Case {
    const char* typed;
    std::int32_t billions;
    std::int32_t units;
    std::vector<std::string> shown;
  };
  // The order counts: one editor runs all the cases, and the last one writes nothing, so it
  // expects the 12 units stored by the case before it.
  const Case cases[] = {
      {"1000000000", 0, 1000000000, {}},
      {"1000000001", 1, 1, {}},
      {"2500000123", 2, 500000123, {}},
      {"999", 0, 999, {}},
      {"12.5", 0, 12, {}},  // rounded half to even
      // Beyond what a number box reads: nothing is written.
      {"99999999999999999999", 0, 12, {kOverflow}},
  };
  UserEditorTest e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    e.prompter().clear();
    e.retype("txtExp", c.typed);
    e.click("cmdSave");
    const auto row = UserRow(e.files(), "Player 10");
    EXPECT_EQ(ValueAt<std::int32_t>(row, kBillions), c.billions);
    EXPECT_EQ(ValueAt<std::int32_t>(row, kUnits), c.units);
    // Holds after the overflow too: the box is back at the stored 12 rather than the digits typed.
    // The sum is done in 64 bits because 2500000123 does not fit in 32.
    EXPECT_EQ(e.box("txtExp")->text().toLongLong(), std::int64_t{c.billions} * 1000000000 + c.units);
    EXPECT_EQ(e.prompter().texts(), c.shown);
  }
}

TEST(UserEditor, MagicResistanceGoesIntoBothFieldsWhenTyped) {
  UserEditorTest e([](core::GameFileSet& files) {
    ChangeUser(files, "Player 10", [](auto& row) {
      SetValueAt<std::int16_t>(row, kMR, 5);
      SetValueAt<std::int16_t>(row, kMR2, 9);
    });
  });
  EXPECT_EQ(e.box("txtMR")->text(), "5");
  // Another value saved: MR2 stays as stored while the box is untouched.
  e.retype("txtPerception", "12");
  e.click("cmdSave");
  auto row = UserRow(e.files(), "Player 10");
  EXPECT_EQ(ValueAt<std::int16_t>(row, kPerception), 12);
  EXPECT_EQ(ValueAt<std::int16_t>(row, kMR2), 9);
  // Typed, even as the value it shows: both fields. The record is shown
  // again with MR2 apart from MR (a save writes only what the operator
  // changed since the record was shown).
  for (const char* typed : {"42", "42"}) {
    // Sets MR2 apart again directly in the file, and Discard makes the editor read that row. In
    // the second round MR is already 42, so typing 42 changes no number, yet MR2 has to go from 9
    // to 42.
    ChangeUser(e.files(), "Player 10", [](auto& r) { SetValueAt<std::int16_t>(r, kMR2, 9); });
    e.click("cmdDiscard");
    e.retype("txtMR", typed);
    e.click("cmdSave");
    row = UserRow(e.files(), "Player 10");
    EXPECT_EQ(ValueAt<std::int16_t>(row, kMR), 42);
    EXPECT_EQ(ValueAt<std::int16_t>(row, kMR2), 42);
  }
}

// A value too large for its field: the overflow message, and nothing of the
// user is written (no user ever holds half of an edit).
TEST(UserEditor, AValueTooLargeWritesNothingOfTheUser) {
  UserEditorTest e;
  const auto before = UserRow(e.files(), "Player 10");
  e.retype("txtFirstName", "Changed");
  e.retype("txtPerception", "40000");
  // Picking another user is what triggers the save here. The valid first name must not reach the
  // row either, and the editor still moves on to Player 3.
  e.pick(kPlayer3);
  EXPECT_EQ(e.prompter().texts(), std::vector<std::string>{kOverflow});
  EXPECT_EQ(UserRow(e.files(), "Player 10"), before);
  EXPECT_EQ(e.box("txtBBSName")->text(), "Player 3");
}

TEST(UserEditor, SlotPromptsChangeASlotOrLeaveItWhole) {
  struct Case {
    const char* what;
    UserEditor::SlotKind kind;
    std::vector<std::optional<std::string>> answers;
    std::int64_t number;  // the slot afterwards, unsigned
    std::int16_t uses;
    std::vector<std::string> shown;  // messages (not prompts)
  };
  using K = UserEditor::SlotKind;
  // A cancelled or empty prompt leaves number and uses at the seeded 25 and 0, even when 7 was
  // already accepted as the number. Numbers are rounded and clamped to their unsigned width: 3.5
  // becomes 4, 5000000000 becomes 4294967295 and 70000 becomes 65535. Uses are not clamped, so
  // 40000, above the 32767 of a signed 16-bit field, brings the overflow message. A number of -1
  // in a spell case means the slot as it was before.
  const Case cases[] = {
      {"item and uses", K::Item, {"7", "12"}, 7, 12, {}},
      {"item cancelled", K::Item, {std::nullopt}, 25, 0, {}},
      {"uses cancelled", K::Item, {"7", std::nullopt}, 25, 0, {}},
      {"uses empty", K::Item, {"7", ""}, 25, 0, {}},
      {"uses too large", K::Item, {"7", "40000"}, 25, 0, {kOverflow}},
      {"item above 32 bits clamped", K::Item, {"5000000000", "-1"}, 4294967295, -1, {}},
      {"key", K::Key, {"3.5", "2"}, 4, 2, {}},
      {"spell clamped to 16 bits", K::Spell, {"70000"}, 65535, 0, {}},
      {"spell cancelled", K::Spell, {""}, -1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserEditorTest e([](core::GameFileSet& files) {
      ChangeUser(files, "Player 10", [](auto& row) {
        SetValueAt<std::int32_t>(row, kItem, 25);
        SetValueAt<std::int16_t>(row, kItemUses, 0);
      });
    });
    const auto before = UserRow(e.files(), "Player 10");
    // The spell slot is not seeded, unlike the item slot, so its value before is taken from the
    // row.
    const std::int64_t spellBefore = core::StoredToUInt16(ValueAt<std::int16_t>(before, kSpellbook));
    for (const auto& a : c.answers) e.prompter().queueInput(a);
    QTreeWidget* list = e.editor->slotList(c.kind);
    // The page must be in front and its events done before the mouse is used, since the double
    // click below aims at the place the entry has on the screen.
    e.editor->tabs()->setCurrentIndex(c.kind == K::Spell ? 2 : 1);
    QApplication::processEvents();
    if (c.kind == K::Key) {
      // A double-click on the entry asks as its button does.
      const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    } else {
      e.click(c.kind == K::Item ? "cmdEditItem" : "cmdEditSpell");
    }
    // The prompts, with the slot's values proposed.
    const auto& shown = e.prompter().shown();
    ASSERT_GE(shown.size(), 1u);
    std::vector<std::string> messages;
    // The first answers.size() entries are the prompts, and whatever follows is a message. This
    // works because each case queues just as many answers as it is asked for: "uses too large" has
    // prompts at 0 and 1 and the overflow at 2.
    for (std::size_t i = c.answers.size(); i < shown.size(); ++i) messages.push_back(shown[i].text);
    EXPECT_EQ(messages, c.shown);
    if (c.kind == K::Item) {
      EXPECT_EQ(shown[0].text, "Enter new Item Number (0 for none)");
      EXPECT_EQ(shown[0].title, "Changing inventory item #0");
      EXPECT_EQ(shown[0].proposed, "25");
      // The prompt for the uses comes only once a number was accepted, so the case cancelled at
      // the item has no second entry to look at.
      if (c.answers.size() > 1) {
        EXPECT_EQ(shown[1].text, "Enter the number of uses remaining, enter -1 if N/A");
        EXPECT_EQ(shown[1].proposed, "0");
      }
    } else if (c.kind == K::Key) {
      EXPECT_EQ(shown[0].text, "Enter new Key number (0 for none)");
      EXPECT_EQ(shown[0].title, "Changing inventory Key #0");
      EXPECT_EQ(shown[1].text, "Enter the number of uses remaining");
    } else {
      EXPECT_EQ(shown[0].text, "Enter new Spell number (0 for none)");
      EXPECT_EQ(shown[0].title, "Changing spellbook #0");
      // A spell slot has no uses, so there is no second prompt.
      EXPECT_EQ(shown.size(), c.answers.size());
    }
    // Stored with the next save.
    e.click("cmdSave");
    const auto row = UserRow(e.files(), "Player 10");
    switch (c.kind) {
      case K::Item:
        // The row holds a signed 32-bit number: 4294967295 is stored as -1 and must be read back
        // unsigned to compare.
        EXPECT_EQ(core::StoredToUInt32(ValueAt<std::int32_t>(row, kItem)), c.number);
        EXPECT_EQ(ValueAt<std::int16_t>(row, kItemUses), c.uses);
        break;
      case K::Key:
        EXPECT_EQ(core::StoredToUInt32(ValueAt<std::int32_t>(row, kKey)), c.number);
        EXPECT_EQ(ValueAt<std::int16_t>(row, kKeyUses), c.uses);
        break;
      case K::Spell:
        EXPECT_EQ(core::StoredToUInt16(ValueAt<std::int16_t>(row, kSpellbook)), c.number < 0 ? spellBefore : c.number);
        break;
    }
    // List and row must agree after a cancelled prompt as well, so a number refused at the second
    // prompt may not linger in the list.
    EXPECT_EQ(SlotEntry(list, 0)[1].toLongLong(),
              c.kind == K::Spell ? core::StoredToUInt16(ValueAt<std::int16_t>(row, kSpellbook))
                                 : static_cast<std::int64_t>(core::StoredToUInt32(ValueAt<std::int32_t>(row, c.kind == K::Item ? kItem : kKey))));
  }
}

// The empty value differs by group: a cleared item slot holds 0 with -1 uses, a cleared key slot 0
// with -2 uses, and spells, worn items and spells cast hold plain zeros.
TEST(UserEditor, ClearAllEmptiesEachGroupAsTheGameExpects) {
  UserEditorTest e([](core::GameFileSet& files) {
    ChangeUser(files, "Player 10", [](auto& row) {
      // All 50 key slots get a nonzero number and uses, so a slot the button skipped would show
      // below. The last one, slot 49, has key 50 at 820 + 196 = 1016 and its uses at 1020 + 98 =
      // 1118.
      for (std::size_t k = 0; k < 50; ++k) {
        SetValueAt<std::int32_t>(row, kKey + 4 * k, static_cast<std::int32_t>(k + 1));
        SetValueAt<std::int16_t>(row, kKeyUses + 2 * k, 3);
      }
      for (std::size_t k = 0; k < 20; ++k) SetValueAt<std::int32_t>(row, kWornItem + 4 * k, 5);
      SetValueAt<std::int16_t>(row, 64, 3);  // a spell cast on the user
    });
  });
  for (const char* button : {"cmdClearItems", "cmdClearKeys", "cmdClearSpells", "cmdClearWorn", "cmdClearCasted"}) {
    e.click(button);
  }
  // The boxes show their cleared values before the save.
  EXPECT_EQ(e.box("txtWorn7")->text(), "0");
  EXPECT_EQ(e.box("txtWornName7")->text(), "none");
  EXPECT_EQ(e.box("txtSpellCastedName0")->text(), "none");
  EXPECT_EQ(SlotEntry(e.editor->slotList(UserEditor::SlotKind::Key), 49), (QStringList{"49", "0", "-2", "none"}));
  e.click("cmdSave");
  const auto row = UserRow(e.files(), "Player 10");
  for (std::size_t k = 0; k < 100; ++k) {
    EXPECT_EQ(ValueAt<std::int32_t>(row, kItem + 4 * k), 0);
    EXPECT_EQ(ValueAt<std::int16_t>(row, kItemUses + 2 * k), -1);
    EXPECT_EQ(ValueAt<std::int16_t>(row, kSpellbook + 2 * k), 0);
  }
  for (std::size_t k = 0; k < 50; ++k) {
    EXPECT_EQ(ValueAt<std::int32_t>(row, kKey + 4 * k), 0);
    EXPECT_EQ(ValueAt<std::int16_t>(row, kKeyUses + 2 * k), -2);
  }
  for (std::size_t k = 0; k < 20; ++k) EXPECT_EQ(ValueAt<std::int32_t>(row, kWornItem + 4 * k), 0);
  EXPECT_EQ(ValueAt<std::int16_t>(row, 64), 0);
}

// A race or class without an entry in its list shows "(stored N)" and keeps
// its value; the user shown before lends it nothing.
TEST(UserEditor, ARaceOrClassWithoutAListEntryIsShownAndKept) {
  UserEditorTest e([](core::GameFileSet& files) {
    ChangeUser(files, "Player 3", [](auto& row) {
      SetValueAt<std::int16_t>(row, kRace, 33);
      SetValueAt<std::int16_t>(row, kClass, -4);
    });
  });
  // Kept from Player 10 to compare later, when that user is shown again after one whose race has
  // no list entry.
  const QString raceBefore = e.dropDown("cmbRace")->currentText();
  e.pick(kPlayer3);
  EXPECT_EQ(e.dropDown("cmbRace")->currentText(), "(stored 33)");
  EXPECT_EQ(e.dropDown("cmbClass")->currentText(), "(stored -4)");
  EXPECT_TRUE(e.prompter().shown().empty());
  e.retype("txtLevel", "20");
  e.click("cmdSave");
  auto row = UserRow(e.files(), "Player 3");
  EXPECT_EQ(ValueAt<std::int16_t>(row, kRace), 33);
  EXPECT_EQ(ValueAt<std::int16_t>(row, kClass), -4);
  // The new level proves that the row really was written, so race and class were kept by the save
  // and not for want of one.
  EXPECT_EQ(ValueAt<std::int16_t>(row, 148), 20);
  // The next user shows its own race; an entry picked is stored.
  e.pick(0);
  EXPECT_EQ(e.dropDown("cmbRace")->currentText(), raceBefore);
  e.pick(kPlayer3);
  QComboBox* race = e.dropDown("cmbRace");
  race->setFocus();
  // Home picks the first entry, whose value is 0. The class box is not touched, so -4 has to
  // survive this save too.
  QTest::keyClick(race, Qt::Key_Home);
  e.click("cmdSave");
  row = UserRow(e.files(), "Player 3");
  EXPECT_EQ(ValueAt<std::int16_t>(row, kRace), 0);
  EXPECT_EQ(ValueAt<std::int16_t>(row, kClass), -4);
}

TEST(UserEditor, DeleteAsksAboutTheUserAndRemovesOnlyOnYes) {
  UserEditorTest e;
  e.pick(kPlayer3);
  // No comes first, so the user is still there and still selected when Yes is given. The row must
  // be gone exactly when the answer was Yes.
  for (core::Answer answer : {core::Answer::No, core::Answer::Yes}) {
    e.prompter().clear();
    e.prompter().queueAnswer(answer);
    e.click("cmdDelete");
    ASSERT_EQ(e.prompter().shown().size(), 1u);
    EXPECT_EQ(e.prompter().shown()[0].text, "Are you sure you want to Delete this user?");
    EXPECT_EQ(e.prompter().shown()[0].title, "Delete User?");
    EXPECT_EQ(UserRow(e.files(), "Player 3").empty(), answer == core::Answer::Yes);
  }
  EXPECT_EQ(e.editor->list()->count(), 9);
  EXPECT_EQ(UserCount(e.files()), 9u);
}

// Copying the shown user (with an edit not saved yet) to another account.
TEST(UserEditor, CopyToAnExistingAccountKeepsItsNamesAndWhatTheGameDoesNotInterpret) {
  UserEditorTest e([](core::GameFileSet& files) {
    ChangeUser(files, "Player 4", [](auto& row) {
      // Gives the target bytes of its own in these areas; if both users held the same ones,
      // keeping the target's and copying the source's would look alike.
      std::mt19937 random(7);
      for (const auto& [from, to] : kNotInterpreted) {
        for (std::size_t i = from; i < to; ++i) row[i] = static_cast<std::uint8_t>(random());
      }
    });
  });
  // Read before the copy, since the expected row needs the target's old bytes after they were
  // written over.
  const auto target = UserRow(e.files(), "Player 4");
  e.retype("txtPerception", "77");
  e.prompter().queueAnswer(core::Answer::Yes);
  e.prompter().queueInput("Player 4");
  e.click("cmdCopy");
  const auto& shown = e.prompter().shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text,
            "Warning, this will have VERY unpredictable results with limited items, gangs, etc and should really "
            "only be used to transfer characters between BBS accounts (if that is even safe).\r\n\r\nAre you sure "
            "you want to continue?");
  EXPECT_EQ(shown[0].title, "Copy User");
  EXPECT_EQ(shown[1].text, "Enter *BBS Name* to copy to (New or Existing)\r\n\r\nNOTE: Enter it EXACTLY, Case Sensitive!");
  EXPECT_EQ(shown[1].title, "Copy user");
  const auto source = UserRow(e.files(), "Player 10");
  EXPECT_EQ(ValueAt<std::int16_t>(source, kPerception), 77);  // saved first
  const auto copy = UserRow(e.files(), "Player 4");
  // The target's BBS name, first name and uninterpreted bytes; the rest the source's.
  auto expected = source;
  // The first 40 bytes are the 30 of the BBS name and the 10 of the first name. The last name,
  // from 41 on, comes from the source.
  std::copy(target.begin(), target.begin() + 40, expected.begin());
  for (const auto& [from, to] : kNotInterpreted) std::copy(target.begin() + from, target.begin() + to, expected.begin() + from);
  EXPECT_EQ(copy, expected);
  EXPECT_EQ(UserCount(e.files()), 10u);
  EXPECT_EQ(e.editor->list()->count(), 10);
}

TEST(UserEditor, CopyToANewAccountWritesAllOrNothing) {
  struct Case {
    const char* what;
    std::vector<core::Answer> answers;
    std::vector<std::optional<std::string>> inputs;
    bool inserted;
    std::vector<std::string> messages;
  };
  // The leading spaces of the target are dropped but its inner space stays, while the first name
  // loses all of its spaces. A cancelled, empty or blank answer ends the copy without a message.
  // The 31-character target is one more than the 30 bytes of the key and brings an error text.
  const Case cases[] = {
      {"named", {core::Answer::Yes}, {"  New Account", "New  Guy"}, true, {}},
      {"empty first name", {core::Answer::Yes}, {"New Account", ""}, false, {}},
      {"only spaces", {core::Answer::Yes}, {"New Account", "   "}, false, {}},
      {"no to the warning", {core::Answer::No}, {}, false, {}},
      {"no target", {core::Answer::Yes}, {std::nullopt}, false, {}},
      {"target too long", {core::Answer::Yes}, {std::string(31, 'x')}, false,
       {core::RuntimeErrorText(core::failure::kInvalidCall)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserEditorTest e([](core::GameFileSet& files) {
      // Here the source gets the random bytes: a new account has none of its own to keep, so the
      // new row has to take these as well.
      ChangeUser(files, "Player 10", [](auto& row) {
        std::mt19937 random(3);
        for (const auto& [from, to] : kNotInterpreted) {
          for (std::size_t i = from; i < to; ++i) row[i] = static_cast<std::uint8_t>(random());
        }
      });
    });
    for (core::Answer a : c.answers) e.prompter().queueAnswer(a);
    for (const auto& i : c.inputs) e.prompter().queueInput(i);
    e.click("cmdCopy");
    std::vector<std::string> messages;
    for (const auto& s : e.prompter().shown()) {
      // Leaves out the warning and the prompts by their first word, so only real messages remain.
      // The 0 given to rfind restricts the match to the start of the text.
      if (s.text.rfind("Warning", 0) != 0 && s.text.rfind("Enter ", 0) != 0) messages.push_back(s.text);
    }
    EXPECT_EQ(messages, c.messages);
    const auto added = UserRow(e.files(), "New Account");
    // The demo world has 10 users. The count also catches a row inserted under some other name,
    // which the lookup of "New Account" would miss.
    EXPECT_EQ(UserCount(e.files()), c.inserted ? 11u : 10u);
    if (!c.inserted) {
      EXPECT_TRUE(added.empty());
      continue;
    }
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(e.prompter().shown().back().text, "Enter New First Name (must be different)");
    EXPECT_EQ(e.prompter().shown().back().title, "Enter New First Name");
    // Every byte the copied user's, but the BBS name and first name.
    auto expected = UserRow(e.files(), "Player 10");
    const std::string key = Key("New Account");
    std::copy(key.begin(), key.end(), expected.begin());
    // Six letters, a NUL and three spaces fill the 10 bytes from 30 to 39, so byte 40 stays the
    // copied user's.
    const std::string first("NewGuy\0   ", 10);
    std::copy(first.begin(), first.end(), expected.begin() + kFirstName);
    EXPECT_EQ(added, expected);
    ASSERT_EQ(e.editor->list()->count(), 11);
    // "New Account" sorts before "Player 10", so the new user becomes the first entry.
    EXPECT_EQ(e.editor->list()->item(0)->text(), "NewGuy - New Account");
  }
}

// Edit, Users opens the editor; the world check opens a user by BBS name.
TEST(UserEditor, OpensFromTheMenuAndFromAFindingOnAUser) {
  // Takes the whole main window rather than the editor alone, since the menu and OpenRecord belong
  // to it.
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  QAction* menu = session.window().action("mnuUsers");
  ASSERT_NE(menu, nullptr);
  menu->trigger();
  QMdiSubWindow* sub = session.window().windows().find("frmUser");
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(session.window().OpenRecord({GameFileId::User, 0, 0, "Player 6"}));
  // Looks in the window the menu opened, so OpenRecord has to show the user in that editor and not
  // in a second one.
  EXPECT_EQ(sub->widget()->findChild<QLineEdit*>("txtBBSName")->text(), "Player 6");
  EXPECT_FALSE(session.window().OpenRecord({GameFileId::User, 0, 0, "Nobody"}));
  EXPECT_TRUE(session.prompter().texts().empty());
}

}  // namespace
}  // namespace qst::gui
