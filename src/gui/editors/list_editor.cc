#include "gui/editors/list_editor.h"

#include <QCloseEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "btrieve/change_journal.h"
#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/data/write_transaction.h"
#include "core/refs/reference_index.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {
namespace bt = qst::btrieve;

ListEditor::ListEditor(ListEditorSpec spec, core::GameFileSet& files, core::Prompter& prompter, QWidget* parent)
    : RecordForm(files, spec.file, prompter, parent), spec_(std::move(spec)) {
  setWindowTitle(spec_.caption);
  DeclareWindow(this, WindowFrame::Fixed, spec_.widthTwips, spec_.heightTwips);
  search_ = new QLineEdit(this);
  search_->setObjectName("txtSearch");
  search_->setPlaceholderText("number or name");
  list_ = new QListWidget(this);
  list_->setObjectName("lstDatabase");
  // Every entry is one line of the same height: the list need not measure each.
  list_->setUniformItemSizes(true);
  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  insert_ = button("cmdInsert", "&Insert");
  delete_ = button("cmdDelete", "&Delete");
  save_ = button("cmdSave", "&Save");
  discard_ = button("cmdDiscard", "Dis&card");
  jumpLast_ = new QCheckBox("Jump to Last", this);
  jumpLast_->setObjectName("chkJumpLast");

  auto* left = new QVBoxLayout;
  left->addWidget(search_);
  left->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons_ = buttons;
  for (QWidget* w : {static_cast<QWidget*>(insert_), static_cast<QWidget*>(delete_), static_cast<QWidget*>(save_),
                     static_cast<QWidget*>(discard_)}) {
    if (w == insert_ && !spec_.insertButton) {
      insert_->hide();
      continue;
    }
    buttons->addWidget(w);
  }
  auto* right = new QVBoxLayout;
  body_ = new QVBoxLayout;
  right->addLayout(body_, 1);
  right->addLayout(buttons);
  right->addWidget(jumpLast_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  // The list is as wide as its widest entry; the tabs take the rest.
  layout->addLayout(left, 0);
  layout->addLayout(right, 1);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_ && row >= 0) Guarded([this, row] { Select(row); });
  });
  connect(save_, &QPushButton::clicked, this, [this] { Guarded([this] { Save(); }); });
  connect(discard_, &QPushButton::clicked, this, [this] { Guarded([this] { Discard(); }); });
  connect(insert_, &QPushButton::clicked, this, [this] { Guarded([this] { Insert(); }); });
  connect(delete_, &QPushButton::clicked, this, [this] { Guarded([this] { Delete(); }); });
  search_->installEventFilter(this);
  // The list is as wide as the longest entry any record can have, so that
  // no record shown or renamed makes it (or the window) wider.
  FitListToEntry(list_, WidestEntry());
}

QString ListEditor::WidestEntry() {
  // The entry of a record whose number shows the most digits and whose
  // name (and key text) fill their fields with the wide letter, made in
  // the shared record, which is then put back as it was.
  const std::string name(spec_.name.textData(), spec_.name.width());
  const std::string key(spec_.keyText.textData(), spec_.keyText.width());
  const std::int64_t number = spec_.number.get();
  const char wide = WideLetter().toLatin1();
  std::fill_n(spec_.name.textData(), spec_.name.width(), wide);
  std::fill_n(spec_.keyText.textData(), spec_.keyText.width(), wide);
  if (spec_.number.size() > 0) {
    spec_.number.set(core::WidestStoredValue(core::As(spec_.number, spec_.numberConversion)));
  }
  const QString widest = EntryText();
  std::copy(name.begin(), name.end(), spec_.name.textData());
  std::copy(key.begin(), key.end(), spec_.keyText.textData());
  spec_.number.set(number);
  return widest;
}

QWidget* ListEditor::AddPage(const QString& title) {
  if (tabs_ == nullptr) {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("SSTab1");
    body_->addWidget(tabs_, 1);
  }
  auto* page = new QWidget;
  tabs_->addTab(page, title);
  return page;
}

