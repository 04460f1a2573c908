#include "gui/app/menu_shortcuts.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace qst::gui {

namespace {

// Whether an enabled entry of `menu` (or of its submenus) has `pressed` as
// its shortcut.
bool HasShortcut(const QList<QAction*>& actions, const QKeySequence& pressed) {
  for (QAction* a : actions) {
    if (!a->isEnabled()) continue;
    if (a->menu() != nullptr && HasShortcut(a->menu()->actions(), pressed)) return true;
    if (a->shortcut() == pressed) return true;
  }
  return false;
}

// Sees the shortcut override before the focus widget does.
class MenuShortcutsFirst : public QObject {
 public:
  explicit MenuShortcutsFirst(QMenuBar* menus) : QObject(menus), menus_(menus) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    if (menus_ == nullptr || target == nullptr || target->window() != menus_->window()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!menus_->isEnabled() || !HasShortcut(menus_->actions(), QKeySequence(key->keyCombination()))) return false;
    // Left unaccepted, the override lets the shortcut run; the control
    // never sees the key.
    event->ignore();
    return true;
  }

 private:
  QPointer<QMenuBar> menus_;
};

}  // namespace

void GiveMenuShortcutsFirst(QMenuBar* menus) {
  // The override reaches the focus widget first: watching the application
  // sees it before any control does.
  QCoreApplication::instance()->installEventFilter(new MenuShortcutsFirst(menus));
}

}  // namespace qst::gui
