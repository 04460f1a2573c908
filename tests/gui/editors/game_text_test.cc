// Boxes for game texts take only the characters of code page 437: a
// character outside it is refused where it is typed or pasted, the status
// bar says which and why, and nothing is stored in its place.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/app/window_manager.h"
#include "gui/editors/game_text.h"
#include "gui/editors/list_editor.h"

namespace qst::gui {
namespace {

// Types `text` as a keyboard (or an input method) delivers it: each
// character one key event, a character beyond 16 bits whole.
void Type(QWidget* box, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A QString holds a character beyond 16 bits as two units, so 🐉 goes out as one event of two
    // units, and the extra step at the loop's end keeps its second half from being sent alone.
    const qsizetype units = text[i].isHighSurrogate() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
    i += units - 1;
  }
}

// Opens the item editor with its name box focused and emptied, so that what a test finds in the
// box afterwards is only what it typed or pasted itself.
struct ItemName {
  ItemName() {
    window.show();
    sub = window.windows().open("frmItem");
    editor = qobject_cast<ListEditor*>(sub->widget());
    box = editor->findChild<QLineEdit*>("txtName");
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
  }
  // Reads the shown item again by its number and unpacks the row, so the result is what was stored
  // and not what the box shows. The bytes are in code page 437, so compare them with converted
  // text.
  std::string storedName() {
    core::GameFile& f = session.files().file(core::GameFileId::Item);
    EXPECT_EQ(f.GetEqual(static_cast<std::int32_t>(editor->shownRecord()->number)), 0);
    f.ToRecord();
    return std::string(core::TextOf(session.files().Item.Name));
  }
  QString note() const { return window.statusBar()->currentMessage(); }

  // Must stay the first member: `window` is bound from it, and members are initialised in the
  // order they are declared.
  DemoSession session;
  MainWindow& window = session.window();
  QMdiSubWindow* sub = nullptr;
  ListEditor* editor = nullptr;
  QLineEdit* box = nullptr;
};

TEST(GameText, TypedCharactersOutsideTheCodePageAreRefusedWithANote) {
  ItemName e;
  const struct {
    const char* typed;
    const char* note;
  } refused[] = {
      {"🐉", "\"🐉\" (U+1F409) is not taken: game texts hold only the characters of code page 437."},
      {"€", "\"€\" (U+20AC) is not taken: game texts hold only the characters of code page 437."},
  };
  for (const auto& r : refused) {
    Type(e.box, QString::fromUtf8(r.typed));
    EXPECT_EQ(e.box->text(), "");
    EXPECT_EQ(e.note(), QString::fromUtf8(r.note));
    // Cleared so that the next character has to bring up its own note.
    e.window.statusBar()->clearMessage();
  }
  Type(e.box, QString::fromUtf8("épée ünï 🐉 € ½"));
  // The three spaces are those typed around the two refused characters. The note names € because
  // it was refused last, and the ½ taken after it leaves the note standing.
  EXPECT_EQ(e.box->text(), QString::fromUtf8("épée ünï   ½"));
  EXPECT_TRUE(e.note().startsWith(QString::fromUtf8("\"€\""))) << e.note().toStdString();
  QTest::mouseClick(e.editor->findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
  EXPECT_EQ(e.storedName(), core::Utf8ToCp437("épée ünï   ½"));
}

TEST(GameText, APasteKeepsWhatTheCodePageHoldsAndNamesWhatItDropped) {
  ItemName e;
  Type(e.box, "ab");
  // Between "a" and "b": the two characters kept from the paste go in here, which moves the cursor
  // from 1 to 3.
  e.box->setCursorPosition(1);
  QApplication::clipboard()->setText(QString::fromUtf8("x€y"));
  QTest::keyClick(e.box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(e.box->text(), "axyb");
  EXPECT_EQ(e.box->cursorPosition(), 3);
  EXPECT_TRUE(e.note().startsWith(QString::fromUtf8("\"€\" (U+20AC)"))) << e.note().toStdString();
}

TEST(GameText, TheTextblockTextRefusesWhatNoByteStandsFor) {
  DemoSession session;
  session.window().show();
  QMdiSubWindow* sub = session.window().windows().open("frmTextblock");
  auto* text = sub->widget()->findChild<QPlainTextEdit*>("txtAnsi");
  text->setFocus();
  text->selectAll();
  QTest::keyClick(text, Qt::Key_Delete);
  // "☺" is the picture of byte 1: stored; "α" is byte 224, beyond what a
  // textblock stores.
  Type(text, QString::fromUtf8("a☺€b🐉α"));
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8("a☺b"));
  // Three characters were refused, and the note left is that of the last one, α.
  EXPECT_EQ(session.window().statusBar()->currentMessage(),
            QString::fromUtf8("\"α\" (U+03B1) is not taken: a textblock holds only the characters of code page 437 "
                              "up to 223."));
  // The cursor still stands after "b", so the one character kept is added at the end.
  QApplication::clipboard()->setText(QString::fromUtf8("€c€"));
  QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(text->toPlainText(), QString::fromUtf8("a☺bc"));
}

TEST(GameText, TheCodePageTest) {
  for (const char32_t c : {U'a', U'\x7f', U'é', U'½', U'█', U'ß', U'▒'}) EXPECT_TRUE(InCodePage437(c)) << static_cast<std::uint32_t>(c);
  // U+0080 is just past the last plain ASCII value accepted above. ☺ fails here although the
  // textblock box takes it, so this test alone does not decide what that box accepts.
  for (const char32_t c : {U'€', U'🐉', U'ő', U'☺', U'\x80'}) EXPECT_FALSE(InCodePage437(c)) << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace qst::gui