void ListEditor::Open() {
  // "Used by" for the records others refer to: the last tab, or a button
  // beside Discard for an editor without tabs.
  if (core::IsReferredTo(spec_.file)) {
    if (tabs_ != nullptr) {
      tabs_->addTab(NewUsedByPage(), "Used by");
    } else {
      AddButton(NewUsedByButton(), buttons_->count());
    }
  }
  Guarded([this] { Fill(); });
}

void ListEditor::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const core::RuntimeFailure& f) {
    core::ShowRuntimeError(prompter_, f.failureClass());
  }
}

void ListEditor::AddButton(QPushButton* button, int position) { buttons_->insertWidget(position, button); }

std::int32_t ListEditor::EntryNumber(int index) const { return list_->item(index)->data(Qt::UserRole).toInt(); }

std::string ListEditor::EntryKey(int index) const {
  return list_->item(index)->data(Qt::UserRole).toByteArray().toStdString();
}

bt::Status ListEditor::ReadEntryRow(int index) {
  if (spec_.keyText.width() == 0) return file_.GetEqual(EntryNumber(index));
  const std::string key = EntryKey(index);
  return file_.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
}

QString ListEditor::EntryText() const {
  if (spec_.entryText) return QString::fromStdString(spec_.entryText());
  const core::FieldBinding number = core::As(spec_.number, spec_.numberConversion);
  return QString::fromStdString(core::ShownText(number) + "   " + core::Cp437ToUtf8(spec_.name.text()));
}

QListWidgetItem* ListEditor::NewEntry() const {
  auto* entry = new QListWidgetItem(EntryText());
  if (spec_.keyText.width() > 0) {
    entry->setData(Qt::UserRole, QByteArray(spec_.keyText.textData(), static_cast<qsizetype>(spec_.keyText.width())));
  } else {
    entry->setData(Qt::UserRole, static_cast<int>(core::ShownValue(core::As(spec_.number, spec_.numberConversion))));
  }
  return entry;
}

void ListEditor::Fill() {
  shown_ = false;
  NoteNothingShown();
  filling_ = true;
  list_->clear();
  current_ = -1;
  filling_ = false;
  bt::Status s = file_.Call(bt::op::kGetFirst);
  if (s != bt::status::kSuccess) {
    prompter_.message(spec_.firstReadMessage + core::StatusText(s));
    return;
  }
  // An entry needs only the number, name and key of its row: while the list
  // fills, only those members are converted (an editor with its own entry
  // text converts whole rows).
  std::vector<core::FieldEntry> listed;
  if (!spec_.entryText) {
    for (const core::FieldRef* ref : {&spec_.number, &spec_.name, &spec_.keyText}) {
      if (ref->size() == 0) continue;
      const auto found = core::EntriesAt(file_.map, file_.record(), ref->address(), ref->size());
      if (found.empty()) {  // not a member of this file's record
        listed.clear();
        break;
      }
      listed.insert(listed.end(), found.begin(), found.end());
    }
  }
  const auto take = [&] {
    if (listed.empty()) {
      file_.ToRecord();
    } else {
      core::RowToStructEntries(file_.data.data(), listed, file_.record());
    }
  };
  take();
  filling_ = true;
  while (s != bt::status::kEndOfFile) {
    list_->addItem(NewEntry());
    s = file_.Call(bt::op::kGetNext);
    if (s == bt::status::kSuccess) {
      take();
    } else if (s != bt::status::kEndOfFile) {
      // Each failure is shown; the filling ends with the entries it has.
      prompter_.message(spec_.nextReadMessage + core::StatusText(s));
      break;
    }
  }
  filling_ = false;
  if (spec_.refreshNames != nullptr) spec_.refreshNames(files_, prompter_);
  if (list_->count() > 0) SelectEntry(jumpLast_->isChecked() ? list_->count() - 1 : 0);
  shown_ = true;
}

