// The Spell editor: a list editor over the spell file with a top frame, and
// two pages in one place, the general values (with the growth of minimum,
// maximum and duration computed at the required level and at the cap) and
// the ten ability slots, switched by one button.
#pragma once

#include "gui/editors/list_editor.h"

namespace qst::core {
class AbilityTable;
}

namespace qst::gui {

class SpellEditor : public ListEditor {
  Q_OBJECT
 public:
  SpellEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
              QWidget* parent = nullptr);
};

}  // namespace qst::gui
