// Messages, questions and input boxes in real dialog windows.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/data/prompter.h"

class QMessageBox;
class QInputDialog;

namespace qst::gui {

// The boxes the prompter shows, built in one place so that pictures and
// tests see exactly what the operator sees.
QMessageBox* BuildMessageBox(const std::string& text, const std::string& title, core::Buttons buttons,
                             core::Answer preferred, core::Icon icon, QWidget* parent);
QInputDialog* BuildInputBox(const std::string& prompt, const std::string& title, const std::string& proposed,
                            QWidget* parent);

class QtPrompter : public core::Prompter {
 public:
  explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }

  void message(const std::string& text, core::Icon icon, const std::string& title) override;
  core::Answer ask(const std::string& text, const std::string& title, core::Buttons buttons,
                   core::Answer preferred, core::Icon icon) override;
  std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                   const std::string& proposed) override;

 private:
  QPointer<QWidget> parent_;
};

// Progress of long work shown in a window; pump() lets window events run at
// most about 60 times a second so painting does not slow the work.
class ThrottledPump {
 public:
  void pump();

 private:
  qint64 last_ = -1;
};

}  // namespace qst::gui