void ListEditor::SelectFound(int index) {
  list_->scrollToItem(list_->item(index));
  Guarded([this, index] { SelectEntry(index); });
}

bool ListEditor::SelectNumber(std::int64_t number) {
  for (int i = 0; i < list_->count(); ++i) {
    if (EntryNumber(i) != number) continue;
    SelectFound(i);
    return true;
  }
  return false;
}

bool ListEditor::SelectRecord(const core::RecordRef& record) {
  if (spec_.keyText.width() == 0) return SelectNumber(record.number);
  // The key text up to its NUL, whatever lies behind it.
  for (int i = 0; i < list_->count(); ++i) {
    const std::string key = EntryKey(i);
    if (core::TextOf(key.data(), key.size()) != record.name) continue;
    SelectFound(i);
    return true;
  }
  return false;
}

std::function<bool(const core::RecordRef&)> ListEditorOpener(Shell& shell, const QString& windowName) {
  return [&shell, windowName](const core::RecordRef& record) {
    QMdiSubWindow* window = shell.OpenWindow(windowName);
    auto* editor = window != nullptr ? qobject_cast<ListEditor*>(window->widget()) : nullptr;
    return editor != nullptr && editor->SelectRecord(record);
  };
}

void ListEditor::SelectEntry(int index) {
  if (list_->currentRow() == index) {
    Select(index);
  } else {
    list_->setCurrentRow(index);
  }
}

void ListEditor::Select(int index) {
  if (shown_) SaveRecord(current_);
  ReadEntry(index);
}

bool ListEditor::ReadEntry(int index) {
  current_ = index;
  const bt::Status s = ReadEntryRow(index);
  if (s != bt::status::kSuccess) {
    prompter_.message(spec_.selectReadMessage + core::StatusText(s));
    // The controls still hold the record shown before: they must never be
    // saved into the entry now selected.
    shown_ = false;
    NoteNothingShown();
    return false;
  }
  ShowRecord();
  shown_ = true;
  return true;
}

bool ListEditor::ReadShownRow() {
  return shown_ && current_ >= 0 && current_ < list_->count() && ReadEntryRow(current_) == bt::status::kSuccess;
}

void ListEditor::ShowAfterUndo() {
  // The row as the undo left it, its entry named anew; a row the undo took
  // away (an insert undone): the list anew.
  if (!ReadShownRow()) {
    Fill();
    return;
  }
  ShowRecord();
  if (QListWidgetItem* entry = list_->item(current_); entry->text() != EntryText()) entry->setText(EntryText());
}

void ListEditor::ShowRecord() {
  file_.ToRecord();
  NoteShown();
  ShowFields();
  ShowUnbound();
  UpdateMark();
}

bool ListEditor::ReadAgain(core::WriteTransaction& transaction, int index) {
  const bt::Status s = transaction.begun() ? ReadEntryRow(index) : transaction.beginStatus();
  if (s == bt::status::kSuccess) return true;
  const std::string cause = files_.manager().lastMessage();
  transaction.Abort();
  prompter_.message(spec_.reReadMessage + core::SaveStatusText(s, cause));
  return false;
}

ListEditor::SaveResult ListEditor::SaveRecord(int index) {
  if (index < 0 || index >= list_->count()) return SaveResult::NotRead;
  std::optional<core::RowEdits> edits;
  const btrieve::ChangeSourceScope source(SourceName(), "Save");
  for (;;) {
    // The re-read and the update under the file's write lock; every message
    // waits until the transaction is over.
    core::WriteTransaction transaction(files_.manager());
    if (!ReadAgain(transaction, index)) return SaveResult::NotRead;
    const core::RecordRef before = RecordInBuffer();
    try {
      // A question about a field both changed gives up the lock: read again.
      if (!TakeChanges(transaction, edits, [this] {
            TakeFields();
            TakeUnbound();
          })) {
        continue;
      }
    } catch (const core::RuntimeFailure& f) {
      // Nothing is written; the fields taken so far go with the next read.
      transaction.Abort();
      core::ShowRuntimeError(prompter_, f.failureClass());
      return SaveResult::Refused;
    }
    if (!UpdateAndEnd(transaction, spec_.updateMessage)) return SaveResult::NotWritten;
    TellWritten(before);
    break;
  }
  ShowRecord();
  // A renamed record shows its new name in the list at once.
  if (QListWidgetItem* entry = list_->item(index); entry->text() != EntryText()) entry->setText(EntryText());
  return SaveResult::Saved;
}

