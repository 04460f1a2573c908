// A list editor over a fresh small demo world, shown offscreen, driven with
// real mouse and key clicks; the rows of the game files as they stand.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/abilities/ability_table.h"
#include "gui/editors/list_editor.h"
#include "support/demo_world.h"

namespace qst::gui {

namespace bt = qst::btrieve;
using core::GameFileId;

inline const std::string kOverflow = "Error 6, Overflow -- One of your values is too large";

// Changes the stored row of a record in place (before an editor opens, or
// behind its back).
inline void ChangeRow(core::GameFileSet& files, GameFileId id, int number,
                      const std::function<void(std::vector<std::uint8_t>&)>& change) {
  core::GameFile& f = files.file(id);
  ASSERT_EQ(f.GetEqual(number), 0);
  change(f.data);
  ASSERT_EQ(f.Call(bt::op::kUpdate), 0);
}

// An editor of type E over a fresh demo world, shown offscreen.
template <typename E>
struct Editor {
  explicit Editor(const std::function<void(core::GameFileSet&)>& prepare = {}) {
    if (prepare) prepare(*world.files);
    world.prompter.clear();
    if constexpr (std::is_constructible_v<E, core::GameFileSet&, core::AbilityTable&, core::Prompter&>) {
      editor = std::make_unique<E>(*world.files, abilities, world.prompter);
    } else {
      editor = std::make_unique<E>(*world.files, world.prompter);
    }
    editor->show();
    QApplication::setActiveWindow(editor.get());
  }
  core::GameFileSet& files() { return *world.files; }
  core::ScriptedPrompter& prompter() { return world.prompter; }
  QLineEdit* box(const char* name) const { return editor->template findChild<QLineEdit*>(name); }
  QComboBox* dropDown(const char* name) const { return editor->template findChild<QComboBox*>(name); }
  QCheckBox* checkBox(const char* name) const { return editor->template findChild<QCheckBox*>(name); }
  void click(const char* button) {
    QTest::mouseClick(editor->template findChild<QPushButton*>(button), Qt::LeftButton);
  }
  // Clicks list entry `row` with the mouse.
  void pick(int row) {
    QListWidget* list = editor->list();
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  void retype(const char* name, const QString& text) {
    QLineEdit* b = box(name);
    b->setFocus();
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Delete);
    QTest::keyClicks(b, text);
  }
  // The stored row of a record, as the file holds it now.
  std::vector<std::uint8_t> row(GameFileId id, int number) {
    core::GameFile& f = files().file(id);
    EXPECT_EQ(f.GetEqual(number), 0);
    return f.data;
  }
  void writeRow(GameFileId id, int number, const std::function<void(std::vector<std::uint8_t>&)>& change) {
    ChangeRow(files(), id, number, change);
  }
  core::RaceRecord race(int number) {
    row(GameFileId::Race, number);
    files().file(GameFileId::Race).ToRecord();
    return files().Race;
  }
  core::ClassRecord klass(int number) {
    row(GameFileId::Class, number);
    files().file(GameFileId::Class).ToRecord();
    return files().Class;
  }

  test::OpenDemoWorld world;
  core::AbilityTable abilities = core::AbilityTable::Defaults();
  std::unique_ptr<E> editor;
};

inline std::int16_t Int16At(const std::vector<std::uint8_t>& row, std::size_t offset) {
  std::int16_t v;
  std::memcpy(&v, row.data() + offset, 2);
  return v;
}

// A value of a row, as the file holds it.
template <typename T>
T ValueAt(const std::vector<std::uint8_t>& row, std::size_t offset) {
  T v;
  std::memcpy(&v, row.data() + offset, sizeof v);
  return v;
}

template <typename T>
void SetValueAt(std::vector<std::uint8_t>& row, std::size_t offset, T v) {
  std::memcpy(row.data() + offset, &v, sizeof v);
}

// Fills the given byte ranges [from, to) of a row with a pattern that no
// field of a demo world holds.
inline void FillRanges(std::vector<std::uint8_t>& row,
                       std::initializer_list<std::pair<std::size_t, std::size_t>> ranges) {
  for (const auto& [from, to] : ranges) {
    for (std::size_t i = from; i < to; ++i) row[i] = static_cast<std::uint8_t>(0xA0 + i % 50);
  }
}

}  // namespace qst::gui
