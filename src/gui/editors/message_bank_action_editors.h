// The "Message Editor", the "Bankbook Editor" and the "Action Editor": three
// small stepping editors that show one record at a time and step through
// their file in key order, as the room editor does. They share their button
// rows, Insert's starting row and Delete; each declares its window, its
// messages and its binding table.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/editors/step_editor.h"

class QHBoxLayout;

namespace qst::gui {

class SmallStepEditor : public StepEditor {
  Q_OBJECT
 public:
  // "&Save": saves, then shows the record as the file holds it (the
  // bankbook editor only saves).
  virtual void SaveClicked() { SaveAndShow(); }
  // "&Insert" and "&Goto" as each editor has them.
  virtual void Insert() = 0;
  virtual void GotoTyped() {}
  // "Dis&card": the shown record again as stored, without saving.
  virtual void DiscardShown() { Discard(); }
  // Saves the shown record, asks, and deletes it; then the first record,
  // or empty controls when the file holds none any more.
  void Delete();

  QPushButton* button(const char* name) const { return findChild<QPushButton*>(name); }

 protected:
  SmallStepEditor(StepEditorSpec spec, core::GameFileSet& files, core::GameFileId id, core::Prompter& prompter,
                  QWidget* parent);
  // The row "&Goto" [goto box] ... "&First" "&Previous" "&Next" "&Last".
  QHBoxLayout* StepRow(QLineEdit* gotoBox, const QString& gotoLabel = {});
  // The row "&Insert" "&Delete" "&Save" "Dis&card".
  QHBoxLayout* RecordRow();

  // The row a new record starts from, after saving the shown record first:
  // the shown record as just saved, or an empty row when none is shown.
  std::vector<std::uint8_t> RowForInsert();
  // Inserts `row` after `change` has set the new record's fields in the
  // shared record, and shows it. True when inserted.
  bool InsertRow(const std::vector<std::uint8_t>& row, const std::function<void()>& change);

  const StepEditorSpec spec_;
};

class MessageEditor : public SmallStepEditor {
  Q_OBJECT
 public:
  MessageEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);
  void Insert() override;
  // Saves first even with no message shown (the re-read's message), then
  // goes to the message of the goto box.
  void GotoTyped() override;

 protected:
  std::vector<std::uint8_t> ShownKey() const override;

 private:
  QLineEdit* goto_;
  QLineEdit* number_;
};

class BankEditor : public SmallStepEditor {
  Q_OBJECT
 public:
  BankEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);
  void SaveClicked() override;
  void Insert() override;

 protected:
  // Bankbooks are written where the file stands and never read by key.
  std::vector<std::uint8_t> ShownKey() const override { return {}; }
};

class ActionEditor : public SmallStepEditor {
  Q_OBJECT
 public:
  ActionEditor(core::GameFileSet& files, core::Prompter& prompter, QWidget* parent = nullptr);
  void Insert() override;
  void GotoTyped() override;
  // A failed discard leaves no action shown: moves stop saving first.
  void DiscardShown() override;

 protected:
  std::vector<std::uint8_t> ShownKey() const override;

 private:
  QLineEdit* goto_;
  QLineEdit* word_;
};

}  // namespace qst::gui
