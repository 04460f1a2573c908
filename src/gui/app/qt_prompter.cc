/*
 * Puts the core's prompts on screen as modal Qt dialogs. Small helpers translate the core's
 * enumerations into Qt's, the two Build functions put a box together without showing it, and the
 * QtPrompter methods run that box with exec() and translate the result back. Each method holds its
 * box in a unique_ptr, so the dialog is gone when the method returns. ThrottledPump stands apart:
 * it lets long work process window events at a limited rate.
 */
#include "gui/app/qt_prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QInputDialog>
#include <QMessageBox>
#include <memory>

namespace qst::gui {
namespace {

QString Title(const std::string& title) {
  return title.empty() ? QCoreApplication::applicationName() : QString::fromStdString(title);
}

QMessageBox::Icon IconOf(core::Icon icon) {
  switch (icon) {
    case core::Icon::Information: return QMessageBox::Information;
    case core::Icon::Exclamation: return QMessageBox::Warning;
    case core::Icon::Critical: return QMessageBox::Critical;
    case core::Icon::Question: return QMessageBox::Question;
    case core::Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(core::Answer a) {
  switch (a) {
    case core::Answer::Yes: return QMessageBox::Yes;
    case core::Answer::No: return QMessageBox::No;
    case core::Answer::Cancel: return QMessageBox::Cancel;
    case core::Answer::Ok: break;
  }
  return QMessageBox::Ok;
}

}  // namespace

// The caller receives the box unshown and has to delete it, unless a parent does so first. The
// preferred answer should be among the chosen buttons, since Qt can only make a button the default
// if the box has it.
QMessageBox* BuildMessageBox(const std::string& text, const std::string& title, core::Buttons buttons,
                             core::Answer preferred, core::Icon icon, QWidget* parent) {
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  switch (buttons) {
    case core::Buttons::Ok: set = QMessageBox::Ok; break;
    case core::Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case core::Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case core::Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
  }
  auto* box = new QMessageBox(IconOf(icon), Title(title), QString::fromStdString(text), set, parent);
  box->setDefaultButton(ButtonOf(preferred));
  return box;
}

QInputDialog* BuildInputBox(const std::string& prompt, const std::string& title, const std::string& proposed,
                            QWidget* parent) {
  auto* box = new QInputDialog(parent);
  box->setWindowTitle(Title(title));
  box->setLabelText(QString::fromStdString(prompt));
  box->setTextValue(QString::fromStdString(proposed));
  box->setInputMode(QInputDialog::TextInput);
  return box;
}

void QtPrompter::message(const std::string& text, core::Icon icon, const std::string& title) {
  std::unique_ptr<QMessageBox> box(BuildMessageBox(text, title, core::Buttons::Ok, core::Answer::Ok, icon, parent_));
  box->exec();
}

core::Answer QtPrompter::ask(const std::string& text, const std::string& title, core::Buttons buttons,
                             core::Answer preferred, core::Icon icon) {
  std::unique_ptr<QMessageBox> box(BuildMessageBox(text, title, buttons, preferred, icon, parent_));
  // exec() returns the standard button that ended the box. Escape counts as Cancel where there is
  // one and as No in a Yes/No box; an Ok button reaches the default branch.
  switch (box->exec()) {
    case QMessageBox::Yes: return core::Answer::Yes;
    case QMessageBox::No: return core::Answer::No;
    case QMessageBox::Cancel: return core::Answer::Cancel;
    default: return core::Answer::Ok;
  }
}

std::optional<std::string> QtPrompter::input(const std::string& prompt, const std::string& title,
                                             const std::string& proposed) {
  std::unique_ptr<QInputDialog> box(BuildInputBox(prompt, title, proposed, parent_));
  // Cancelling gives no value, while accepting an empty field gives an empty string, so callers
  // can tell the two apart.
  if (box->exec() != QDialog::Accepted) return std::nullopt;
  return box->textValue().toStdString();
}

void ThrottledPump::pump() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A negative last_ means no pump has run yet, so the first call goes through. After a run at
  // 1000 ms, a call at 1010 returns at once and one at 1016 runs.
  if (last_ >= 0 && now - last_ < 16) return;
  // Noted before the events run, so that a handler which itself calls pump() finds the new time
  // and does not nest straight away.
  last_ = now;
  QCoreApplication::processEvents();
}

}  // namespace qst::gui
