// The Monster editor: a list editor over the monster file with four tabs
// (general values, drops, spells and attacks with a tab per attack slot,
// messages and abilities), the names of the items, spells, messages and
// textblocks a monster refers to, and the last-killed date and time.
#pragma once

#include "gui/editors/list_editor.h"

namespace qst::core {
class AbilityTable;
}

namespace qst::gui {

class MonsterEditor : public ListEditor {
  Q_OBJECT
 public:
  MonsterEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
                QWidget* parent = nullptr);
};

}  // namespace qst::gui
