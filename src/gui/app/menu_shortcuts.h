// The main window's menu shortcuts come before every control's own keys. A
// line edit takes Ctrl+U as "delete the line" on X11 desktops, a text area
// or a list other keys: pressed in a box, the key would change the box and
// the menu entry (Edit -> Users) would never run. While the focus is in the
// main window, a key that is the shortcut of an enabled menu entry goes to
// that entry.
#pragma once

class QMenuBar;

namespace qst::gui {

// Watches the keys pressed in the window that holds `menus`, for as long as
// the menu bar lives.
void GiveMenuShortcutsFirst(QMenuBar* menus);

}  // namespace qst::gui
