// Tools, Ability Editor: browse the ability table as a list of ten, and edit
// its rows one at a time; every move stores the shown row at once.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "core/abilities/ability_table.h"

namespace qst::core {
class Prompter;
}

namespace qst::gui {

class SettingsWriter;

class AbilityEditor : public QWidget {
  Q_OBJECT
 public:
  // `store` writes the whole table to its file; it is called after every change.
  AbilityEditor(core::AbilityTable& table, std::function<void()> store, SettingsWriter& settings,
                core::Prompter& prompter, QWidget* parent = nullptr);

  // The note about what the table is for; shown once the window is open.
  // The note shown before the window opens, unless the operator asked not to
  // see it again.
  static void ShowNote(SettingsWriter& settings, core::Prompter& prompter);
  // The note shown before the window when it opens.
  static std::string NoteText();

  QTabWidget* tabs() const { return tabs_; }
  QScrollBar* scroll() const { return scroll_; }
  QLabel* listLabel(int i) const { return list_[static_cast<std::size_t>(i)]; }
  QPlainTextEdit* listDescription() const { return listDescription_; }
  QLineEdit* numberBox() const { return number_; }
  QLineEdit* nameBox() const { return name_; }
  QLineEdit* colourBox(int i) const { return colour_[static_cast<std::size_t>(i)]; }
  QPlainTextEdit* descriptionBox() const { return description_; }

  void First();
  void Previous();
  void Next();
  void Last();
  void AddNew();
  void RemoveLast();
  void ClickLabel(int i);

 private:
  void ShowCurrent();
  void WriteCurrent();
  void FillList(int from, int highlighted = -1);
  void PaintName();
  const core::AbilityRow* RowNumbered(long number);

  core::AbilityTable& table_;
  std::function<void()> store_;
  SettingsWriter& settings_;
  core::Prompter& prompter_;
  QTabWidget* tabs_;
  QScrollBar* scroll_;
  std::array<QLabel*, 10> list_{};
  QPlainTextEdit* listDescription_;
  QLineEdit* number_;
  QLineEdit* name_;
  std::array<QLineEdit*, 3> colour_{};
  QPlainTextEdit* description_;
};

}  // namespace qst::gui
