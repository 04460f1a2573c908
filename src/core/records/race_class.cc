#include "core/records/race_class.h"

namespace qst::core {

FieldMap RaceFieldMap() {
  using R = RaceRecord;
  return FieldMapBuilder<R>("Race")
      .Int(&R::Number, "Number")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved31, "Reserved31")
      .Int(&R::MinIntellect, "MinIntellect")
      .Int(&R::MinWillpower, "MinWillpower")
      .Int(&R::MinStrength, "MinStrength")
      .Int(&R::MinHealth, "MinHealth")
      .Int(&R::MinAgility, "MinAgility")
      .Int(&R::MinCharm, "MinCharm")
      .Int(&R::HpBonus, "HpBonus")
      .Int(&R::Reserved46, "Reserved46")
      .IntArray(&R::Ability, "Ability")
      .Int(&R::Cp, "Cp")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Int(&R::Reserved92, "Reserved92")
      .Int(&R::Reserved96, "Reserved96")
      .Int(&R::ExpChart, "ExpChart")
      .Int(&R::Reserved100, "Reserved100")
      .Int(&R::MaxIntellect, "MaxIntellect")
      .Int(&R::MaxWillpower, "MaxWillpower")
      .Int(&R::MaxStrength, "MaxStrength")
      .Int(&R::MaxHealth, "MaxHealth")
      .Int(&R::MaxAgility, "MaxAgility")
      .Int(&R::MaxCharm, "MaxCharm")
      .Int(&R::Reserved114, "Reserved114")
      .Int(&R::Reserved118, "Reserved118")
      .Int(&R::Reserved122, "Reserved122")
      .Build();
}

FieldMap ClassFieldMap() {
  using R = ClassRecord;
  return FieldMapBuilder<R>("Class")
      .Int(&R::Number, "Number")
      .Text(&R::Name, "Name")
      .Byte(&R::Reserved31, "Reserved31")
      .Int(&R::MinHP, "MinHP")
      .Int(&R::HPRange, "HPRange")
      .Int(&R::ExpPercent, "ExpPercent")
      .Int(&R::Reserved38, "Reserved38")
      .Int(&R::Reserved40, "Reserved40")
      .Int(&R::Reserved42, "Reserved42")
      .IntArray(&R::Ability, "Ability")
      .Int(&R::MagicType, "MagicType")
      .Int(&R::MagicLevel, "MagicLevel")
      .Int(&R::Weapon, "Weapon")
      .Int(&R::Armour, "Armour")
      .Int(&R::Combat, "Combat")
      .IntArray(&R::AbilityValue, "AbilityValue")
      .Int(&R::Reserved94, "Reserved94")
      .Int(&R::Reserved96, "Reserved96")
      .Int(&R::Reserved98, "Reserved98")
      .Int(&R::TitleText, "TitleText")
      .Build();
}

}  // namespace qst::core
