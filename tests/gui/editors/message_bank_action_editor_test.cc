/*
 * Drives the message, bankbook and action editors, which step through a file one record at a time,
 * and compares their texts, messages and stored rows. Each test may first change the files through
 * a function given to the fixture, then queues answers, types and clicks, and reads the rows back.
 * The reading helpers use the same open files as the editors, so each read also moves the file's
 * position and refills its row buffer. This matters most for bankbooks, which are saved where the
 * file stands. Steps, inserts and deletes are expected to save the shown record first, where the
 * editor does so.
 */
#include "gui/editors/message_bank_action_editors.h"

#include <random>
#include <string>

#include "core/data/conversions.h"
#include "core/data/status_text.h"
#include "core/records/action.h"
#include "gui/editors/editor_fixture.h"

namespace qst::gui {
namespace {

using core::StatusText;
using Shown = core::ScriptedPrompter::Shown;

// Row offsets: message lines and their reserved words; the bankbook's name,
// shop and amount; the action's messages, 80 bytes apart.
constexpr std::size_t kLine1 = 4, kLine2 = 86, kLine3 = 168, kLineWidth = 74;
// The shop number takes bytes 32 to 35 and the amount starts right behind it. Bytes 30 and 31,
// between the name and the shop, belong to neither.
constexpr std::size_t kBankShop = 32, kBankAmount = 36;
// Message k starts at 30 + 80 * k, so the last of the 11, k = 10, starts at 830. Its text takes 74
// of the 80 bytes.
constexpr std::size_t kActionFirstMessage = 30, kActionMessageStride = 80;

// Builds the string from a count, so NULs inside the range are kept. The range must lie within the
// row; it is not checked here.
std::string Bytes(const std::vector<std::uint8_t>& row, std::size_t from, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(row.data() + from), count);
}

// Deletes the first record until none is left to read. A refused delete ends the helper, so the
// loop cannot go round for ever.
void EmptyFile(core::GameFileSet& files, GameFileId id) {
  core::GameFile& f = files.file(id);
  while (f.Call(bt::op::kGetFirst) == 0) ASSERT_EQ(f.Call(bt::op::kDelete), 0);
}

// The first row of a file in key order, as it stands.
std::vector<std::uint8_t> FirstRow(core::GameFileSet& files, GameFileId id) {
  core::GameFile& f = files.file(id);
  // An EXPECT, because gtest's ASSERT cannot be used in a function that returns a value. If the
  // read fails, the buffer is returned as it stands.
  EXPECT_EQ(f.Call(bt::op::kGetFirst), 0);
  return f.data;
}

// An action's key is its word, brought into key form by `ForWord`. On success the file is left
// standing on that action, which a later test uses to delete it.
std::vector<std::uint8_t> ActionRow(core::GameFileSet& files, const std::string& word) {
  core::GameFile& f = files.file(GameFileId::Action);
  std::uint8_t key[core::ActionKey::kSize];
  core::ActionKey::ForWord(word).Write(key);
  if (f.CallWithKey(bt::op::kGetEqual, key, sizeof key) != 0) return {};
  return f.data;
}

// A bankbook by its owner and bank, found by walking the file as the editor does.
std::vector<std::uint8_t> BankRow(core::GameFileSet& files, const std::string& name, std::int32_t shop) {
  core::GameFile& f = files.file(GameFileId::Bank);
  // A match leaves the file standing on that bankbook. Without one the walk runs to the end and
  // the result is empty.
  for (auto s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) {
    if (core::TextOf(reinterpret_cast<const char*>(f.data.data()), 30) == name &&
        ValueAt<std::int32_t>(f.data, kBankShop) == shop) {
      return f.data;
    }
  }
  return {};
}

// Adds short names to the fixture for the stepping editors. The base depends on the template
// parameter, so its members are reached through `this->`.
template <typename E>
struct Stepper : Editor<E> {
  using Editor<E>::Editor;
  void type(const char* name, const QString& text) { this->retype(name, text); }
  QString shown(const char* name) { return this->box(name)->text(); }
  std::vector<std::string> texts() { return this->prompter().texts(); }
};

TEST(MessageEditor, GotoOnAnEmptyFileTriesToSaveFirstAndInsertStartsTheFile) {
  Stepper<MessageEditor> e([](core::GameFileSet& files) { EmptyFile(files, GameFileId::Message); });
  EXPECT_EQ(e.editor->windowTitle(), "Message Editor");
  // Status 9 is the end of the file: there is no first record to load.
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"LoadMessage, BGETFIRST, Message, Error: " + StatusText(9)}));
  EXPECT_FALSE(e.editor->loaded());
  EXPECT_EQ(e.shown("txtGoto"), "1");

  e.prompter().clear();
  e.type("txtGoto", "3");
  e.click("cmdGoto");
  // Goto saves before it moves. With no record loaded, the save finds none to read again and tells
  // status 4, key not found; then the lookup of message 3 fails in the same way.
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"Save Error, BGETEQUAL, Message, Error: " + StatusText(4),
                                                  "cmdGoto_Click(), BGETEQUAL, Message, Error: " + StatusText(4)}));
  EXPECT_FALSE(e.editor->loaded());
  EXPECT_EQ(e.shown("txtNumber"), "");

  // With nothing shown, Delete has nothing to delete and asks nothing.
  e.prompter().clear();
  e.click("cmdDelete");
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"Save Error, BGETEQUAL, Message, Error: " + StatusText(4)}));

  e.prompter().clear();
  // No input is queued, so the prompter answers with the proposed text and the new message gets
  // number 1.
  e.click("cmdInsert");
  ASSERT_EQ(e.prompter().shown().size(), 1u);
  const Shown& ask = e.prompter().shown()[0];
  EXPECT_EQ(ask.kind, Shown::Kind::Input);
  EXPECT_EQ(ask.text, "New Message Number:");
  EXPECT_EQ(ask.title, "Insert");
  EXPECT_EQ(ask.proposed, "1");
  EXPECT_TRUE(e.editor->loaded());
  EXPECT_EQ(e.shown("txtNumber"), "1");
  EXPECT_EQ(e.shown("txtMessageLine1"), "");
  e.type("txtMessageLine1", "The first message");
  e.click("cmdSave");
  // The text starts at offset 4, behind the message number.
  EXPECT_EQ(core::TextOf(reinterpret_cast<const char*>(e.row(GameFileId::Message, 1).data()) + kLine1, kLineWidth),
            "The first message");
}

