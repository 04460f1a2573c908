#include "gui/tools/find_window.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "core/editors/field_text.h"

#include <string>
#include <vector>

#include "gui/app/demo_session.h"
#include "gui/editors/record_form.h"

namespace qst::gui {
namespace {

using core::GameFileId;

struct FindSession {
  FindSession() { EXPECT_TRUE(session.ok()) << session.error(); }
  // Edit -> Find..., through its shortcut.
  FindWindow* Open() {
    QTest::keyClick(&session.window(), Qt::Key_F, Qt::ControlModifier);
    QMdiSubWindow* sub = session.window().windows().find("frmFind");
    return sub != nullptr ? qobject_cast<FindWindow*>(sub->widget()) : nullptr;
  }
  // Types the text, chooses the file and field by their captions, and
  // clicks Find.
  static void Search(FindWindow* w, const QString& text, const QString& file, const QString& field) {
    w->textBox()->clear();
    QTest::keyClicks(w->textBox(), text);
    w->fileBox()->setCurrentIndex(w->fileBox()->findText(file));
    w->fieldBox()->setCurrentIndex(w->fieldBox()->findText(field));
    QTest::mouseClick(w->findButton(), Qt::LeftButton);
  }
  DemoSession session;
};

struct OpenCase {
  const char* what;
  QString text, file, field;
  GameFileId opened;
  core::RecordRef record;  // the first place found, opened by Enter
  std::string fieldName;   // its field
  QString focused;         // the control that has the focus then
};

core::RecordRef Ref(GameFileId file, std::int64_t number, std::int64_t second = 0) {
  core::RecordRef r;
  r.file = file;
  r.number = number;
  r.second = second;
  return r;
}

// Typed, found, listed, and opened with Enter: the record in its editor,
// the focus in the control of the field the text was found in.
TEST(FindWindow, EnterOpensTheFirstPlaceWithItsFieldFocused) {
  FindSession s;
  FindWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  const std::vector<OpenCase> cases = {
      {"a room's name", "town square of MAP 2", "All files", "All text fields", GameFileId::Room,
       Ref(GameFileId::Room, 2, 1), "Name", "txtName"},
      {"a room's description line", "room 9 of map 1.", "Rooms", "Desc", GameFileId::Room, Ref(GameFileId::Room, 1, 9),
       "Desc[1]", "txtDesc1"},
      {"a textblock's text", "textblock 7, part 0", "All files", "All text fields", GameFileId::Textblock,
       Ref(GameFileId::Textblock, 7), "Data", "txtAnsi"},
      {"a monster by number", "12", "Monsters", "All text fields", GameFileId::Monster, Ref(GameFileId::Monster, 12),
       "Number", "txtNumber"},
      {"a message line", "is struck by", "Messages", "All text fields", GameFileId::Message,
       Ref(GameFileId::Message, 1), "Line2", "txtMessageLine2"},
  };
  EXPECT_EQ(core::FieldLabel(GameFileId::Room, "Desc[1]"), "Description Line 2");
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    FindSession::Search(w, c.text, c.file, c.field);
    EXPECT_FALSE(w->searching());
    ASSERT_FALSE(w->hits().empty()) << w->status()->text().toStdString();
    EXPECT_EQ(w->results()->topLevelItemCount(), static_cast<int>(w->hits().size()));
    const QString count = w->hits().size() == 1 ? QString("1 place found.")
                                                : QString("%1 places found.").arg(w->hits().size());
    EXPECT_EQ(w->status()->text(), count);
    EXPECT_EQ(w->hits()[0].record, c.record) << core::FindHitText(w->hits()[0]);
    EXPECT_EQ(w->hits()[0].field, c.fieldName);
    // The list names the field as its editor labels it.
    EXPECT_EQ(w->results()->topLevelItem(0)->text(3).toStdString(), core::FieldLabel(c.opened, c.fieldName));
    w->results()->setFocus();
    QTest::keyClick(w->results(), Qt::Key_Return);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), c.focused.toStdString());
    RecordForm* editor = nullptr;
    for (QWidget* p = focus; p != nullptr && editor == nullptr; p = p->parentWidget()) editor = qobject_cast<RecordForm*>(p);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->fileId(), c.opened);
    ASSERT_TRUE(editor->shownRecord().has_value());
    EXPECT_EQ(*editor->shownRecord(), c.record);
  }
  EXPECT_EQ(s.session.prompter().texts(), std::vector<std::string>{});
}

// A text found nowhere, a field chosen, and a field list that follows the
// file chosen.
TEST(FindWindow, SaysWhatItFoundAndOffersTheFieldsOfTheFile) {
  FindSession s;
  FindWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  FindSession::Search(w, "no such words", "All files", "All text fields");
  EXPECT_EQ(w->results()->topLevelItemCount(), 0);
  EXPECT_EQ(w->status()->text(), "Nothing found.");
  w->fileBox()->setCurrentIndex(w->fileBox()->findText("Rooms"));
  EXPECT_GE(w->fieldBox()->findText("RoomType"), 0);
  EXPECT_LT(w->fieldBox()->findText("Experience"), 0);
  FindSession::Search(w, "Shop", "Rooms", "RoomType");
  EXPECT_EQ(w->results()->topLevelItemCount(), 6);
  for (const core::FindHit& h : w->hits()) EXPECT_EQ(h.field, "RoomType");
  // Enter in the text box finds again.
  w->fieldBox()->setCurrentIndex(0);
  w->textBox()->clear();
  QTest::keyClicks(w->textBox(), "shrug");
  w->fileBox()->setCurrentIndex(0);
  QTest::keyClick(w->textBox(), Qt::Key_Return);
  EXPECT_EQ(w->status()->text(), "2 places found.");
}

// Cancel, clicked while the list fills, stops the search at its next look.
TEST(FindWindow, CancelStopsTheSearch) {
  FindSession s;
  FindWindow* w = s.Open();
  ASSERT_NE(w, nullptr);
  bool clicked = false;
  // The first place listed clicks Cancel, as the operator would while the
  // window takes input between rows.
  QObject::connect(w->results()->model(), &QAbstractItemModel::rowsInserted, w, [&] {
    if (clicked) return;
    clicked = true;
    EXPECT_TRUE(w->cancelButton()->isEnabled());
    EXPECT_FALSE(w->findButton()->isEnabled());
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
  });
  FindSession::Search(w, "a", "All files", "All text fields");
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(w->status()->text().startsWith("Stopped: ")) << w->status()->text().toStdString();
  EXPECT_TRUE(w->findButton()->isEnabled());
  EXPECT_FALSE(w->cancelButton()->isEnabled());
  const std::size_t stopped = w->hits().size();
  FindSession::Search(w, "a", "All files", "All text fields");
  EXPECT_GT(w->hits().size(), stopped);
}

}  // namespace
}  // namespace qst::gui
