// One ability slot as editors place it: the number box, the ability's name
// in its colour (also a search box with completion) and the value box. The
// three boxes stand in three columns of their page's grid, so that headings
// and slots share columns.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <vector>

#include "core/abilities/ability_table.h"

class QGridLayout;

namespace qst::gui {

class AbilitySlot : public QObject {
  Q_OBJECT
 public:
  // The three boxes are made children of `parent`; `slot` numbers their names.
  AbilitySlot(core::AbilityTable& table, int slot, QWidget* parent);

  QLineEdit* numberBox() const { return number_; }
  QLineEdit* nameBox() const { return name_; }
  QLineEdit* valueBox() const { return value_; }
  // Places the three boxes in `row` of `grid`, from `column` on.
  void PlaceIn(QGridLayout* grid, int row, int column = 0);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showAbility();
  void showRow(const core::AbilityRow& row);
  void commitCurrent();
  void complete();
  void showUnmatched(const QString& typed);

  core::AbilityTable& table_;
  QLineEdit* number_;
  QLineEdit* name_;
  QLineEdit* value_;
  bool updating_ = false;
  // The last completion found nothing: leaving the box keeps the slot's number.
  bool unmatched_ = false;
};

// `count` ability slots over the shared table in the columns of `grid` from
// `firstRow` on; with `headings`, a row of the headings "#", "Name" and
// "Value" comes first, each over its column.
std::vector<AbilitySlot*> AddAbilitySlots(core::AbilityTable& abilities, int count, QWidget* parent,
                                          QGridLayout* grid, int firstRow = 0, bool headings = false);

}  // namespace qst::gui
