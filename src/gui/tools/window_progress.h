// Progress of a long operation in the main window's shared progress window:
// what the operation sets before the window opens is shown when it opens, and
// the row counter, which changes with every row, reaches the window only when
// events run (about 60 times a second), so that painting never slows the work.
#pragma once

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <array>
#include <optional>
#include <string>

#include "core/data/prompter.h"

namespace qst::gui {

class Shell;

class WindowProgress : public core::Progress {
 public:
  // `cancellable`: the window offers Cancel, and the job looks at it.
  explicit WindowProgress(Shell& window, bool cancellable = true)
      : window_(window), cancellable_(cancellable) {}

  void setTitle(const std::string& caption) override;
  void setLabel(const std::string& text) override;
  void setValue(int percent) override;
  void setPanel(int panel, const std::string& text) override;
  void pump() override;
  // Cancel in the progress window was clicked since it opened.
  bool cancelled() const override;
  // The job has ended: the progress window offers Close instead of Cancel.
  void finished() override;

  void Open();
  void Close();

 private:
  void Flush();

  Shell& window_;
  bool cancellable_;
  // The window shown; the operator may close it (its Close) before the job
  // lets go of it, so it is looked at only while it lives.
  core::Progress* shownWindow() const { return shownObject_ ? shown_ : nullptr; }

  core::Progress* shown_ = nullptr;
  QPointer<QObject> shownObject_;
  std::string title_, label_;
  int value_ = 0;
  std::array<std::optional<std::string>, 2> panels_;
  qint64 last_ = -1;
};

}  // namespace qst::gui