TEST(MessageEditor, LinesAreStoredTrimmedWithTheirNulAndAWholeLineWithoutIt) {
  Stepper<MessageEditor> e;
  e.type("txtGoto", "2");
  e.click("cmdGoto");
  ASSERT_EQ(e.shown("txtNumber"), "2");
  const std::vector<std::uint8_t> before = e.row(GameFileId::Message, 2);
  // 73 letters and a closing Z fill the 74 places exactly, so a line cut one character short would
  // lose its Z.
  const QString whole = QString(73, 'A') + "Z";
  e.type("txtMessageLine1", whole + "overflow");  // the box takes 74 characters
  EXPECT_EQ(e.shown("txtMessageLine1"), whole);
  e.type("txtMessageLine2", "Hello   ");
  e.type("txtMessageLine3", "");
  e.click("cmdSave");
  EXPECT_TRUE(e.prompter().shown().empty()) << e.texts().front();

  const std::vector<std::uint8_t> row = e.row(GameFileId::Message, 2);
  // A full line leaves no room for a NUL, so the field's width alone ends the text.
  EXPECT_EQ(Bytes(row, kLine1, kLineWidth), whole.toStdString());  // no NUL
  // 5 letters, the NUL and 68 blanks make 74 bytes.
  EXPECT_EQ(Bytes(row, kLine2, kLineWidth), std::string("Hello") + '\0' + std::string(68, ' '));
  // An empty line still gets its NUL at the front, followed by 73 blanks.
  EXPECT_EQ(Bytes(row, kLine3, kLineWidth), std::string(1, '\0') + std::string(73, ' '));
  // The reserved words between the lines and the bytes behind the map stay.
  EXPECT_EQ(Bytes(row, 78, 8), Bytes(before, 78, 8));
  EXPECT_EQ(Bytes(row, 160, 8), Bytes(before, 160, 8));
  EXPECT_EQ(Bytes(row, 242, 14), Bytes(before, 242, 14));

  // Shown back whole after stepping away and back.
  e.click("cmdNext");
  e.click("cmdPrevious");
  EXPECT_EQ(e.shown("txtNumber"), "2");
  EXPECT_EQ(e.shown("txtMessageLine1"), whole);
  EXPECT_EQ(e.shown("txtMessageLine2"), "Hello");
}

