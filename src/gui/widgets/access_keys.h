// Access keys: the letter marked with '&' in a caption, pressed with Alt.
// A button clicks, a label moves the focus to its buddy, a frame to its
// first control, a tab shows its page. The main window's menu bar has access
// keys of its own (Alt+F for File); a child window's own keys come first
// while the focus is in it.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QMdiArea;
class QWidget;

namespace qst::gui {

struct AccessKey {
  QKeySequence key;    // Alt+letter
  QWidget* control;    // a button, a label with a buddy, a frame, or a tab bar
  int tab = -1;        // the tab of a tab bar
  QString caption;     // the caption as written, with its '&'
};

// The access keys of the controls inside `window` that are on the screen
// now (a control on a hidden page has none until its page shows), in the
// order of the window's children.
std::vector<AccessKey> VisibleAccessKeys(const QWidget* window);

// Does what the key does to its control, as a key no other control shares.
void TriggerAccessKey(const AccessKey& key);

// Gives the child window that has the focus the first refusal of every
// Alt+letter: when one of its controls on the screen has that access key,
// the key goes there (to the first of them that is enabled) and the menu bar
// never sees it; otherwise the key goes on as it would (to the menu bar).
class ChildAccessKeys : public QObject {
 public:
  // Watches the keys pressed in the main window that holds `area`.
  explicit ChildAccessKeys(QMdiArea* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QMdiArea> area_;
};

}  // namespace qst::gui
