/*
 * Stages a world with known differences for the Changes window. A bulk run with scripted answers
 * comes first, then direct edits to the monster file, and last a comparison in which monster 2 is
 * selected and checked.
 */
#include "gui/tools/changes_tour.h"

#include "core/data/conversions.h"
#include "core/data/scripted_prompter.h"
#include "core/tools/bulk_operations.h"
#include "gui/tools/changes_window.h"

namespace qst::gui {

void ShowChangesForTour(ChangesWindow& window) {
  namespace bt = qst::btrieve;
  core::GameFileSet& files = window.files();
  core::ScriptedPrompter prompter;
  prompter.setFallback(core::Answer::Yes);
  // The one typed answer the run gets: divide by 2.
  prompter.queueInput("2");
  core::SilentProgress progress;
  core::ToolHost host{prompter, progress, true, {}, {}};
  core::RunBulkOperation(core::BulkOperation::DivideExp, files, host);

  core::GameFile& monsters = files.file(core::GameFileId::Monster);
  if (monsters.GetEqual(2) == bt::status::kSuccess) {
    monsters.ToRecord();
    core::WriteFixedText(files.Monster.Name, "Cave Troll");
    files.Monster.HitPoints = 120;
    monsters.FromRecord();
    monsters.Call(bt::op::kUpdate);
  }
  if (monsters.Call(bt::op::kGetLast) == bt::status::kSuccess) {
    monsters.ToRecord();
    monsters.Call(bt::op::kDelete);
    // The record still holds the deleted monster's fields, so the insert adds a copy of it under a
    // new number and name.
    files.Monster.Number = 900;
    core::WriteFixedText(files.Monster.Name, "Marsh Wyrm");
    monsters.FromRecord();
    monsters.Call(bt::op::kInsert);
  }

  window.ListBackups();
  window.Compare();
  ChangesView* view = window.view();
  for (const core::FileDiff& file : view->files()) {
    for (const core::RowChange& row : file.rows) {
      if (row.file != core::GameFileId::Monster || row.record.number != 2) continue;
      view->SelectRow(&row);
      QTreeWidgetItem* item = view->tree()->currentItem();
      // The view's itemChanged handler counts this check as it would a click.
      if (item != nullptr) item->setCheckState(0, Qt::Checked);
    }
  }
}

}  // namespace qst::gui
