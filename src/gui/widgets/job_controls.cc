/*
 * Gives a running job a cancel flag and a lock on its window's controls. Arm clears the flag and a
 * click sets it; Lock records in disabled_ what it switches off, and Unlock works from that list.
 */
#include "gui/widgets/job_controls.h"

#include <algorithm>

namespace qst::gui {

CancelButton::CancelButton(QWidget* parent) : QPushButton("C&ancel", parent) {
  setObjectName("cmdCancel");
  setAutoDefault(false);
  setEnabled(false);
  connect(this, &QPushButton::clicked, this, [this] {
    asked_ = true;
    setEnabled(false);
  });
}

void CancelButton::Arm() {
  asked_ = false;
  setEnabled(true);
}

void CancelButton::Disarm() { setEnabled(false); }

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
    // Disabling a parent disables its children too, so one that holds a kept widget stays enabled
    // and only its other contents are locked.
    if (holdsKept) {
      LockInside(child, keep);
    } else if (!child->testAttribute(Qt::WA_ForceDisabled)) {
      child->setEnabled(false);
      disabled_.emplace_back(child);
    }
  }
}

void InputLock::Unlock() {
  for (const QPointer<QWidget>& widget : disabled_) {
    // A widget deleted while the lock was held reads as null here.
    if (widget) widget->setEnabled(true);
  }
  disabled_.clear();
  locked_ = false;
}

}  // namespace qst::gui
