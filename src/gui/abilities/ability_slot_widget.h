// One ability slot as editors place it: the number box, the ability's name
// in its colour (also a search box with completion) and the value box.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include "core/abilities/ability_table.h"

namespace qst::gui {

class AbilitySlotWidget : public QWidget {
  Q_OBJECT
 public:
  AbilitySlotWidget(core::AbilityTable& table, int slot, QWidget* parent = nullptr);

  QLineEdit* numberBox() const { return number_; }
  QLineEdit* nameBox() const { return name_; }
  QLineEdit* valueBox() const { return value_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showAbility();
  void showRow(const core::AbilityRow& row);
  void commitCurrent();
  void complete();

  core::AbilityTable& table_;
  QLineEdit* number_;
  QLineEdit* name_;
  QLineEdit* value_;
  bool updating_ = false;
};

}  // namespace qst::gui
