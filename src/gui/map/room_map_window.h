// The "Mini Map": the room the room editor shows, in the middle of a 3 x 3
// grid with the rooms behind its compass exits around it and those behind
// its up and down exits beside it. The keypad, the arrow keys and the "Move"
// buttons walk the world; where there is no exit a step creates a new room
// or links an existing one, as far as the options allow without asking.
//
// The window is a view over core::RoomMap: the walking, linking and creating
// happen there, on the room file; this window draws what it reads and moves
// the room editor, which takes no input while the map is open.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <functional>
#include <memory>

#include "core/map/room_map.h"

namespace qst::core {
class GameFileSet;
class Prompter;
}  // namespace qst::core

namespace qst::gui {

class MapGrid;
class RoomEditor;
class SettingsWriter;

class RoomMapWindow : public QWidget {
  Q_OBJECT
 public:
  // `storePlacement` writes the window's position under its keys.
  RoomMapWindow(RoomEditor& editor, core::GameFileSet& files, SettingsWriter& settings, core::Prompter& prompter,
                std::function<void()> storePlacement, QWidget* parent = nullptr);
  ~RoomMapWindow() override;

  // One step (a "Move" button, or a key while keypad movement is on).
  void Walk(core::ExitDirection d);
  // "&Goto": the room of the two goto boxes.
  void GotoTyped();
  // "&Close" and Escape: stores the options, "Next New RM #" and the
  // position, then closes.
  void CloseByButton();

  bool keypadOn() const { return keypadOn_; }
  const core::MapOptions& options() const { return options_; }
  const core::MapView& view() const { return map_.view(); }
  // The direction a key stands for while keypad movement is on.
  static std::optional<core::ExitDirection> DirectionOfKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWindow();
  void Redraw();
  // The boxes from the options: checked and enabled.
  void ShowOptions();
  void StoreOptions();
  void StoreNextNewRoom();
  void SetKeypad(bool on);
  void Watch(QObject* object);

  QPointer<RoomEditor> editor_;
  SettingsWriter& settings_;
  core::Prompter& prompter_;
  std::function<void()> storePlacement_;
  core::RoomMap map_;
  core::MapOptions options_;
  bool keypadOn_ = true;
  bool closed_ = false;

  std::array<QCheckBox*, core::kMapOptionCount> optionBoxes_{};
  QLineEdit* gotoMap_ = nullptr;
  QLineEdit* gotoRoom_ = nullptr;
  QLineEdit* nextNewRoom_ = nullptr;
  QPushButton* keypad_ = nullptr;
  MapGrid* grid_ = nullptr;
};

}  // namespace qst::gui
