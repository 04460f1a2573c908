// The "Room Editor": one room of the room file at a time, stepped through in
// key order (map, then room), by map and room number, or one room up or down
// within the map; new rooms, copies of the shown room onto new or existing
// rooms, and the room map, which walks the world from the room shown here.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <optional>

#include "core/records/room.h"
#include "gui/editors/step_editor.h"

namespace qst::gui {

class RoomEditor : public StepEditor {
  Q_OBJECT
 public:
  // `openMap` opens the map window over this editor.
  RoomEditor(core::GameFileSet& files, core::Prompter& prompter, std::function<void()> openMap,
             QWidget* parent = nullptr);

  // Shows the room in the room file's data buffer: every control from it,
  // with the names beside the numbers. The map window moves this editor
  // from room to room through it.
  void DispRoomInfo() { ShowRow(); }
  // The key of the room shown. Throws RuntimeFailure when a box does not
  // hold a key.
  core::RoomKey ShownRoom() const;
  // While the map window is open this window takes no input.
  void SetMapOpen(bool open);

  // The buttons that are more than a step of the base.
  void GotoTyped();         // "&Goto": the room of the two goto boxes
  // Goes to room `room` of map `map` as "&Goto" does; whether it is shown.
  bool GotoRoom(std::int64_t map, std::int64_t room);
  void StepRoom(int by);    // "&+ 1 room", "&- 1 room": within the map
  void Insert();            // "&Insert"
  void Delete();            // "&Delete"
  void CopyToNew();         // "Copy &2 New"
  void CopyToExisting();    // "Cop&y 2 Exist"
  void CopyDescription();   // "Copy Descrip&tion"
  void OpenMap();           // "&MAP"

 Q_SIGNALS:
  // The window is about to save and close: the map window closes first.
  void closing();
  // A room is shown (also when the Mini Map moves this editor): the World
  // Map follows it.
  void roomShown(int map, int room);

 protected:
  std::vector<std::uint8_t> ShownKey() const override;
  void ShowUnbound() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildGeneralPage();
  QWidget* BuildExitsPage();
  QWidget* BuildPlacedPage();
  QWidget* BuildItemsPage();
  QWidget* BuildOtherPage();
  // Asks for a map and a room number (empty answers stop: nothing), proposing
  // the shown map and the shown room + 1.
  std::optional<core::RoomKey> AskRoom(const std::string& mapPrompt, const std::string& roomPrompt,
                                       const std::string& title);
  // The name of the item whose number `item` holds, beside its box.
  core::FieldBinding ItemName(core::FieldRef item);
  // Reads the window into the shared record, with no current monsters.
  void TakeWithoutMonsters();

  std::function<void()> openMap_;
  QLineEdit* map_ = nullptr;
  QLineEdit* room_ = nullptr;
  QLineEdit* gotoMap_ = nullptr;
  QLineEdit* gotoRoom_ = nullptr;
  std::vector<QString> descNames_;
};

}  // namespace qst::gui