TEST(MessageEditor, InsertCopiesTheShownMessageAndDeleteAsksFirst) {
  Stepper<MessageEditor> e;
  e.click("cmdLast");
  const QString last = e.shown("txtNumber");
  // Typed but not saved: the insert has to save it first for the old row to hold it as well as the
  // copy.
  e.type("txtMessageLine3", "Saved before the insert");
  e.prompter().queueInput("0");  // the record manager's next number
  e.click("cmdInsert");
  EXPECT_EQ(e.prompter().shown().at(0).proposed, std::to_string(last.toInt() + 1));
  const int inserted = e.shown("txtNumber").toInt();
  EXPECT_EQ(inserted, last.toInt() + 1);
  EXPECT_EQ(e.shown("txtMessageLine3"), "Saved before the insert");
  const std::vector<std::uint8_t> copy = e.row(GameFileId::Message, inserted);
  const std::vector<std::uint8_t> source = e.row(GameFileId::Message, last.toInt());
  // The first 4 bytes are the message number and must differ; everything compared behind them must
  // be equal.
  EXPECT_EQ(Bytes(copy, 4, 252), Bytes(source, 4, 252));

  // A number in use is refused; the shown message stays.
  e.prompter().clear();
  // Status 5 is a duplicate key. The window must stay on the message inserted before, not go to
  // the number that was typed.
  e.prompter().queueInput(last.toStdString());
  e.click("cmdInsert");
  EXPECT_EQ(e.texts().back(), "cmdInsert, BINSERT, Error: " + StatusText(5));
  EXPECT_EQ(e.shown("txtNumber").toInt(), inserted);

  e.prompter().clear();
  // With No the message stays shown; the same click answered with Yes then deletes it and shows
  // the first message.
  e.prompter().queueAnswer(core::Answer::No);
  e.click("cmdDelete");
  ASSERT_EQ(e.prompter().shown().size(), 1u);
  EXPECT_EQ(e.prompter().shown()[0].text, "Delete this record from database?");
  EXPECT_EQ(e.prompter().shown()[0].title, "Delete Record?");
  EXPECT_EQ(e.shown("txtNumber").toInt(), inserted);
  e.prompter().queueAnswer(core::Answer::Yes);
  e.click("cmdDelete");
  EXPECT_EQ(e.files().file(GameFileId::Message).GetEqual(inserted), 4);
  EXPECT_EQ(e.shown("txtNumber"), "1");
}

TEST(MessageEditor, DeletingTheLastMessageLeavesTheWindowEmpty) {
  Stepper<MessageEditor> e([](core::GameFileSet& files) {
    core::GameFile& f = files.file(GameFileId::Message);
    // Reads from the end and deletes until message 1 is the last, which leaves exactly the record
    // the editor will open on.
    while (f.Call(bt::op::kGetLast) == 0 && ValueAt<std::int32_t>(f.data, 0) != 1) {
      ASSERT_EQ(f.Call(bt::op::kDelete), 0);
    }
  });
  ASSERT_EQ(e.shown("txtNumber"), "1");
  e.prompter().queueAnswer(core::Answer::Yes);
  e.click("cmdDelete");
  // After a delete the editor loads the first record. None is left, so that load fails and the
  // boxes are emptied.
  EXPECT_EQ(e.texts().back(), "LoadMessage, BGETFIRST, Message, Error: " + StatusText(9));
  EXPECT_FALSE(e.editor->loaded());
  EXPECT_EQ(e.shown("txtNumber"), "");
  EXPECT_EQ(e.shown("txtMessageLine1"), "");
}

// Every stepping message of the three editors, at both ends of their files.
TEST(SmallStepEditors, StepsPastEitherEndShowTheirMessagesAndKeepTheRecord) {
  // Goes past both ends and collects the two messages in one list. The move to the first record in
  // between must add none, and after the failed step back the first record must still be shown.
  auto check = [](auto& e, const std::string& entity, const char* keyBox) {
    e.click("cmdLast");
    const QString last = e.shown(keyBox);
    e.prompter().clear();
    e.click("cmdNext");
    e.click("cmdFirst");
    const QString first = e.shown(keyBox);
    e.click("cmdPrevious");
    EXPECT_EQ(e.texts(), (std::vector<std::string>{"cmdNext_Click, BGETNEXT, " + entity + ", Error: " + StatusText(9),
                                                    "cmdPrevious_Click, BGETPREVIOUS, " + entity + ", Error: " +
                                                        StatusText(9)}))
        << entity;
    EXPECT_EQ(e.shown(keyBox), first) << entity;
    // With a single record both ends would be the same one and the check would show little, so the
    // file must hold at least two.
    EXPECT_NE(first, last) << entity;
  };
  Stepper<MessageEditor> message;
  check(message, "Message", "txtNumber");
  Stepper<BankEditor> bank;
  check(bank, "Bank", "txtBBSName");
  Stepper<ActionEditor> action;
  check(action, "Action", "txtActionCommand");
}

