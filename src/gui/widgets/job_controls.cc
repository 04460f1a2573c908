/*
 * A click during a job only sets a flag, which the job has to poll through asked(). Arm and Finish
 * bracket the job and decide what a click means. InputLock records what it disables, and a second
 * Lock before Unlock does nothing.
 */
#include "gui/widgets/job_controls.h"

#include <algorithm>

namespace qst::gui {

CancelButton::CancelButton(QWidget* parent, QAbstractButton* close) : QPushButton("C&ancel", parent), close_(close) {
  setObjectName("cmdCancel");
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (!running_) {
      Q_EMIT closeClicked();
      return;
    }
    asked_ = true;
    setEnabled(false);
  });
  Finish();
}

void CancelButton::Arm() {
  running_ = true;
  asked_ = false;
  setText("C&ancel");
  setEnabled(true);
  if (close_) show();
}

// Leaves asked_ alone, so a cancelled job can still be told from a completed one until the next
// Arm.
void CancelButton::Finish() {
  running_ = false;
  if (close_) {
    // The window's own Close closes it; this one would only repeat it.
    setEnabled(false);
    hide();
  } else {
    setText("&Close");
    setEnabled(true);
  }
}

void InputLock::Lock(QWidget* root, std::initializer_list<QWidget*> keep) {
  if (locked_) return;
  locked_ = true;
  LockInside(root, std::vector<QWidget*>(keep));
}

void InputLock::LockInside(QWidget* parent, const std::vector<QWidget*>& keep) {
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow()) continue;
    if (std::find(keep.begin(), keep.end(), child) != keep.end()) continue;
    const bool holdsKept = std::any_of(keep.begin(), keep.end(), [child](QWidget* k) {
      return k != nullptr && child->isAncestorOf(k);
    });
    // Disabling a widget also disables its descendants, so one that holds a kept widget is entered
    // instead.
    if (holdsKept) {
      LockInside(child, keep);
    } else if (!child->testAttribute(Qt::WA_ForceDisabled)) {
      // Widgets already disabled explicitly are not recorded, so Unlock leaves them disabled.
      child->setEnabled(false);
      disabled_.emplace_back(child);
    }
  }
}

void InputLock::Unlock() {
  for (const QPointer<QWidget>& widget : disabled_) {
    // Null when the widget was destroyed while locked.
    if (widget) widget->setEnabled(true);
  }
  disabled_.clear();
  locked_ = false;
}

}  // namespace qst::gui
