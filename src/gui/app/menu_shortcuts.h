// The main window's menu shortcuts come before every control's own keys. A
// line edit takes Ctrl+U as "delete the line", a text area Ctrl+E, a list
// Ctrl+A: pressed in a box, the key would change the box and the menu entry
// (Edit -> Users) would never run. While the focus is in the main window, a
// key that is the shortcut of an enabled menu entry goes to that entry.
#pragma once

#include <QObject>
#include <QPointer>

class QMenuBar;

namespace qst::gui {

class MenuShortcutsFirst : public QObject {
 public:
  // Watches the keys pressed in the window that holds `menus`.
  explicit MenuShortcutsFirst(QMenuBar* menus);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QMenuBar> menus_;
};

}  // namespace qst::gui
