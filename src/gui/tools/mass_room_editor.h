// The Mass Room Editor: every value box behind a check box, written into each
// room of a range; or the range deleted. The window is built from the check
// boxes core lists (MassRoomGroups) and runs core's operations.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/records/room.h"
#include "core/tools/mass_room_edit.h"
#include "gui/widgets/job_controls.h"
#include "gui/widgets/qt_prompter.h"
#include "gui/widgets/status_panels.h"

class QCheckBox;
class QLineEdit;

namespace qst::gui {

class Shell;
class SettingsWriter;

class MassRoomEditor : public QWidget, public core::Progress {
  Q_OBJECT
 public:
  MassRoomEditor(Shell& main, core::GameFileSet& files, SettingsWriter& settings, core::Prompter& prompter,
                 QWidget* parent = nullptr);

  // What the window holds now, as core reads it.
  core::MassRoomForm form() const;

  // The status bar: file name and current room.
  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int) override {}
  void setPanel(int panel, const std::string& text) override;
  void pump() override { pump_.pump(); }
  // "C&ancel" was clicked since the run started.
  bool cancelled() const override { return cancel_->asked(); }
  // The run has ended: Cancel gives way to the window's Close.
  void finished() override { cancel_->Finish(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Group {
    QCheckBox* check;
    std::vector<QWidget*> boxes;
  };
  QWidget* Box(std::size_t group, std::size_t box) const { return groups_[group].boxes[box]; }
  // The check box and value boxes of the group named `checkBox`.
  const Group& GroupNamed(const char* checkBox) const;
  QWidget* BuildGeneral();
  QWidget* BuildExits();
  QWidget* BuildPlaced();
  QWidget* BuildItems();
  QWidget* BuildOther();
  void Run(bool remove);

  Shell& main_;
  core::GameFileSet& files_;
  SettingsWriter& settings_;
  core::Prompter& prompter_;
  core::RoomRecord scratch_{};  // the fields the groups are bound to; only their layout is used
  std::vector<core::MassRoomGroup> layout_;
  std::vector<Group> groups_;
  QLineEdit* map_;
  QLineEdit* from_;
  QLineEdit* to_;
  QPushButton* go_;
  QPushButton* close_;
  QPushButton* deleteRange_;
  CancelButton* cancel_;
  StatusPanels* panels_;
  ThrottledPump pump_;
  InputLock lock_;  // the window's controls while a run goes
};

}  // namespace qst::gui