void ListEditor::Save() {
  if (current_ < 0 || current_ >= list_->count()) return;
  if (spec_.saveTwice) SaveRecord(current_);
  // A save the file let nothing through (another program holds it, say)
  // keeps the edit on screen, to be saved again; a value the record cannot
  // take is shown as stored, after its message.
  if (shown_) {
    const SaveResult saved = SaveRecord(current_);
    if (saved == SaveResult::NotRead || saved == SaveResult::NotWritten) return;
  }
  ReadEntry(current_);
}

void ListEditor::Discard() {
  const int index = list_->currentRow();
  if (index < 0) return;
  ReadEntry(index);
}

namespace {

// The whole text (blanks around it aside) is a decimal number.
bool IsWholeNumber(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  bool digits = false;
  bool point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

void ListEditor::Insert() {
  if (shown_) SaveRecord(current_);
  // The highest number listed plus 1; 1 for an empty list.
  std::int64_t proposed = 1;
  for (int i = 0; i < list_->count(); ++i) proposed = std::max<std::int64_t>(proposed, std::int64_t{EntryNumber(i)} + 1);
  const auto number = prompter_.input(spec_.numberPrompt + "\r\n\r\nEnter 0 for the next highest #",
                                      spec_.numberTitle, spec_.proposesNext ? std::to_string(proposed) : "0");
  if (!number || number->empty()) return;
  if (spec_.wholeNumber && !IsWholeNumber(*number)) throw core::RuntimeFailure(core::failure::kTypeMismatch);
  const std::size_t width = spec_.name.width();
  std::string name = core::Utf8ToCp437(spec_.newName);
  while (spec_.asksName) {
    const auto answer = prompter_.input(spec_.namePrompt, spec_.nameTitle, spec_.nameDefault);
    if (!answer || answer->empty()) return;
    name = core::Utf8ToCp437(*answer);
    if (name.size() <= width) break;
    prompter_.message("Name may not be more than " + std::to_string(width) + " characters.");
  }
  // The new row is the shared record as it stands, with the new number and
  // name; a number of 0 lets the record manager take the next one.
  const core::FieldBinding key = core::As(spec_.number, spec_.insertConversion.value_or(spec_.numberConversion));
  core::StoreValue(key, core::EnteredValue(*number), 0, prompter_);
  if (spec_.prepareInsert) spec_.prepareInsert();
  const auto first = name.find_first_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
  core::WriteFixedText(spec_.name.textData(), width, name);
  file_.FromRecord();
  const bt::Status s = [this] {
    const btrieve::ChangeSourceScope source(SourceName(), "Add");
    return file_.Call(bt::op::kInsert);
  }();
  if (s != bt::status::kSuccess) {
    prompter_.message("cmdInsert, BINSERT, Error: " + core::StatusText(s));
    return;
  }
  TellWritten(std::nullopt);
  Fill();
}

void ListEditor::Delete() {
  // Controls that show no record of this entry (its read failed) are never
  // saved into it.
  if (!shown_ || SaveRecord(current_) == SaveResult::NotRead) return;
  if (!ConfirmDeleteAfterSave() || !ConfirmDelete(spec_.deleteQuestion, spec_.deleteTitle)) return;
  const btrieve::ChangeSourceScope source(SourceName(), "Delete");
  for (;;) {
    // The question let other windows read the file: the row deleted is the
    // shown entry's, read again by its key under the file's write lock.
    core::WriteTransaction transaction(files_.manager());
    if (!ReadAgain(transaction, current_)) return;
    const DeleteCheck check = CheckBeforeDelete(transaction);
    if (check == DeleteCheck::Keep) return;
    if (check == DeleteCheck::ReadAgain) continue;
    const core::RecordRef deleted = RecordInBuffer();
    bt::Status s = file_.Call(bt::op::kDelete);
    if (s == bt::status::kSuccess) {
      s = transaction.End();
      if (s != bt::status::kSuccess) {
        prompter_.message("cmdDelete, BDELETE, Error: " + file_.FailureText(s));
        return;
      }
      TellDeleted(deleted);
    } else {
      transaction.Abort();
      prompter_.message("cmdDelete, BDELETE, Error: " + core::StatusText(s));
      return;
    }
    break;
  }
  Fill();
}

void ListEditor::Search(int key) {
  if (key == Qt::Key_Up || key == Qt::Key_Left) return;
  if (key == Qt::Key_Down) list_->setFocus();
  const QString text = search_->text();
  if (key == Qt::Key_Backspace) {
    if (!searchText_.empty()) searchText_.pop_back();
  } else {
    // The box's text without the selected tail that the last search left.
    QString typed = text;
    if (search_->hasSelectedText() && search_->selectionEnd() == text.size()) typed = text.left(search_->selectionStart());
    searchText_ = typed.toStdU32String();
  }
  const QString wanted = QString::fromStdU32String(searchText_);
  // An entry is its number and its name ("12 Goblin"), or a name alone.
  // What is typed is looked for as the start of a name first, then as a
  // record's number, then anywhere in a name.
  enum class Way { NameStart, Number, InName };
  auto matchesAs = [this, &wanted](int i, Way way) {
    const QString entry = list_->item(i)->text();
    const qsizetype space = spec_.searchWholeEntry ? -1 : entry.indexOf(' ');
    const QString name = spec_.searchWholeEntry ? entry : entry.mid(space < 0 ? entry.size() : space + 1).trimmed();
    switch (way) {
      case Way::NameStart: return name.startsWith(wanted, Qt::CaseInsensitive);
      case Way::Number: return !spec_.searchWholeEntry && !wanted.isEmpty() && entry.left(space) == wanted;
      case Way::InName: return name.contains(wanted, Qt::CaseInsensitive);
    }
    return false;
  };
  const int count = list_->count();
  Way way = Way::NameStart;
  for (Way w : {Way::NameStart, Way::Number, Way::InName}) {
    way = w;
    bool any = false;
    for (int i = 0; i < count && !any; ++i) any = matchesAs(i, w);
    if (any) break;
  }
  auto matches = [&matchesAs, way](int i) { return matchesAs(i, way); };
  if (key == Qt::Key_Right) {
    // From the current entry: its first match, then the match after that.
    int i = std::max(list_->currentRow(), 0);
    while (i < count && !matches(i)) ++i;
    if (i < count) {
      list_->setCurrentRow(i);
      int j = i + 1;
      while (j < count && !matches(j)) ++j;
      if (j < count) list_->setCurrentRow(j);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      if (matches(i)) {
        list_->setCurrentRow(i);
        break;
      }
    }
  }
  const int caret = static_cast<int>(std::min<qsizetype>(wanted.size(), search_->text().size()));
  search_->setCursorPosition(static_cast<int>(search_->text().size()));
  search_->cursorBackward(true, static_cast<int>(search_->text().size()) - caret);
}

bool ListEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    Guarded([this, key] { Search(key); });
  }
  return RecordForm::eventFilter(watched, event);
}

void ListEditor::closeEvent(QCloseEvent* event) {
  if (shown_) Guarded([this] { SaveRecord(current_); });
  shown_ = false;
  event->accept();
}

}  // namespace qst::gui