// Rows whose reserved words, unmapped tail and the bytes behind each text's
// NUL are random; an untouched record saved by every path that saves (Save,
// a step, closing) goes back byte for byte.
struct Scramble {
  GameFileId id;
  std::vector<std::pair<std::size_t, std::size_t>> keep;   // [from, to): the key
  std::vector<std::size_t> texts;                          // a text field starts here
};

// Fills the first row with random bytes except for its key, then puts a short text into each text
// field. The same seed gives the same bytes in every run, so a failing seed can be repeated.
void ScrambleFirstRow(core::GameFileSet& files, const Scramble& s, unsigned seed) {
  core::GameFile& f = files.file(s.id);
  ASSERT_EQ(f.Call(bt::op::kGetFirst), 0);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < f.data.size(); ++i) {
    bool kept = false;
    // The key bytes stay, so the row keeps its place as the first in key order and `FirstRow`
    // finds it again.
    for (const auto& [from, to] : s.keep) kept = kept || (i >= from && i < to);
    if (!kept) f.data[i] = static_cast<std::uint8_t>(random());
  }
  // The texts are written after the random fill, so the bytes behind each NUL stay random. A save
  // that pads a text it was not asked to change would alter them.
  for (std::size_t at : s.texts) {
    // The blank after \x82 also ends the hex escape. The trailing blanks would be lost if an
    // untouched text were trimmed and stored again.
    const std::string text = "Caf\x82 " + std::to_string(at) + "  ";  // CP437 e-acute, trailing blanks
    // The one extra byte is the NUL. The longest text, for offset 830, takes 5 + 3 + 2 + 1 = 11
    // bytes, well within its field.
    std::memcpy(f.data.data() + at, text.c_str(), text.size() + 1);
  }
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
}

template <typename E>
void SavesUntouchedFirstRowByteForByte(const Scramble& s, unsigned seed) {
  Stepper<E> e([&](core::GameFileSet& files) { ScrambleFirstRow(files, s, seed); });
  // Taken after the scrambling, which runs before the editor opens, so it is the row that the
  // editor shows.
  const std::vector<std::uint8_t> before = FirstRow(e.files(), s.id);
  e.click("cmdFirst");
  e.click("cmdSave");
  // Next saves the first record before it leaves, and Previous comes back to it so that closing
  // saves it once more.
  e.click("cmdNext");
  e.click("cmdPrevious");
  e.editor->close();
  // `front()` is evaluated only when the check fails, and then the list has at least one text.
  EXPECT_TRUE(e.prompter().shown().empty()) << e.texts().front();
  EXPECT_EQ(FirstRow(e.files(), s.id), before) << e.editor->windowTitle().toStdString() << " seed " << seed;
}

TEST(SmallStepEditors, AnUntouchedRecordGoesBackByteForByte) {
  std::vector<std::size_t> actionTexts;
  // Gives the offsets 30, 110 and so on up to 830.
  for (std::size_t k = 0; k < 11; ++k) actionTexts.push_back(kActionFirstMessage + k * kActionMessageStride);
  for (unsigned seed : {1u, 2u, 3u}) {
    SavesUntouchedFirstRowByteForByte<MessageEditor>({GameFileId::Message, {{0, 4}}, {kLine1, kLine2, kLine3}},
                                                     seed);
    // The bankbook's amount is random too: every 32-bit value shows and goes back as it was.
    SavesUntouchedFirstRowByteForByte<BankEditor>({GameFileId::Bank, {{0, 30}, {32, 36}}, {}}, seed);
    SavesUntouchedFirstRowByteForByte<ActionEditor>({GameFileId::Action, {{0, 30}}, actionTexts}, seed);
  }
}

