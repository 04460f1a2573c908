// The prompter's boxes as the operator meets them: a short message in a
// message box; a long one (tens of thousands of lines, or one line longer
// than the screen is wide) in a box whose text scrolls and which fits the
// screen, answered with the real buttons and keys.
#include "gui/widgets/qt_prompter.h"

#include "gui/widgets/window_look.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qst::gui {
namespace {

// The rooms a mass room edit from room 5 to `to` did not find, a line each.
std::string MissingRooms(int to) {
  std::string text = "These rooms do not exist:";
  for (int room = 5; room <= to; ++room) text += "\r\nRoom " + std::to_string(room) + " of map 1";
  return text;
}

std::string WithPlainBreaks(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

QRect FreeArea(QWidget* box) { return box->screen()->availableGeometry(); }

TEST(QtPrompter, ALongMessageScrollsInABoxThatFitsTheScreen) {
  struct Case {
    const char* name;
    std::string text;
    bool scrolls;
  };
  const Case cases[] = {
      {"a short message", "Complete!", false},
      {"a few lines", MissingRooms(14), false},
      {"about a thousand rooms", MissingRooms(1000), true},
      {"from room 5 to 99999", MissingRooms(99999), true},
      {"one line wider than the screen", "Cannot open " + std::string(20000, 'x') + ".DB", true},
  };
  QWidget parent;
  parent.resize(800, 600);
  parent.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> box(
        BuildMessageBox(c.text, "", core::Buttons::Ok, core::Answer::Ok, core::Icon::Information, &parent));
    box->show();
    QApplication::processEvents();
    const QRect area = FreeArea(box.get());
    EXPECT_LE(box->frameGeometry().width(), area.width());
    EXPECT_LE(box->frameGeometry().height(), area.height());
    auto* scrolling = qobject_cast<ScrollingMessageBox*>(box.get());
    ASSERT_EQ(scrolling != nullptr, c.scrolls);
    if (!c.scrolls) {
      ASSERT_NE(qobject_cast<QMessageBox*>(box.get()), nullptr);
      EXPECT_EQ(static_cast<QMessageBox*>(box.get())->text().toStdString(), c.text);
      continue;
    }
    // The whole text is there and scrolls.
    EXPECT_EQ(scrolling->textBox()->toPlainText().toStdString(), WithPlainBreaks(c.text));
    EXPECT_TRUE(scrolling->textBox()->isReadOnly());
    EXPECT_GT(scrolling->textBox()->verticalScrollBar()->maximum(), 0);
    box->hide();
  }
}

// Each box, shown, is as wide as its title needs, however short its text:
// the titles that were cut ("Creati... Room", "Copy c... ecord", "Enter
// ...umber").
TEST(QtPrompter, EveryBoxIsAsWideAsItsTitle) {
  QWidget parent;
  parent.resize(800, 600);
  parent.show();
  const char* titles[] = {"Creating New Room", "Copy current map to new record", "Enter Existing Map Number",
                          "Changing inventory Key #"};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    std::vector<std::unique_ptr<QDialog>> boxes;
    boxes.emplace_back(BuildMessageBox("1", title, core::Buttons::Ok, core::Answer::Ok, core::Icon::None, &parent));
    boxes.emplace_back(
        BuildMessageBox("Sure?", title, core::Buttons::YesNo, core::Answer::No, core::Icon::Question, &parent));
    boxes.emplace_back(BuildMessageBox(MissingRooms(1000), title, core::Buttons::Ok, core::Answer::Ok,
                                       core::Icon::Information, &parent));
    boxes.emplace_back(BuildInputBox("Map:", title, "1", &parent));
    for (const auto& box : boxes) {
      box->show();
      QApplication::processEvents();
      EXPECT_EQ(box->windowTitle(), title);
      EXPECT_GE(box->width(), TitleBarWidth(title)) << box->metaObject()->className();
      // More than the text of the title alone: room for the title bar's
      // icon and buttons.
      EXPECT_GT(TitleBarWidth(title), QFontMetrics(box->font()).horizontalAdvance(title) + 50);
      box->hide();
    }
  }
}

// Runs `answer` on the modal box once the prompter shows it.
void WhenShown(const std::function<void(QWidget*)>& answer) {
  QTimer::singleShot(0, [answer] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    answer(box);
  });
}

QPushButton* ButtonOf(QWidget* box, QDialogButtonBox::StandardButton which) {
  auto* buttons = box->findChild<QDialogButtonBox*>();
  return buttons != nullptr ? buttons->button(which) : nullptr;
}

TEST(QtPrompter, ALongQuestionIsAnsweredWithItsButtonsAndKeys) {
  QWidget parent;
  parent.show();
  QtPrompter prompter(&parent);
  const std::string question = MissingRooms(3000) + "\r\n\r\nDelete them anyway?";

  bool seen = false;
  WhenShown([&seen](QWidget* box) {
    seen = qobject_cast<ScrollingMessageBox*>(box) != nullptr;
    QPushButton* yes = ButtonOf(box, QDialogButtonBox::Yes);
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
  });
  EXPECT_EQ(prompter.ask(question, "Delete", core::Buttons::YesNo, core::Answer::No, core::Icon::Question),
            core::Answer::Yes);
  EXPECT_TRUE(seen);

  // Escape answers No where there is no Cancel, Cancel where there is one,
  // and closes a message.
  const std::pair<core::Buttons, core::Answer> escapes[] = {{core::Buttons::YesNo, core::Answer::No},
                                                            {core::Buttons::YesNoCancel, core::Answer::Cancel}};
  for (const auto& [buttons, expected] : escapes) {
    WhenShown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(prompter.ask(question, "", buttons, core::Answer::Yes, core::Icon::Question), expected);
  }
  // Enter takes the preferred button.
  WhenShown([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  EXPECT_EQ(prompter.ask(question, "", core::Buttons::YesNo, core::Answer::No, core::Icon::Question),
            core::Answer::No);
  bool closed = false;
  WhenShown([&closed](QWidget* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    closed = true;
  });
  prompter.message(question, core::Icon::Information, "");
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace qst::gui
