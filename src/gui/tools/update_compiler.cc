#include "gui/tools/update_compiler.h"

#include <QDateTime>

#include <array>
#include <optional>

#include "core/update/update_file.h"
#include "gui/app/child_windows.h"
#include "gui/app/main_window.h"

namespace qst::gui {

namespace {

// The compiler's progress in the shared progress window: what is set before
// the window opens is shown when it opens, and the counter of rows, which
// changes with every row, reaches the window only when events run (about 60
// times a second), so that painting never slows the run.
class WindowProgress : public core::Progress {
 public:
  explicit WindowProgress(MainWindow& window) : window_(window) {}

  void setTitle(const std::string& caption) override {
    title_ = caption;
    if (shown_ != nullptr) shown_->setTitle(caption);
  }
  void setLabel(const std::string& text) override {
    label_ = text;
    if (shown_ != nullptr) shown_->setLabel(text);
  }
  void setValue(int percent) override {
    value_ = percent;
    if (shown_ != nullptr) shown_->setValue(percent);
  }
  void setPanel(int panel, const std::string& text) override {
    auto& pending = panels_[panel == 1 ? 0 : 1];
    pending = text;
    if (panel == 1) Flush();  // the file name changes seldom: at once
  }
  void pump() override {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (last_ >= 0 && now - last_ < 16) return;
    last_ = now;
    Flush();
    if (shown_ != nullptr) shown_->pump();
  }

  void Open() {
    shown_ = window_.OpenProgress();
    shown_->setTitle(title_);
    shown_->setLabel(label_);
    shown_->setValue(value_);
    Flush();
  }
  void Close() {
    window_.CloseProgress();
    shown_ = nullptr;
  }

 private:
  void Flush() {
    if (shown_ == nullptr) return;
    for (int i = 0; i < 2; ++i) {
      if (panels_[i]) shown_->setPanel(i + 1, *panels_[i]);
      panels_[i].reset();
    }
  }

  MainWindow& window_;
  ProgressWindow* shown_ = nullptr;
  std::string title_, label_;
  int value_ = 0;
  std::array<std::optional<std::string>, 2> panels_;
  qint64 last_ = -1;
};

}  // namespace

std::function<void()> UpdateFileCompiler(MainWindow& window, core::SettingsSource& settings,
                                         core::GameFileSet& files, core::Prompter& prompter) {
  return [&window, &settings, &files, &prompter] {
    WindowProgress progress(window);
    core::CompileOptions options;
    options.shell.closeChildWindows = [&window] { window.windows().closeOthers("none"); };
    options.shell.enableMainWindow = [&window](bool enabled) { window.setEnabled(enabled); };
    options.shell.showProgress = [&progress] { progress.Open(); };
    options.shell.closeProgress = [&progress] { progress.Close(); };
    core::CompileUpdateFile(files, settings, prompter, progress, options);
  };
}

}  // namespace qst::gui