TEST(BankEditor, InsertForANameStoresItNulPaddedAtTheBankWithOneCoin) {
  Stepper<BankEditor> e([](core::GameFileSet& files) {
    core::GameFile& f = files.file(GameFileId::Bank);
    ASSERT_EQ(f.Call(bt::op::kGetFirst), 0);
    // Marks the bytes outside name, shop and amount, so that the last two checks can tell whether
    // the insert copied them.
    FillRanges(f.data, {{30, 32}, {40, 76}});
    ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
  });
  EXPECT_EQ(e.editor->windowTitle(), "Bankbook Editor");
  EXPECT_FALSE(e.editor->button("cmdGoto")->isEnabled());
  EXPECT_FALSE(e.editor->button("cmdDiscard")->isEnabled());
  const std::vector<std::uint8_t> shown = FirstRow(e.files(), GameFileId::Bank);

  // Only the name is queued. The question for the shop is answered with its proposed 8.
  e.prompter().queueInput("Bob");
  e.click("cmdInsert");
  ASSERT_EQ(e.prompter().shown().size(), 2u);
  EXPECT_EQ(e.prompter().shown()[0].text, "Enter *BBS Name*\r\n\r\nNOTE: Enter it EXACTLY, Case Sensitive!");
  EXPECT_EQ(e.prompter().shown()[0].title, "Bank Insert");
  EXPECT_EQ(e.prompter().shown()[0].proposed, "");
  EXPECT_EQ(e.prompter().shown()[1].text, "Enter Shop (bank) Number");
  EXPECT_EQ(e.prompter().shown()[1].title, "Bank Insert");
  EXPECT_EQ(e.prompter().shown()[1].proposed, "8");
  EXPECT_EQ(e.shown("txtBBSName"), "Bob");
  EXPECT_EQ(e.shown("txtShopNumber"), "8");
  EXPECT_EQ(e.shown("txtAmount"), "1");

  const std::vector<std::uint8_t> bob = BankRow(e.files(), "Bob", 8);
  ASSERT_EQ(bob.size(), 76u);
  // The name is filled up with NULs to all 30 bytes, unlike the message lines and action words,
  // which have one NUL and then blanks.
  EXPECT_EQ(Bytes(bob, 0, 30), std::string("Bob") + std::string(27, '\0'));
  EXPECT_EQ(ValueAt<std::int32_t>(bob, kBankShop), 8);
  EXPECT_EQ(ValueAt<std::int32_t>(bob, kBankAmount), 1);
  // Everything else comes from the bankbook shown.
  EXPECT_EQ(Bytes(bob, 30, 2), Bytes(shown, 30, 2));
  // 40 + 36 = 76, so this runs to the end of the row.
  EXPECT_EQ(Bytes(bob, 40, 36), Bytes(shown, 40, 36));
}

TEST(BankEditor, InsertStopsOnABlankNameACancelOrABankBeyondSixteenBits) {
  struct Case {
    // An empty optional stands for a cancelled question, which differs from an empty text.
    std::optional<std::string> name;
    std::optional<std::string> shop;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"   ", "8", {}},
      {std::nullopt, "8", {}},
      {"Bob", std::nullopt, {}},
      {"Bob", "", {}},
      {"Bob", "32768", {kOverflow}},
      {"Bob", "-32769", {kOverflow}},
  };
  for (const Case& c : cases) {
    Stepper<BankEditor> e;
    const QString shownName = e.shown("txtBBSName");
    e.prompter().queueInput(c.name);
    e.prompter().queueInput(c.shop);
    e.click("cmdInsert");
    std::vector<std::string> messages;
    for (const Shown& s : e.prompter().shown()) {
      // The two questions are recorded by the prompter as well, so only real messages are kept for
      // the comparison.
      if (s.kind == Shown::Kind::Message) messages.push_back(s.text);
    }
    EXPECT_EQ(messages, c.messages) << c.name.value_or("(cancel)") << " " << c.shop.value_or("(cancel)");
    EXPECT_TRUE(BankRow(e.files(), "Bob", 8).empty());
    // Neither way of forcing a number into 16 bits may happen: 32768 clamped would give 32767, and
    // so would -32769 wrapped round.
    EXPECT_TRUE(BankRow(e.files(), "Bob", 32767).empty());
    EXPECT_EQ(e.shown("txtBBSName"), shownName);
  }
  // A name is cut to 30 characters; the largest bank is 32767.
  Stepper<BankEditor> e;
  // 35 letters are cut to 30, which fill the name completely and leave no NUL.
  e.prompter().queueInput(std::string(35, 'N'));
  e.prompter().queueInput("32767");
  e.click("cmdInsert");
  EXPECT_EQ(BankRow(e.files(), std::string(30, 'N'), 32767).size(), 76u);
}

