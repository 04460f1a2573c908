// The child windows that belong to no editor: help windows, About, splash,
// the logo strip and the shared progress window.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include "core/data/prompter.h"
#include "gui/widgets/job_controls.h"
#include "gui/widgets/qt_prompter.h"
#include "gui/widgets/status_panels.h"

class QStatusBar;
class QFrame;

namespace qst::gui {

inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 6;
inline constexpr int kVersionRevision = 6;
QString VersionText();  // "0.6.6"

// A resizable window showing one read-only help text.
class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  HelpWindow(const QString& title, const QString& text, QWidget* parent = nullptr);
  QPlainTextEdit* textBox() const { return text_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPlainTextEdit* text_;
};

class AboutWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AboutWindow(QWidget* parent = nullptr);
  static QString ContactAddress();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scrollCredits();

  QFrame* clip_;
  QLabel* credits_;
  QTimer timer_;
};

class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SplashWindow(QWidget* parent = nullptr);
};

class ProgressWindow : public QWidget, public core::Progress {
  Q_OBJECT
 public:
  explicit ProgressWindow(QWidget* parent = nullptr);

  // A new job: nothing asked of it yet; Cancel shown when it can be cancelled.
  void Start(bool cancellable);
  // The job has ended: its button reads "&Close" and closes the window.
  void finished() override { cancel_->Finish(); }

  void setTitle(const std::string& caption) override;
  void setLabel(const std::string& text) override;
  void setValue(int percent) override;
  void setPanel(int panel, const std::string& text) override;
  void pump() override { pump_.pump(); }
  // "C&ancel" was clicked since the job started.
  bool cancelled() const override { return cancel_->asked(); }

  QLabel* caption() const { return caption_; }
  QProgressBar* bar() const { return bar_; }
  QLabel* panel(int n) const { return panels_->panel(n); }
  CancelButton* cancelButton() const { return cancel_; }

 private:
  QLabel* caption_;
  QProgressBar* bar_;
  CancelButton* cancel_;
  StatusPanels* panels_;
  ThrottledPump pump_;
};

}  // namespace qst::gui
