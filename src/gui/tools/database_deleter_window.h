// The Database Deleter window: a row per game file with its Delete, "All",
// From and To boxes; "&Go" runs core's deleter, showing its progress here.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/tools/database_deleter.h"
#include "gui/widgets/job_controls.h"
#include "gui/widgets/qt_prompter.h"
#include "gui/widgets/status_panels.h"

namespace qst::gui {

class Shell;
class SettingsWriter;

class DatabaseDeleterWindow : public QWidget, public core::Progress {
  Q_OBJECT
 public:
  DatabaseDeleterWindow(Shell& main, core::GameFileSet& files, SettingsWriter& settings,
                        core::Prompter& prompter, QWidget* parent = nullptr);

  // What the window holds now, as core reads it.
  core::DeleterForm form() const;

  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int percent) override;
  void setPanel(int panel, const std::string& text) override;
  void pump() override { pump_.pump(); }
  // "C&ancel" was clicked since the run started.
  bool cancelled() const override { return cancel_->asked(); }
  // The run has ended: Cancel gives way to the window's Close.
  void finished() override { cancel_->Finish(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Row {
    QCheckBox* remove = nullptr;
    QCheckBox* all = nullptr;
    QLineEdit* from = nullptr;
    QLineEdit* to = nullptr;
  };
  void Go();

  Shell& main_;
  core::GameFileSet& files_;
  SettingsWriter& settings_;
  core::Prompter& prompter_;
  std::array<Row, core::kDeleterFileCount> rows_;  // indexed by DeleterFile
  QPushButton* go_;
  QPushButton* close_;
  CancelButton* cancel_;
  QProgressBar* bar_;
  StatusPanels* panels_;
  ThrottledPump pump_;
  InputLock lock_;  // the window's controls while a run goes
};

}  // namespace qst::gui