TEST(BankEditor, ARefusedInsertLeavesTheShownBankbookAsItWas) {
  Stepper<BankEditor> e;
  // The first insert makes the bankbook of Zed at the proposed bank 8. The second one below asks
  // for the same name and bank and so meets a key in use.
  e.prompter().queueInput("Zed");
  e.click("cmdInsert");
  e.click("cmdFirst");
  const std::string name = e.shown("txtBBSName").toStdString();
  const std::vector<std::uint8_t> before = FirstRow(e.files(), GameFileId::Bank);
  e.prompter().clear();
  e.prompter().queueInput("Zed");
  e.click("cmdInsert");
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"Enter *BBS Name*\r\n\r\nNOTE: Enter it EXACTLY, Case Sensitive!",
                                                  "Enter Shop (bank) Number",
                                                  "cmdInsert, BINSERT, Error: " + StatusText(5)}));
  EXPECT_EQ(e.shown("txtBBSName").toStdString(), name);
  // Saving writes the bankbook shown, not the refused one.
  e.type("txtAmount", "77");
  e.click("cmdSave");
  // Still the three texts from the refused insert: the save added none.
  EXPECT_EQ(e.texts().size(), 3u);
  std::vector<std::uint8_t> expected = before;
  // The expected row differs from the old one in the amount alone, so anything left over from the
  // refused record would show.
  SetValueAt<std::int32_t>(expected, kBankAmount, 77);
  EXPECT_EQ(FirstRow(e.files(), GameFileId::Bank), expected);
  // Had the save gone to the wrong record, this amount would be 77 instead of the 1 it was
  // inserted with.
  EXPECT_EQ(ValueAt<std::int32_t>(BankRow(e.files(), "Zed", 8), kBankAmount), 1);
}

TEST(BankEditor, AmountsAreUnsignedThirtyTwoBitValuesThroughTheClampingWriter) {
  struct Case {
    const char* typed;
    std::uint32_t stored;
    const char* shown;
  };
  // Values above 4294967295 are clamped to it, 2147483648 is kept although its top bit is set,
  // 12.5 gives its leading 12, and text without a number gives 0.
  const Case cases[] = {
      {"4294967295", 0xFFFFFFFFu, "4294967295"}, {"4294967296", 0xFFFFFFFFu, "4294967295"},
      {"9999999999", 0xFFFFFFFFu, "4294967295"}, {"2147483648", 0x80000000u, "2147483648"},
      {"12.5", 12u, "12"},                       {"abc", 0u, "0"},
  };
  Stepper<BankEditor> e;
  // The last bankbook holds 3,000,000,000, above the signed range.
  e.click("cmdLast");
  EXPECT_EQ(e.shown("txtAmount"), "3000000000");
  e.click("cmdFirst");
  for (const Case& c : cases) {
    e.type("txtAmount", c.typed);
    e.click("cmdNext");  // saves first
    // Coming back loads the record again, so the box shows what was stored and not what was typed.
    e.click("cmdPrevious");
    // This read leaves the file on the first bankbook, the one the editor shows. The next save
    // writes where the file stands, so reading another record here would misdirect it.
    EXPECT_EQ(ValueAt<std::uint32_t>(FirstRow(e.files(), GameFileId::Bank), kBankAmount), c.stored) << c.typed;
    EXPECT_EQ(e.shown("txtAmount"), c.shown) << c.typed;
  }
  EXPECT_TRUE(e.prompter().shown().empty()) << e.texts().front();
}

