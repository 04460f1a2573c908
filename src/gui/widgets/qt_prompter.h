// Messages, questions and input boxes in real dialog windows.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include "core/data/prompter.h"

class QInputDialog;

namespace qst::gui {

// The boxes the prompter shows, built in one place so that pictures and
// tests see exactly what the operator sees. A message box for a short text;
// for a long one (many lines, or more than a message box can lay out on the
// screen) a box whose text scrolls and which fits the screen. Either box's
// exec() gives the QMessageBox::StandardButton chosen.
QDialog* BuildMessageBox(const std::string& text, const std::string& title, core::Buttons buttons,
                         core::Answer preferred, core::Icon icon, QWidget* parent);

// The box of a long message: the icon, the text in a read-only box that
// scrolls ("txtMessage"), and the buttons, at most the size of the screen's
// free area.
class ScrollingMessageBox : public QDialog {
  Q_OBJECT
 public:
  ScrollingMessageBox(const QString& text, const QString& title, QMessageBox::StandardButtons buttons,
                      QMessageBox::StandardButton preferred, QMessageBox::Icon icon, QWidget* parent);
  QPlainTextEdit* textBox() const { return text_; }

 protected:
  // Escape gives what it gives in a message box: Cancel, else No, else OK.
  void reject() override;

 private:
  QPlainTextEdit* text_;
  QMessageBox::StandardButtons buttons_;
};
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
