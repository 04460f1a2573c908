// The Shop editor: a list editor over the shop file with a top frame and two
// pages in one place, the general values and the twenty item slots, which
// show ten at a time on two pages of their own.
#pragma once

#include "gui/editors/list_editor.h"

namespace qst::gui {

class ShopEditor : public ListEditor {
  Q_OBJECT
 public:
  ShopEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);
};

}  // namespace qst::gui
