#include "gui/widgets/access_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

namespace qst::gui {
namespace {

void AddKey(std::vector<AccessKey>& keys, QWidget* control, const QString& caption, int tab = -1) {
  const QKeySequence key = QKeySequence::mnemonic(caption);
  if (!key.isEmpty()) keys.push_back({key, control, tab, caption});
}

// The key pressed as an access key would be written (Alt+F), or empty when
// it is not one: Alt alone, or Alt and Shift on a key that is not a letter
// ("&+").
QKeySequence PressedAccessKey(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
  if (mods != Qt::AltModifier && (letter || mods != (Qt::AltModifier | Qt::ShiftModifier))) return {};
  if (key == 0 || key >= Qt::Key_Escape) return {};  // not a printable key
  return QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
}

bool Usable(const AccessKey& key) {
  if (!key.control->isEnabled()) return false;
  if (auto* tabs = qobject_cast<QTabBar*>(key.control)) return tabs->isTabEnabled(key.tab);
  return true;
}

}  // namespace

std::vector<AccessKey> VisibleAccessKeys(const QWidget* window) {
  std::vector<AccessKey> keys;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      AddKey(keys, w, button->text());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->buddy() != nullptr) AddKey(keys, w, label->text());
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      AddKey(keys, w, group->title());
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabVisible(i)) AddKey(keys, w, tabs->tabText(i), i);
      }
    }
  }
  return keys;
}

void TriggerAccessKey(const AccessKey& key) {
  QWidget* control = key.control;
  control->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  if (auto* tabs = qobject_cast<QTabBar*>(control)) {
    tabs->setCurrentIndex(key.tab);
    return;
  }
  if (auto* label = qobject_cast<QLabel*>(control)) control = label->buddy();
  if (auto* group = qobject_cast<QGroupBox*>(control)) {
    if (group->isCheckable()) {
      group->setChecked(!group->isChecked());
      return;
    }
    // The frame's first control that takes the focus.
    for (QWidget* next = group->nextInFocusChain(); next != group; next = next->nextInFocusChain()) {
      if (group->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
          (next->focusPolicy() & Qt::TabFocus) != 0) {
        next->setFocus(Qt::ShortcutFocusReason);
        return;
      }
    }
    return;
  }
  if (control->focusPolicy() != Qt::NoFocus) control->setFocus(Qt::ShortcutFocusReason);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) button->click();
}

ChildAccessKeys::ChildAccessKeys(QMdiArea* area) : QObject(area), area_(area) {
  // The key reaches the focus widget first, then its parents: watching the
  // application sees it before any of them, and before the menu bar's
  // access keys are looked up.
  QCoreApplication::instance()->installEventFilter(this);
}

bool ChildAccessKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (area_ == nullptr || target == nullptr || target->window() != area_->window()) return false;
  const QKeySequence pressed = PressedAccessKey(static_cast<QKeyEvent*>(event));
  if (pressed.isEmpty()) return false;
  QMdiSubWindow* child = area_->activeSubWindow();
  QWidget* focus = QApplication::focusWidget();
  if (child == nullptr || focus == nullptr || (focus != child && !child->isAncestorOf(focus))) return false;
  for (const AccessKey& key : VisibleAccessKeys(child)) {
    if (key.key != pressed || !Usable(key)) continue;
    // The override keeps the key from the shortcuts (the menu bar's among
    // them); the key press that follows it does the work.
    if (event->type() == QEvent::KeyPress) TriggerAccessKey(key);
    event->accept();
    return true;
  }
  return false;
}

}  // namespace qst::gui
