// Access keys in the real main window: a child window's own keys win over
// the menu bar's while it has the focus, the menu bar keeps the others, and
// no two captions of one window share a key.
#include "gui/widgets/access_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "gui/app/demo_session.h"
#include "gui/app/window_tour.h"

namespace qst::gui {
namespace {

// Makes `child` the active child window with the focus on its first control
// that takes it, as after a click into the window.
void FocusInto(MainWindow& main, QMdiSubWindow* child) {
  main.activateWindow();
  QApplication::processEvents();
  main.area()->setActiveSubWindow(child);
  for (QWidget* w : child->widget()->findChildren<QWidget*>()) {
    if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) {
      w->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
  QApplication::processEvents();
}

// The menu the key opened, if any, closed again.
QString OpenedMenu(MainWindow& main) {
  QString opened;
  if (QAction* a = main.menuBar()->activeAction()) opened = a->text();
  if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
    opened = popup->title();
    popup->close();
  }
  return opened;
}

template <typename T>
T* Find(QMdiSubWindow* child, const char* name) {
  return child->widget()->findChild<T*>(name);
}

struct KeyCase {
  const char* window;
  const char* tab;  // the tab shown first (in the window's main tab control), or null
  Qt::Key key;
  const char* button;  // the control the key must click
};

// The keys the menu bar also has (File, Edit, Tools, Help) and the two the
// User editor's buttons shared, each clicking its control in its window.
TEST(AccessKeys, AChildWindowsOwnKeyClicksItsControlAndNotTheMenu) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  MainWindow& main = session.window();
  const KeyCase cases[] = {
      {"frmRoom", nullptr, Qt::Key_F, "cmdFirst"},
      {"frmRoom", "General", Qt::Key_T, "cmdCopyDescription"},
      {"frmTextblock", nullptr, Qt::Key_F, "cmdFirst"},
      {"frmTextblock", nullptr, Qt::Key_H, "ShowPreview"},
      {"frmUser", nullptr, Qt::Key_S, "cmdSave"},
      {"frmUser", nullptr, Qt::Key_C, "cmdDiscard"},
      {"frmUser", nullptr, Qt::Key_O, "cmdCopy"},
      {"frmUser", "Spells", Qt::Key_P, "cmdEditSpell"},
      {"frmMessage", nullptr, Qt::Key_F, "cmdFirst"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " Alt+" + QKeySequence(c.key).toString().toStdString());
    QMdiSubWindow* child = main.windows().open(c.window);
    ASSERT_NE(child, nullptr);
    if (c.tab != nullptr) {
      auto* tabs = child->widget()->findChild<QTabWidget*>();
      ASSERT_NE(tabs, nullptr);
      for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i).remove('&') == c.tab) tabs->setCurrentIndex(i);
      }
    }
    auto* button = Find<QAbstractButton>(child, c.button);
    ASSERT_NE(button, nullptr);
    FocusInto(main, child);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(&main, c.key, Qt::AltModifier);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(OpenedMenu(main), QString());
    // Whatever the click opened (a preview, a map) closes with the window.
    main.windows().closeOthers("none");
    QApplication::processEvents();
  }
}

// A key the child window does not have still opens the menu; with no child
// window open, the menu's keys are the menu's.
TEST(AccessKeys, AKeyTheChildWindowLacksOpensTheMenu) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  MainWindow& main = session.window();
  QMdiSubWindow* room = main.windows().open("frmRoom");
  ASSERT_NE(room, nullptr);
  FocusInto(main, room);
  QTest::keyClick(&main, Qt::Key_H, Qt::AltModifier);
  EXPECT_EQ(OpenedMenu(main), "&Help");
  room->close();
  QApplication::processEvents();
  main.activateWindow();
  QApplication::processEvents();
  QTest::keyClick(&main, Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(OpenedMenu(main), "&File");
}

