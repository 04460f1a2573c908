// What a window does while a long job runs in it: a Cancel button that asks
// the job to stop (the job looks at it between rows), and a lock that takes
// every other control of the window out of use without disabling the window
// itself, so that the progress it shows is drawn as it is and Cancel works.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace qst::gui {

// "C&ancel" (object name "cmdCancel"): disabled until a job arms it; a click
// notes the request and disables the button again.
class CancelButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CancelButton(QWidget* parent);

  // A job starts: nothing asked yet, the button can be clicked.
  void Arm();
  // The job has ended: the button rests.
  void Disarm();
  // Whether the operator asked the job to stop since Arm.
  bool asked() const { return asked_; }

 private:
  bool asked_ = false;
};

// Disables the controls of a window while a job runs and gives back exactly
// those it disabled (a control disabled for its own reasons stays so).
class InputLock {
 public:
  // Every widget inside `root` except those of `keep` and the widgets that
  // hold them.
  void Lock(QWidget* root, std::initializer_list<QWidget*> keep);
  void Unlock();
  bool locked() const { return locked_; }

 private:
  void LockInside(QWidget* parent, const std::vector<QWidget*>& keep);

  std::vector<QPointer<QWidget>> disabled_;
  bool locked_ = false;
};

}  // namespace qst::gui