TEST(ActionEditor, InsertingAWordThatExistsLeavesTheShownActionUnchanged) {
  Stepper<ActionEditor> e;
  EXPECT_EQ(e.editor->windowTitle(), "Action Editor");
  e.type("txtGoto", "smile");
  e.click("cmdGoto");
  ASSERT_EQ(e.shown("txtActionCommand"), "smile");
  const std::vector<std::uint8_t> smile = ActionRow(e.files(), "smile");
  const std::vector<std::uint8_t> wave = ActionRow(e.files(), "wave");

  e.prompter().queueInput("wave");
  e.click("cmdInsert");
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"New Action Name:", "cmdInsert, BINSERT, Error: " + StatusText(5)}));
  EXPECT_EQ(e.prompter().shown()[0].title, "Insert");
  EXPECT_EQ(e.prompter().shown()[0].proposed, "");
  // The refused word must not stay in the window: the save below would otherwise write the
  // messages of smile under wave.
  EXPECT_EQ(e.shown("txtActionCommand"), "smile");
  EXPECT_EQ(e.shown("txtSingleToUser"), "You smile.");
  e.click("cmdSave");
  EXPECT_EQ(ActionRow(e.files(), "smile"), smile);
  EXPECT_EQ(ActionRow(e.files(), "wave"), wave);

  // A new word: the shown action under the new word, shown at once.
  e.prompter().clear();
  e.prompter().queueInput("jump");
  e.click("cmdInsert");
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"New Action Name:"}));
  EXPECT_EQ(e.shown("txtActionCommand"), "jump");
  EXPECT_EQ(e.shown("txtSingleToUser"), "You smile.");
  const std::vector<std::uint8_t> jump = ActionRow(e.files(), "jump");
  ASSERT_EQ(jump.size(), smile.size());
  // The word takes 29 bytes: 4 letters, the NUL and 24 blanks. All bytes from 29 on come from the
  // action shown before.
  EXPECT_EQ(Bytes(jump, 0, 29), std::string("jump") + '\0' + std::string(24, ' '));
  EXPECT_EQ(Bytes(jump, 29, jump.size() - 29), Bytes(smile, 29, smile.size() - 29));
}

TEST(ActionEditor, MessagesAreStoredTrimmedAndAFailedDiscardStopsSavingFirst) {
  Stepper<ActionEditor> e;
  // One less than the 29 bytes of the word, which leaves room for its NUL.
  EXPECT_EQ(e.box("txtGoto")->maxLength(), 28);
  e.type("txtGoto", "no such word");
  e.click("cmdGoto");
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"cmdGoto_Click(), BGETEQUAL, Action, Error: " + StatusText(4)}));
  e.type("txtGoto", "wave");
  e.click("cmdGoto");
  ASSERT_EQ(e.shown("txtActionCommand"), "wave");
  const QString whole = QString(74, 'w');
  e.type("txtFloorItemToRoom", whole);
  e.type("txtMonsterToUser", "%s waves back   ");
  e.click("cmdSave");
  std::vector<std::uint8_t> row = ActionRow(e.files(), "wave");
  // The last message, at 30 + 10 * 80 = 830, filled to its full width and so without a NUL.
  EXPECT_EQ(Bytes(row, kActionFirstMessage + 10 * kActionMessageStride, kLineWidth), whole.toStdString());
  // The message at 30 + 5 * 80 = 430: 13 characters, the NUL and 60 blanks make 74 bytes.
  EXPECT_EQ(Bytes(row, kActionFirstMessage + 5 * kActionMessageStride, kLineWidth),
            std::string("%s waves back") + '\0' + std::string(60, ' '));
  EXPECT_EQ(e.shown("txtFloorItemToRoom"), whole);

  // The action goes away behind the editor's back: Discard cannot read it,
  // and the next step no longer saves it first.
  core::GameFile& f = e.files().file(GameFileId::Action);
  // This lookup also puts the file on wave, and the delete below removes the record the file
  // stands on.
  ASSERT_FALSE(ActionRow(e.files(), "wave").empty());
  ASSERT_EQ(f.Call(bt::op::kDelete), 0);
  e.prompter().clear();
  e.type("txtSingleToUser", "edited");
  e.click("cmdDiscard");
  // Discard reads the record again by the same way as Goto, so its message carries the name of
  // Goto.
  EXPECT_EQ(e.texts(), (std::vector<std::string>{"cmdGoto_Click(), BGETEQUAL, Action, Error: " + StatusText(4)}));
  EXPECT_FALSE(e.editor->loaded());
  e.click("cmdFirst");
  // The count is still 1, so the step made no attempt to save. A save tried here would have added
  // a message, because the record is gone.
  EXPECT_EQ(e.texts().size(), 1u);
  EXPECT_TRUE(e.editor->loaded());
  // The edited text must not have brought the deleted action back.
  EXPECT_TRUE(ActionRow(e.files(), "wave").empty());
}

}  // namespace
}  // namespace qst::gui
