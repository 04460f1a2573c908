// The User editor: a list editor over the user file, keyed by BBS name, with
// seven tabs (general values, items and keys, spellbook, abilities, maps,
// worn items, misc). Inventory, keys and spellbook are lists edited slot by
// slot through prompts; a character can be copied to another BBS account.
#pragma once

#include <QTreeWidget>
#include <array>
#include <cstdint>

#include "gui/editors/list_editor.h"

namespace qst::core {
class AbilityTable;
}

namespace qst::gui {

class UserEditor : public ListEditor {
  Q_OBJECT
 public:
  UserEditor(core::GameFileSet& files, core::AbilityTable& abilities, core::Prompter& prompter,
             QWidget* parent = nullptr);

  // The slot lists of the Items and Spells tabs.
  enum class SlotKind { Item, Key, Spell };
  QTreeWidget* slotList(SlotKind kind) const { return slots_[static_cast<std::size_t>(kind)].list; }
  // The buttons' actions on the selected slot of a list, and on all its slots.
  void EditSlot(SlotKind kind);
  void ClearSlots(SlotKind kind);
  // "C&opy": the shown character to another BBS account.
  void Copy();

 protected:
  void ShowUnbound() override;
  void TakeUnbound() override;
  bool UnboundEdited() const override;

 private:
  // The working copy of one slot list: taken from the record when a user is
  // shown, changed by the slot prompts and "Clear All", and taken into the
  // record re-read by a save.
  struct Slots {
    QTreeWidget* list = nullptr;
    std::vector<std::int32_t> number;  // the stored bits (a spell number sign-extended)
    std::vector<std::int16_t> uses;    // items and keys only
    // The same as the shown user held them.
    std::vector<std::int32_t> shownNumber;
    std::vector<std::int16_t> shownUses;
  };
  void RebuildSlots(SlotKind kind);

  std::array<Slots, 3> slots_;
  QLineEdit* experience_ = nullptr;
  QLineEdit* magicResistance_ = nullptr;
};

}  // namespace qst::gui
