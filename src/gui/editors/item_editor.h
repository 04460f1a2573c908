// The Item editor: a list editor over the item file with five tabs (general
// values, descriptions and messages, race, class and negated spell lists,
// and twenty ability slots on two tabs).
#pragma once

#include "gui/editors/list_editor.h"

namespace qst::core {
class AbilityTable;
}

namespace qst::gui {

class ItemEditor : public ListEditor {
  Q_OBJECT
 public:
  ItemEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
             QWidget* parent = nullptr);
};

}  // namespace qst::gui
