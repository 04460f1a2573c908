// What the window tour (scripts/screenshots and the window checks) shows in
// the History window: a few jobs made by the editors, as an operator's
// session leaves them, the newest selected with its rows.
#pragma once

namespace qst::gui {

class HistoryWindow;

// Renames item 7 and item 8 and changes monster 2's hit points, each a job
// of its own named for the editor that would make it, then reads the list
// again with the newest job selected. Call it on a demo world only.
void ShowHistoryForTour(HistoryWindow& window);

}  // namespace qst::gui
