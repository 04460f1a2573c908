#include "core/records/shop.h"

namespace qst::core {

FieldMap ShopFieldMap() {
  using R = ShopRecord;
  return FieldMapBuilder<R>("Shop")
      .Int(&R::Number, "Number")
      .Text(&R::Name, "Name")
      .Int(&R::Reserved43, "Reserved43")
      .Text(&R::DescA, "DescA")
      .Int(&R::Reserved97, "Reserved97")
      .Text(&R::DescB, "DescB")
      .Int(&R::Reserved150, "Reserved150")
      .Text(&R::DescC, "DescC")
      .Int(&R::Reserved203, "Reserved203")
      .Int(&R::Type, "Type")
      .Int(&R::MinLevel, "MinLevel")
      .Int(&R::MaxLevel, "MaxLevel")
      .Int(&R::Markup, "Markup")
      .Int(&R::Reserved212, "Reserved212")
      .Int(&R::ClassLimit, "ClassLimit")
      .IntArray(&R::Item, "Item")
      .IntArray(&R::ItemMax, "ItemMax")
      .IntArray(&R::ItemNormal, "ItemNormal")
      .IntArray(&R::ItemRegenTime, "ItemRegenTime")
      .IntArray(&R::ItemRegenNumber, "ItemRegenNumber")
      .ByteArray(&R::ItemRegenPercent, "ItemRegenPercent")
      .Build();
}

}  // namespace qst::core
