// What a window does while a long job runs in it: a Cancel button that asks
// the job to stop (the job looks at it between rows) and gives way to Close
// once the job has ended, and a lock that takes
// every other control of the window out of use without disabling the window
// itself, so that the progress it shows is drawn as it is and Cancel works.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace qst::gui {

// The button of a window that runs jobs (object name "cmdCancel"). While a
// job runs it reads "C&ancel": a click notes the request and disables the
// button. Once the job has ended, however it ended, the button no longer
// offers to stop anything; it stands for closing the window instead:
// - given the window's own "&Close" (`close`), it hides, so that the
//   window's Close is the one button that closes it;
// - otherwise it reads "&Close" itself and a click emits closeClicked().
// Before the first job it is as after one.
class CancelButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CancelButton(QWidget* parent, QAbstractButton* close = nullptr);

  // A job starts: "C&ancel" shown, nothing asked yet, the button can be
  // clicked.
  void Arm();
  // The job has ended (done, failed or cancelled).
  void Finish();
  // Whether the operator asked the job to stop since Arm.
  bool asked() const { return asked_; }
  // Whether a job runs: between Arm and Finish.
  bool running() const { return running_; }

 Q_SIGNALS:
  // "&Close" was clicked (only without a window's own Close).
  void closeClicked();

 private:
  QPointer<QAbstractButton> close_;
  bool asked_ = false;
  bool running_ = false;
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
