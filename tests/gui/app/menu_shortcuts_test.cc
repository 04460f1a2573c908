// Every shortcut of the main menu, pressed in every kind of box (line edit,
// number box, drop-down, text area, list): the menu entry runs and the box
// keeps what it held (a line edit's own Ctrl+U would empty it).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/app/window_manager.h"

namespace qst::gui {
namespace {

void Collect(const QList<QAction*>& actions, std::vector<QAction*>& out) {
  for (QAction* a : actions) {
    if (a->menu() != nullptr) Collect(a->menu()->actions(), out);
    if (!a->shortcut().isEmpty()) out.push_back(a);
  }
}

// What a box holds, whatever its kind.
QString Contents(QWidget* box) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
  if (auto* list = qobject_cast<QComboBox*>(box)) return list->currentText();
  if (auto* area = qobject_cast<QPlainTextEdit*>(box)) return area->toPlainText();
  if (auto* entries = qobject_cast<QListWidget*>(box)) return QString::number(entries->currentRow());
  return {};
}

// A box's own key bindings as a desktop's key scheme gives them (on X11
// desktops a line edit takes Ctrl+U as "delete the line"; the offscreen
// platform uses another scheme): the box claims every key through the
// shortcut override and, given the key, does its own thing with it.
struct OwnKeyBindings : QObject {
  int taken = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    // QTest presses the modifier keys on their own first.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Control) {
      ++taken;
      return true;
    }
    return false;
  }
};

TEST(MenuShortcuts, EveryShortcutRunsItsEntryFromEveryKindOfBoxAndTheBoxKeepsItsText) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  MainWindow& window = session.window();
  window.show();
  QApplication::setActiveWindow(&window);
  session.prompter().setFallback(core::Answer::No);
  QMdiSubWindow* items = window.windows().open("frmItem");
  QMdiSubWindow* blocks = window.windows().open("frmTextblock");
  ASSERT_NE(items, nullptr);
  ASSERT_NE(blocks, nullptr);
  struct Box {
    QMdiSubWindow* window;
    QWidget* box;
  };
  const Box boxes[] = {
      {items, items->widget()->findChild<QLineEdit*>("txtName")},
      {items, items->widget()->findChild<QLineEdit*>("txtSpeed")},
      {items, items->widget()->findChild<QComboBox*>("txtType")},
      {items, items->widget()->findChild<QListWidget*>("lstDatabase")},
      {blocks, blocks->widget()->findChild<QPlainTextEdit*>("txtAnsi")},
      {blocks, blocks->widget()->findChild<QLineEdit*>("txtNumber")},
  };
  std::vector<QAction*> actions;
  Collect(window.menuBar()->actions(), actions);
  ASSERT_GE(actions.size(), 17u);
  for (const bool claimed : {false, true}) {
  for (const Box& b : boxes) {
    ASSERT_NE(b.box, nullptr);
    OwnKeyBindings bindings;
    if (claimed) b.box->installEventFilter(&bindings);
    for (QAction* a : actions) {
      if (!a->isEnabled()) continue;
      window.area()->setActiveSubWindow(b.window);
      b.box->setFocus();
      ASSERT_TRUE(b.box->hasFocus()) << b.box->objectName().toStdString();
      const QString before = Contents(b.box);
      int triggered = 0;
      const auto connection = QObject::connect(a, &QAction::triggered, [&triggered] { ++triggered; });
      const QKeyCombination key = a->shortcut()[0];
      QTest::keyClick(b.box, key.key(), key.keyboardModifiers());
      QObject::disconnect(connection);
      EXPECT_EQ(triggered, 1) << a->objectName().toStdString() << " in " << b.box->objectName().toStdString();
      EXPECT_EQ(Contents(b.box), before) << a->objectName().toStdString() << " in " << b.box->objectName().toStdString();
    }
    EXPECT_EQ(bindings.taken, 0) << b.box->objectName().toStdString();
  }
  }
  // Edit -> Users opened its window.
  EXPECT_NE(window.windows().find("frmUser"), nullptr);
}

}  // namespace
}  // namespace qst::gui
