// The "World Map" (Tools menu): every room of one map at once, laid out by
// its exits, with broken and one-way exits, unreachable rooms and special
// rooms marked. The map is picked from a list that gives each map's room
// count; the view zooms (wheel, buttons) and pans (drag, scroll bars), and
// paints only what is in sight, with less detail the further it is zoomed
// out: room numbers from a small scale on, names once zoomed in. A click
// selects a room and shows its name, number and exits; a double click opens
// it in the Room editor. The view follows the room the Room editor (or the
// Mini Map, through it) shows.
//
// From the keyboard, in the view: the arrow keys go along the selected
// room's exits north, south, east and west, Page Up and Page Down along Up
// and Down (to another map too), Enter opens the selected room, Home goes
// to the map's first room; + and - zoom. "Next Problem" steps through the
// map's broken exits, one-way exits and unreachable rooms. The line under
// the search box tells what the search found and the last step did.
//
// The window is a view over core: the layout (core/map/world_layout) and the
// drawing (core/map/world_map_drawing), painted through paint/map_painter as
// the PNG pictures of quillstone-cli map-image are.
#pragma once

#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/check/room_exits.h"
#include "core/map/world_layout.h"

namespace qst::core {
class GameFileSet;
class Prompter;
}  // namespace qst::core

namespace qst::gui {

class WorldMapView;
class MapItem;

class WorldMapWindow : public QWidget {
  Q_OBJECT
 public:
  // `openRoom` shows a room in the Room editor (which saves the room it
  // shows first); false when it could not.
  WorldMapWindow(core::GameFileSet& files, core::Prompter& prompter, std::function<bool(core::RoomKey)> openRoom,
                 QWidget* parent = nullptr);
  ~WorldMapWindow() override;

  // Reads the list of maps again and lays the map shown out anew.
  void Reload();
  // Shows map `map`; false (and nothing changes) when it has no rooms.
  bool ShowMap(std::int32_t map);
  // The room another window shows: its map, laid out again when the room
  // is new to the picture or its exits have changed, with the room selected
  // and in view.
  void FollowRoom(core::RoomKey key);
  // Selects the room of the layout at `index` (-1: none) and shows what it
  // is; with `centre`, scrolls it to the middle of the view.
  void SelectRoom(int index, bool centre);
  // Opens the selected room in the Room editor.
  void OpenSelected();
  // The rooms whose number is the search text, or whose name holds it, are
  // marked; FindNext selects the next of them after the one selected.
  void FindNext();
  // Selects the room behind the selected room's exit `slot` (on its own
  // map, or another), with the view following; false (and the status line
  // says why) when there is none.
  bool Walk(std::size_t slot);
  // Selects the room of the map's next problem: its broken exits, then its
  // one-way exits, then its unreachable rooms, each by room number and
  // exit; after the last, the first again.
  void NextProblem();
  // Zooms by `factor` around the middle of the view (the selected room
  // stays in view); ShowWholeMap fits the whole map into the view.
  void ZoomBy(double factor);
  void ShowWholeMap();

  const core::WorldLayout& layout() const { return layout_; }
  int selected() const { return selected_; }
  // Pixels per unit of the drawing.
  double scale() const;
  const std::vector<bool>& found() const { return found_; }

  QListWidget* mapList() const { return maps_; }
  QLineEdit* findBox() const { return find_; }
  // The status line: what the search found, where Find Next or Next
  // Problem is, what a step could not do.
  QLabel* foundLabel() const { return foundLabel_; }
  QLabel* summary() const { return summary_; }
  QPlainTextEdit* roomText() const { return room_; }
  QGraphicsView* view() const;
  // Where room `index` stands in the view (its box's middle, view pixels).
  QPoint RoomInView(int index) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWindow();
  // Reads the list of maps; false (after the message) when the room file
  // could not be read.
  bool ReadMaps();
  void FillMapList();
  // Reads and lays out map `map`; false after the message on a failure.
  bool LayOut(std::int32_t map);
  void ShowRoomText();
  void Mark();
  void CentreOn(int index);
  // Whether room `index` stands wholly in the view.
  bool InView(int index) const;
  // A problem of the map: room `room`, exit `exit` (its index in the
  // layout's exits), or the room itself (-1).
  struct Problem {
    int room;
    int exit;
  };
  std::vector<Problem> Problems() const;
  void SetScale(double scale);

  core::GameFileSet& files_;
  core::Prompter& prompter_;
  std::function<bool(core::RoomKey)> openRoom_;
  core::WorldRooms world_;
  std::vector<std::pair<std::int32_t, std::size_t>> mapCounts_;
  core::WorldLayout layout_;
  int selected_ = -1;
  std::vector<bool> found_;
  int problem_ = -1;  // the problem Next Problem went to last
  bool filling_ = false;
  bool placed_ = false;

  QListWidget* maps_ = nullptr;
  QLineEdit* find_ = nullptr;
  QLabel* foundLabel_ = nullptr;
  QLabel* summary_ = nullptr;
  QPlainTextEdit* room_ = nullptr;
  QPushButton* open_ = nullptr;
  WorldMapView* view_ = nullptr;
  MapItem* item_ = nullptr;
};

}  // namespace qst::gui
