// What a ChangesView shows, as text the tests compare.
#pragma once

#include <QTableWidget>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "gui/tools/changes_view.h"

namespace qst::gui {

// The tree, a line per file and per row: "Items (WCCITEM2.DB)|4 rows",
// "Item 7 (Glass Sword)|changed".
inline std::vector<std::string> ChangesTreeText(const ChangesView& view) {
  std::vector<std::string> out;
  const QTreeWidget* tree = view.tree();
  for (int f = 0; f < tree->topLevelItemCount(); ++f) {
    const QTreeWidgetItem* file = tree->topLevelItem(f);
    out.push_back((file->text(0) + "|" + file->text(1)).toStdString());
    for (int r = 0; r < file->childCount(); ++r) {
      out.push_back((file->child(r)->text(0) + "|" + file->child(r)->text(1)).toStdString());
    }
  }
  return out;
}

// The fields table of the selected row, a line per field:
// "Name|Glass Sword|Rusty".
inline std::vector<std::string> ChangesFieldsText(const ChangesView& view) {
  std::vector<std::string> out;
  const QTableWidget* t = view.fieldTable();
  for (int r = 0; r < t->rowCount(); ++r) {
    out.push_back((t->item(r, 0)->text() + "|" + t->item(r, 1)->text() + "|" + t->item(r, 2)->text()).toStdString());
  }
  return out;
}

}  // namespace qst::gui
