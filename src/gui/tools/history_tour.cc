/*
 * Gives the window something to list by writing three small updates straight to the game files,
 * each under a change source of its own, then reads the list again.
 */
#include "gui/tools/history_tour.h"

#include "btrieve/change_journal.h"
#include "core/data/conversions.h"
#include "gui/tools/history_window.h"

namespace qst::gui {

void ShowHistoryForTour(HistoryWindow& window) {
  namespace bt = qst::btrieve;
  core::GameFileSet& files = window.files();
  // The scope comes first so that the update falls inside it; an item that is not found returns
  // before anything is written.
  auto renameItem = [&files](std::int32_t number, const char* name) {
    const bt::ChangeSourceScope source("Item Editor", "Save");
    core::GameFile& items = files.file(core::GameFileId::Item);
    if (items.GetEqual(number) != bt::status::kSuccess) return;
    items.ToRecord();
    core::WriteFixedText(files.Item.Name, name);
    items.FromRecord();
    items.Call(bt::op::kUpdate);
  };
  renameItem(7, "Glass Sword");
  {
    const bt::ChangeSourceScope source("Monster Editor", "Save");
    core::GameFile& monsters = files.file(core::GameFileId::Monster);
    if (monsters.GetEqual(2) == bt::status::kSuccess) {
      monsters.ToRecord();
      files.Monster.HitPoints = 140;
      monsters.FromRecord();
      monsters.Call(bt::op::kUpdate);
    }
  }
  renameItem(8, "Tin Cup");
  window.Refresh();
  // Row 0 is the newest job; an empty list keeps no selection.
  if (window.jobList()->topLevelItemCount() > 0) window.jobList()->setCurrentItem(window.jobList()->topLevelItem(0));
}

}  // namespace qst::gui
