// What the window tour (scripts/screenshots and the window checks) shows in
// the Changes window: the world as a bulk run left it, with a few rows
// changed since, compared with the copy the run kept.
#pragma once

namespace qst::gui {

class ChangesWindow;

// Halves every monster's experience (keeping a backup, as the Monster menu
// does), then renames monster 2, deletes the last monster and adds monster
// 900 in the world's files; lists the backups again and compares with the
// new one, monster 2 chosen and selected. Call it on a demo world only.
void ShowChangesForTour(ChangesWindow& window);

}  // namespace qst::gui
