#include "gui/editors/textblock_editor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "core/ansi/ansi_screen.h"
#include "core/data/status_text.h"
#include "core/demo/demo_world.h"
#include "core/records/message_textblock_bank.h"
#include "core/settings/settings_store.h"
#include "gui/ansi/preview_window.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "gui/widgets/twips.h"
#include "support/demo_world.h"

namespace qst::gui {
namespace {

using core::GameFileId;

// The textblock editor over the demo world, with a preview window of its own.
struct Editor {
  Editor() {
    world.prompter.clear();
    editor = std::make_unique<TextblockEditor>(*world.files, world.prompter, [this](bool open) -> PreviewWindow* {
      if (open && !preview->isVisible()) preview->show();
      return preview->isVisible() ? preview.get() : nullptr;
    });
    editor->show();
  }
  ~Editor() { editor.reset(); }

  template <typename W>
  W* child(const char* name) const {
    W* w = editor->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void click(const char* button) const { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
  QString shown(const char* box) const { return child<QLineEdit>(box)->text(); }
  void gotoPart(int block, int part) const {
    child<QLineEdit>("txtGotoBlock")->setText(QString::number(block));
    child<QLineEdit>("txtGotoPart")->setText(QString::number(part));
    click("cmdGoto");
  }
  // The stored row of a part, all 2,024 bytes.
  std::string row(int block, int part) const {
    core::GameFile& f = world.files->file(GameFileId::Textblock);
    core::TextblockKey key = world.files->textblockKey;
    key.Number = static_cast<std::int16_t>(block);
    key.PartNumber = static_cast<std::int16_t>(part);
    std::uint8_t bytes[core::TextblockKey::kSize];
    key.Write(bytes);
    if (f.CallWithKey(btrieve::op::kGetEqual, bytes, sizeof bytes) != 0) return {};
    return std::string(reinterpret_cast<const char*>(f.data.data()), f.data.size());
  }
  std::string storedText(int block, int part) const {
    return core::DecodeTextblockText(std::string_view(row(block, part)).substr(24));
  }

  test::OpenDemoWorld world;
  std::unique_ptr<PreviewWindow> preview = std::make_unique<PreviewWindow>();
  std::unique_ptr<TextblockEditor> editor;
};

TEST(TextblockEditor, OpensOnTheFirstPartWithThePreviewFollowingTheText) {
  Editor e;
  EXPECT_TRUE(e.editor->loaded());
  EXPECT_EQ(e.shown("txtNumber"), "1");
  EXPECT_EQ(e.shown("txtPart"), "0");
  EXPECT_EQ(e.editor->TextBytes(), e.storedText(1, 0));
  // CR LF shows as a line break, the escape character as its picture.
  EXPECT_TRUE(e.editor->textBox()->toPlainText().startsWith(QString::fromUtf8("\xE2\x86\x90[1;33m")));
  ASSERT_TRUE(e.preview->isVisible());
  auto sameScreen = [&] {
    core::AnsiScreen expected;
    expected.RenderText(e.editor->TextBytes());
    for (int r = 0; r < core::AnsiScreen::kKeptRows; ++r) {
      for (int c = 0; c < core::AnsiScreen::kColumns; ++c) {
        if (!(e.preview->screen().cell(r, c) == expected.cell(r, c))) return false;
      }
    }
    return e.preview->screen().row() == expected.row() && e.preview->screen().column() == expected.column();
  };
  EXPECT_TRUE(sameScreen());
  EXPECT_EQ(e.preview->screen().cell(0, 0).foreground, (core::Rgb{255, 255, 0}));
  // Typing changes the preview at once.
  QTextCursor end = e.editor->textBox()->textCursor();
  end.movePosition(QTextCursor::End);
  e.editor->textBox()->setTextCursor(end);
  QTest::keyClicks(e.editor->textBox(), "XY");
  EXPECT_TRUE(sameScreen());
  EXPECT_TRUE(e.editor->TextBytes().ends_with("XY"));
  // A closed preview opens again with "Show Preview".
  e.preview->hide();
  e.click("ShowPreview");
  EXPECT_TRUE(e.preview->isVisible());
  EXPECT_TRUE(sameScreen());
  // Closing the editor closes the preview.
  e.editor->close();
  EXPECT_FALSE(e.preview->isVisible());
}

TEST(TextblockEditor, NextOnTheLastPartSavesItAndSaysSo) {
  Editor e;
  e.click("cmdLast");
  const QString block = e.shown("txtNumber");
  const QString part = e.shown("txtPart");
  e.editor->textBox()->setPlainText("The end.");
  e.click("cmdNext");
  EXPECT_EQ(e.world.prompter.texts().back(), "You are at the last record!");
  EXPECT_EQ(e.shown("txtNumber"), block);
  EXPECT_EQ(e.shown("txtPart"), part);
  EXPECT_EQ(e.storedText(block.toInt(), part.toInt()), "The end.");
  EXPECT_EQ(e.editor->textBox()->toPlainText(), "The end.");
  e.click("cmdFirst");
  e.click("cmdPrevious");
  EXPECT_EQ(e.world.prompter.texts().back(), "You are at the first record!");
  EXPECT_EQ(e.shown("txtNumber"), "1");
  // Goto to a part that is not there, and one that is.
  e.gotoPart(9999, 0);
  EXPECT_EQ(e.world.prompter.texts().back(), "Record not found.");
  EXPECT_EQ(e.shown("txtNumber"), "1");
  e.gotoPart(11, 1);
  EXPECT_EQ(e.shown("txtNumber"), "11");
  EXPECT_EQ(e.shown("txtPart"), "1");
}

TEST(TextblockEditor, InsertingAnExistingPartReportsTheDuplicateAndGoesBack) {
  Editor e;
  e.gotoPart(3, 0);
  const std::string before = e.row(3, 0);
  e.world.prompter.clear();
  e.world.prompter.queueInput("11");
  e.world.prompter.queueInput("1");  // block 11 has a part 1 already
  e.click("cmdInsert");
  const auto& shown = e.world.prompter.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "New TextBlock Number");
  EXPECT_EQ(shown[0].title, "Insert");
  EXPECT_EQ(shown[1].text, "New TextBlock Part Number");
  EXPECT_EQ(shown[2].text, "Insert, Error: " + core::StatusText(btrieve::status::kDuplicateKey));
  EXPECT_EQ(e.shown("txtNumber"), "3");
  EXPECT_EQ(e.shown("txtPart"), "0");
  EXPECT_EQ(e.editor->TextBytes(), core::DecodeTextblockText(std::string_view(before).substr(24)));

  // A new part: the key filler, no link and an empty text.
  e.world.prompter.queueInput("11");
  e.world.prompter.queueInput("2");
  e.click("cmdInsert");
  EXPECT_EQ(e.shown("txtNumber"), "11");
  EXPECT_EQ(e.shown("txtPart"), "2");
  EXPECT_EQ(e.editor->textBox()->toPlainText(), "");
  const std::string inserted = e.row(11, 2);
  ASSERT_EQ(inserted.size(), 2024u);
  EXPECT_EQ(inserted.substr(2, 14),
            std::string(core::kTextblockKeyFiller.begin(), core::kTextblockKeyFiller.end()));
  EXPECT_EQ(inserted.substr(20), std::string(2004, '\0'));
  // Cancelling either question inserts nothing.
  e.world.prompter.queueInput(std::nullopt);
  e.click("cmdInsert");
  e.world.prompter.queueInput("20");
  e.world.prompter.queueInput("");
  e.click("cmdInsert");
  EXPECT_EQ(e.row(20, 1), "");
}

TEST(TextblockEditor, ColourButtonsInsertTheirCodesAtTheCaret) {
  Editor e;
  QPlainTextEdit* box = e.editor->textBox();
  box->setPlainText("abc");
  QTextCursor caret = box->textCursor();
  caret.setPosition(0);
  box->setTextCursor(caret);
  e.click("cmdGreen");
  EXPECT_EQ(e.editor->TextBytes(), "\x1b[0;32mabc");
  EXPECT_EQ(box->textCursor().position(), 7);
  EXPECT_EQ(e.editor->focusWidget(), box);

  // "Set Background Color" turns the eight normal colours into background
  // codes; the bright ones stay foreground codes.
  QTest::mouseClick(e.child<QCheckBox>("chkBGColor"), Qt::LeftButton);
  ASSERT_TRUE(e.child<QCheckBox>("chkBGColor")->isChecked());
  e.click("cmdRed");
  e.click("cmdBrightRed");
  e.click("cmdGray");
  e.click("cmdWhite");
  EXPECT_EQ(e.editor->TextBytes(), "\x1b[0;32m\x1b[0;41m\x1b[1;31m\x1b[0;47m\x1b[1;37mabc");

  // A selection is not replaced: the code goes before it. The special buttons
  // do not depend on the check box.
  box->setPlainText("xyz");
  caret = box->textCursor();
  caret.setPosition(1);
  caret.setPosition(3, QTextCursor::KeepAnchor);
  box->setTextCursor(caret);
  e.click("cmdAnsiReset");
  e.click("cmdLinebreak");
  EXPECT_EQ(e.editor->TextBytes(), "x\x1b[0m\nyz");
}

TEST(TextblockEditor, WhatCannotBeStoredIsDroppedOnSave) {
  Editor e;
  e.gotoPart(2, 0);
  QPlainTextEdit* box = e.editor->textBox();
  box->setPlainText("Gold");
  QTextCursor end = box->textCursor();
  end.movePosition(QTextCursor::End);
  box->setTextCursor(end);
  // Typed: alpha (code 224, above what the field stores), the euro sign (not
  // in the code page), a full block (219, kept). What cannot be stored is
  // refused as it is typed.
  for (const char* typed : {"\xCE\xB1", "\xE2\x82\xAC", "\xE2\x96\x88", "!"}) {
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString::fromUtf8(typed), Qt::NoModifier);
  }
  EXPECT_EQ(box->toPlainText(), QString::fromUtf8("Gold\xE2\x96\x88!"));
  e.click("cmdSave");
  EXPECT_EQ(box->toPlainText(), QString::fromUtf8("Gold\xE2\x96\x88!"));
  EXPECT_EQ(e.storedText(2, 0), "Gold\xDB!");
  // The field holds 2,000 bytes (a line break takes two): what goes past
  // them at the caret is not taken.
  QTextCursor caret = box->textCursor();
  caret.setPosition(2);
  box->setTextCursor(caret);
  box->insertPlainText(QString(1000, QLatin1Char('x')) + "\n" + QString(1000, QLatin1Char('y')));
  EXPECT_EQ(e.editor->TextBytes(), "Go" + std::string(1000, 'x') + "\r\n" + std::string(992, 'y') + "ld\xDB!");
}

TEST(TextblockEditor, SavingAnUntouchedPartLeavesItsRowAsItWas) {
  Editor e;
  // A stored text with bytes the decoding skips and bytes after its end.
  core::GameFile& f = e.world.files->file(GameFileId::Textblock);
  ASSERT_NE(e.row(4, 0), "");
  const char odd[] = "\x68\x85\x05\x8e\x40\x07\x9f\x20\x55\x55";  // "H", "e", a skipped byte, "n"...
  std::memcpy(f.data.data() + 24, odd, sizeof odd - 1);
  ASSERT_EQ(f.Call(btrieve::op::kUpdate), 0);
  const std::string before = e.row(4, 0);
  e.gotoPart(4, 0);
  e.click("cmdSave");
  e.click("cmdNext");
  e.click("cmdPrevious");
  EXPECT_EQ(e.shown("txtNumber"), "4");
  EXPECT_EQ(e.row(4, 0), before);
  // Changing the link writes the link and leaves the text's bytes.
  e.child<QLineEdit>("txtLinkTo")->setText("12");
  e.click("cmdSave");
  std::string expected = before;
  expected[20] = 12;
  EXPECT_EQ(e.row(4, 0), expected);
  // A touched text is stored in the field's own form.
  QTest::keyClicks(e.editor->textBox(), "!");
  e.click("cmdSave");
  EXPECT_EQ(e.row(4, 0).substr(24), core::EncodeTextblockText(e.editor->TextBytes()));
  EXPECT_NE(e.row(4, 0).substr(24), before.substr(24));
}

TEST(TextblockEditor, DeleteAndDiscard) {
  Editor e;
  e.gotoPart(6, 0);
  e.editor->textBox()->setPlainText("not kept");
  e.click("cmdDiscard");
  EXPECT_EQ(e.editor->TextBytes(), e.storedText(6, 0));
  e.world.prompter.queueAnswer(core::Answer::No);
  e.click("cmdDelete");
  EXPECT_NE(e.row(6, 0), "");
  e.world.prompter.queueAnswer(core::Answer::Yes);
  e.click("cmdDelete");
  EXPECT_EQ(e.world.prompter.shown().back().text, "Delete this record from database?");
  EXPECT_EQ(e.world.prompter.shown().back().title, "Delete Record?");
  EXPECT_EQ(e.row(6, 0), "");
  EXPECT_EQ(e.shown("txtNumber"), "1");  // back to the first block
}

// Every editor of a file shares the file's one position: a textblock looked
// up elsewhere while A is shown leaves the file standing on B. Delete goes
// back to the shown textblock first, so A is deleted and B stays.
TEST(TextblockEditor, DeleteRemovesTheShownTextblockWhereverTheFileStands) {
  Editor e;
  e.gotoPart(6, 0);
  const std::string b = e.row(7, 0);  // another window reads textblock 7
  ASSERT_NE(b, "");
  ASSERT_EQ(e.shown("txtNumber"), "6");
  e.world.prompter.queueAnswer(core::Answer::Yes);
  e.click("cmdDelete");
  EXPECT_EQ(e.world.prompter.texts(), std::vector<std::string>{"Delete this record from database?"});
  EXPECT_EQ(e.row(6, 0), "");
  EXPECT_EQ(e.row(7, 0), b);

  // The same when the file moves while the question is open: a prompter
  // that reads textblock 8 as it asks.
  struct Reading : core::ScriptedPrompter {
    std::function<void()> whileAsking;
    core::Answer ask(const std::string& text, const std::string& title, core::Buttons buttons,
                     core::Answer preferred, core::Icon icon) override {
      whileAsking();
      return ScriptedPrompter::ask(text, title, buttons, preferred, icon);
    }
  } prompter;
  std::string c;
  prompter.whileAsking = [&] { c = e.row(8, 0); };
  prompter.queueAnswer(core::Answer::Yes);
  TextblockEditor editor(*e.world.files, prompter, [](bool) -> PreviewWindow* { return nullptr; });
  editor.show();
  editor.findChild<QLineEdit*>("txtGotoBlock")->setText("5");
  editor.findChild<QLineEdit*>("txtGotoPart")->setText("0");
  QTest::mouseClick(editor.findChild<QPushButton*>("cmdGoto"), Qt::LeftButton);
  ASSERT_EQ(editor.findChild<QLineEdit*>("txtNumber")->text(), "5");
  QTest::mouseClick(editor.findChild<QPushButton*>("cmdDelete"), Qt::LeftButton);
  ASSERT_NE(c, "");
  EXPECT_EQ(e.row(5, 0), "");
  EXPECT_EQ(e.row(8, 0), c);
}

// Through the main window: Ctrl+T opens the editor with its preview; both
// close together and keep their places under their keys.
TEST(TextblockEditor, OpensFromTheEditMenuWithThePreviewAndClosesWithIt) {
  test::TempDir home;
  test::TempDir world;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message), 0) << message;
  core::SettingsStore store(home / "settings.ini", home.path());
  store.WriteDefaultSettings();
  store.WriteSetting("Settings", "WGPath", world.path().string() + "/");
  // Wider than the preview's 80 columns need (a stored size too small for
  // them is raised).
  store.WriteSetting("Windows", "PreviewWidth", "10200");
  StoreSettings settings(store);
  btrieve::RecordManager manager;
  core::GameFileSet files(manager);
  core::ScriptedPrompter prompter;
  {
    MainWindow window(settings, files, prompter, QString::fromStdString(home.path().string()));
    window.StartUp(false);
    // Room for the windows at their stored places and sizes.
    window.resize(1400, 1000);
    QAction* menu = window.action("mnuTextblocks");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->shortcut(), QKeySequence("Ctrl+T"));
    ASSERT_TRUE(menu->isEnabled());
    menu->trigger();
    QMdiSubWindow* editor = window.windows().find("frmTextblock");
    QMdiSubWindow* preview = window.windows().find("frmPreview");
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(window.area()->activeSubWindow(), editor);
    EXPECT_EQ(editor->windowTitle(), "Textblock Editor");
    EXPECT_EQ(preview->windowTitle(), "Preview Window");
    EXPECT_EQ(preview->width(), ToPixels(10200));
    auto* content = qobject_cast<PreviewWindow*>(preview->widget());
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->screen().cell(0, 0).character, ' ');  // the first block's text
    preview->move(ToPixels(300), ToPixels(450));
    preview->resize(ToPixels(10500), ToPixels(6600));
    editor->move(ToPixels(600), ToPixels(150));
    editor->close();
    QApplication::processEvents();
    EXPECT_EQ(window.windows().find("frmPreview"), nullptr);
    window.ExitProgram();
  }
  EXPECT_EQ(store.ReadSetting("Windows", "PreviewLeft"), "300");
  EXPECT_EQ(store.ReadSetting("Windows", "PreviewTop"), "450");
  EXPECT_EQ(store.ReadSetting("Windows", "PreviewWidth"), "10500");
  EXPECT_EQ(store.ReadSetting("Windows", "PreviewHeight"), "6600");
  EXPECT_EQ(store.ReadSetting("Windows", "TextLeft"), "600");
  EXPECT_EQ(store.ReadSetting("Windows", "TextTop"), "150");
}

}  // namespace
}  // namespace qst::gui