// Where a key reached: the control itself, the buddy of a label, the tab of
// a tab bar.
bool Reached(const AccessKey& key) {
  if (auto* tabs = qobject_cast<QTabBar*>(key.control)) return tabs->currentIndex() == key.tab;
  QWidget* focus = QApplication::focusWidget();
  if (auto* label = qobject_cast<QLabel*>(key.control)) return focus == label->buddy();
  if (qobject_cast<QGroupBox*>(key.control) != nullptr) return focus != nullptr && key.control->isAncestorOf(focus);
  return focus == key.control;
}

// Every key of every child window, on every page, reaches its control with
// the menu bar present. The controls' signals are held meanwhile, so that
// no key starts what its control does.
TEST(AccessKeys, EveryKeyOfEveryChildWindowReachesItsControl) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  MainWindow& main = session.window();
  std::set<QString> windowsWithKeys;
  TourEveryWindow(main, [&](const QString& name, QWidget* window) {
    auto* child = qobject_cast<QMdiSubWindow*>(window);
    if (child == nullptr || !main.area()->subWindowList().contains(child)) return;
    FocusInto(main, child);
    for (const AccessKey& key : VisibleAccessKeys(child)) {
      if (!key.control->isEnabled()) continue;
      SCOPED_TRACE((name + " " + key.caption).toStdString());
      const QList<QWidget*> held = child->widget()->findChildren<QWidget*>();
      for (QWidget* w : held) w->blockSignals(true);
      auto* tabs = qobject_cast<QTabBar*>(key.control);
      const int tabWas = tabs != nullptr ? tabs->currentIndex() : -1;
      auto* button = qobject_cast<QAbstractButton*>(key.control);
      const bool checkedWas = button != nullptr && button->isChecked();
      QTest::keyClick(&main, Qt::Key(key.key[0].key()), Qt::AltModifier);
      EXPECT_TRUE(Reached(key));
      EXPECT_EQ(OpenedMenu(main), QString());
      if (tabs != nullptr) tabs->setCurrentIndex(tabWas);
      if (button != nullptr) button->setChecked(checkedWas);
      for (QWidget* w : held) w->blockSignals(false);
      windowsWithKeys.insert(name.section('-', 0, 0));
    }
  });
  // The tour reached the editors and the tools, with their keys.
  for (const char* name : {"frmRoom", "frmTextblock", "frmUser", "frmShop", "frmSpell", "frmMassRoomEditor", "frmChanges"}) {
    EXPECT_TRUE(windowsWithKeys.count(name)) << name;
  }
}

// In every window and page of the tour, no two captions on the screen share
// an access key (a shared key only moves the focus between them).
TEST(AccessKeys, NoTwoCaptionsOfAWindowShareAKey) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  int stops = 0;
  TourEveryWindow(session.window(), [&](const QString& name, QWidget* window) {
    ++stops;
    std::map<QKeySequence, QString> seen;
    for (const AccessKey& key : VisibleAccessKeys(window)) {
      auto [at, added] = seen.emplace(key.key, key.caption);
      EXPECT_TRUE(added) << name.toStdString() << ": \"" << key.caption.toStdString() << "\" and \""
                         << at->second.toStdString() << "\" share " << key.key.toString().toStdString();
    }
  });
  EXPECT_GT(stops, 20);
}

// The check itself: two captions with one key are found, a doubled '&' is
// no key, a label without a buddy and a hidden control have none.
TEST(AccessKeys, TheKeysOfAWindowAreItsCaptionsOnTheScreen) {
  QWidget window;
  auto* save = new QPushButton("&Save", &window);
  auto* spell = new QPushButton("Edit &Spell", &window);
  new QPushButton("Salt && Pepper", &window);
  new QLabel("&Name", &window);
  auto* buddy = new QLabel("&Room", &window);
  buddy->setBuddy(save);
  auto* hidden = new QPushButton("&Hidden", &window);
  hidden->hide();
  auto* frame = new QGroupBox("&Frame", &window);
  window.show();
  std::vector<std::pair<QString, QWidget*>> found;
  for (const AccessKey& k : VisibleAccessKeys(&window)) found.emplace_back(k.key.toString(), k.control);
  const std::vector<std::pair<QString, QWidget*>> expected = {
      {"Alt+S", save}, {"Alt+S", spell}, {"Alt+R", buddy}, {"Alt+F", frame}};
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace qst::gui
