/*
 * Keeps the latest title, label and percentage, so that Open can give them to a window that
 * appears later, and passes each on at once when one is shown. Panel texts wait in panels_ until
 * Flush sends and empties them. Once the window is gone shownWindow() gives null, and the setters
 * only store.
 */
#include "gui/tools/window_progress.h"

#include <QApplication>
#include <QDateTime>

#include "gui/widgets/shell.h"

namespace qst::gui {

void WindowProgress::setTitle(const std::string& caption) {
  title_ = caption;
  if (core::Progress* shown = shownWindow()) shown->setTitle(caption);
}

void WindowProgress::setLabel(const std::string& text) {
  label_ = text;
  if (core::Progress* shown = shownWindow()) shown->setLabel(text);
}

void WindowProgress::setValue(int percent) {
  value_ = percent;
  if (core::Progress* shown = shownWindow()) shown->setValue(percent);
}

void WindowProgress::setPanel(int panel, const std::string& text) {
  panels_[panel == 1 ? 0 : 1] = text;
  if (panel == 1) Flush();  // the file name changes seldom: at once
}

void WindowProgress::pump() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // After a call at 1000 ms the next to get through is at 1016. The starting value -1 lets the
  // first one pass.
  if (last_ >= 0 && now - last_ < 16) return;
  last_ = now;
  Flush();
  if (core::Progress* shown = shownWindow()) {
    shown->pump();
  } else {
    QApplication::processEvents();
  }
}

bool WindowProgress::cancelled() const { return shownWindow() != nullptr && shownWindow()->cancelled(); }

void WindowProgress::finished() {
  if (core::Progress* shown = shownWindow()) shown->finished();
}

void WindowProgress::Open() {
  shown_ = window_.OpenProgress(cancellable_);
  shownObject_ = dynamic_cast<QObject*>(shown_);
  shown_->setTitle(title_);
  shown_->setLabel(label_);
  shown_->setValue(value_);
  Flush();
}

void WindowProgress::Close() {
  window_.CloseProgress();
  shown_ = nullptr;
  shownObject_ = nullptr;
}

void WindowProgress::Flush() {
  core::Progress* shown = shownWindow();
  if (shown == nullptr) return;
  for (int i = 0; i < 2; ++i) {
    if (panels_[i]) shown->setPanel(i + 1, *panels_[i]);
    // Emptied once sent, so an unchanged text is not sent again.
    panels_[i].reset();
  }
}

}  // namespace qst::gui
