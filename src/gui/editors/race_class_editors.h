// The Race editor and the Class editor: list editors over the race and class
// files, each its declaration, its binding table and its layout.
#pragma once

#include "gui/editors/list_editor.h"

namespace qst::gui {

class RaceEditor : public ListEditor {
  Q_OBJECT
 public:
  RaceEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
             QWidget* parent = nullptr);
};

class ClassEditor : public ListEditor {
  Q_OBJECT
 public:
  ClassEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
              QWidget* parent = nullptr);
};

}  // namespace qst::gui
