/*
 * Tests how three states of one message record are merged: the row as the operator was shown it,
 * the row as the operator left it, and the row stored at the moment of writing. Each test makes
 * these rows from small changes to one base record, gives the first two to RowEdits and passes the
 * third to its calls. A field that both sides changed to different values has to be asked about
 * before Into builds the row to write. That row is turned back into a record where single fields
 * are compared.
 */
#include "core/editors/row_edits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/data/conversions.h"
#include "core/data/scripted_prompter.h"
#include "core/editors/field_text.h"
#include "core/records/message_textblock_bank.h"

namespace qst::core {
namespace {

// Rows of the message file, built from records: the mapped row and a few
// bytes behind it.
struct Rows {
  FieldMap map = MessageFieldMap();
  std::vector<std::uint8_t> RowOf(const std::function<void(MessageRecord&)>& change, std::uint8_t behind = 0) const {
    MessageRecord m{};
    m.Number = 7;
    WriteFixedText(m.Line1, "first");
    WriteFixedText(m.Line2, "second");
    m.Reserved78 = {1, 2, 3, 4};
    // An empty function means the base record as it is; calling an empty std::function would
    // throw.
    if (change) change(m);
    // The whole row is first filled with the marker, then StructToRow lays the mapped fields over
    // it. The four extra bytes at the end therefore keep the marker.
    std::vector<std::uint8_t> row(map.rowLength() + 4, behind);
    StructToRow(row.data(), map, &m);
    return row;
  }
  MessageRecord RecordOf(const std::vector<std::uint8_t>& row) const {
    MessageRecord m{};
    RowToStruct(row.data(), map, &m);
    return m;
  }
};

void SetLine1(MessageRecord& m, const char* text) { WriteFixedText(m.Line1, text); }

// Who changed which field, and what the row to write holds.
TEST(RowEdits, EachFieldComesFromWhoeverChangedIt) {
  const Rows r;
  const auto shown = r.RowOf({});
  const struct Case {
    const char* what;
    std::function<void(MessageRecord&)> operatorChange, otherChange;
    std::string line1;
    std::int16_t reserved0;
    std::size_t changed;
  } cases[] = {
      {"nobody", {}, {}, "first", 1, 0},
      {"the operator", [](auto& m) { SetLine1(m, "mine"); }, {}, "mine", 1, 1},
      {"the other program", {}, [](auto& m) { SetLine1(m, "theirs"); }, "theirs", 1, 0},
      {"each another field", [](auto& m) { SetLine1(m, "mine"); }, [](auto& m) { m.Reserved78[0] = 9; }, "mine", 9,
       1},
      {"both the same value", [](auto& m) { SetLine1(m, "same"); }, [](auto& m) { SetLine1(m, "same"); }, "same", 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowEdits edits(GameFileId::Message, r.map, shown, r.RowOf(c.operatorChange));
    // Only the stored row has 0xEE behind the mapped part; the other two have 0 there. That
    // difference must count neither as a change nor as a conflict, and the written row must end in
    // 0xEE.
    const auto now = r.RowOf(c.otherChange, 0xEE);
    EXPECT_TRUE(edits.Unanswered(now).empty());
    EXPECT_EQ(edits.changed().size(), c.changed);
    const auto written = edits.Into(now);
    const MessageRecord m = r.RecordOf(written);
    EXPECT_EQ(TextOf(m.Line1), c.line1);
    EXPECT_EQ(m.Reserved78[0], c.reserved0);
    EXPECT_EQ(TextOf(m.Line2), "second");
    // The bytes behind the mapped row are the row's as it stands.
    EXPECT_EQ(written.back(), 0xEE);
  }
}

TEST(RowEdits, AFieldBothChangedIsAskedOnceWithBothValuesAndTheAnswerKept) {
  const Rows r;
  for (const Answer answer : {Answer::Yes, Answer::No}) {
    ScriptedPrompter prompter;
    RowEdits edits(GameFileId::Message, r.map, r.RowOf({}), r.RowOf([](auto& m) { m.Reserved78[2] = 5; }));
    const auto now = r.RowOf([](auto& m) { m.Reserved78[2] = 700; });
    EXPECT_TRUE(edits.ChangedOutside(now));
    const auto open = edits.Unanswered(now);
    // Asserted, because the next line indexes the first open field.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(FieldName(r.map.entries()[open[0]]), "Reserved78[2]");
    prompter.queueAnswer(answer);
    edits.Ask(open, now, prompter);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].text,
              "Another program changed Reserved78[2] of this record since it was shown.\r\n\r\nStored now: 700\r\n"
              "Your value: 5\r\n\r\nKeep the stored value 700? (No writes your value 5.)");
    EXPECT_EQ(prompter.shown()[0].preferred, Answer::Yes);
    // Answered for the value stored now: not asked again.
    EXPECT_TRUE(edits.Unanswered(now).empty());
    // With 1 shown, 5 typed and 700 stored, Yes writes 700 and No writes 5.
    EXPECT_EQ(r.RecordOf(edits.Into(now)).Reserved78[2], answer == Answer::Yes ? 700 : 5);
    // Stored anew by then: asked again.
    EXPECT_EQ(edits.Unanswered(r.RowOf([](auto& m) { m.Reserved78[2] = 800; })).size(), 1u);
  }
}

TEST(RowEdits, ATextIsNamedInQuotes) {
  const Rows r;
  ScriptedPrompter prompter;
  RowEdits edits(GameFileId::Message, r.map, r.RowOf({}), r.RowOf([](auto& m) { SetLine1(m, "mine"); }));
  const auto now = r.RowOf([](auto& m) { SetLine1(m, "theirs"); });
  edits.Ask(edits.Unanswered(now), now, prompter);
  ASSERT_EQ(prompter.shown().size(), 1u);
  EXPECT_NE(prompter.shown()[0].text.find("Stored now: \"theirs\"\r\nYour value: \"mine\""), std::string::npos)
      << prompter.shown()[0].text;
  // A stored row equal to the shown one is no outside change, whatever the operator typed.
  EXPECT_FALSE(edits.ChangedOutside(r.RowOf({})));
}

}  // namespace
}  // namespace qst::core
