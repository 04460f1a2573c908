#include "gui/editors/record_form.h"

#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QPalette>
#include <QStatusBar>
#include <QStringList>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "btrieve/change_journal.h"
#include "btrieve/db_file.h"
#include "btrieve/record_manager.h"
#include "core/check/record_finder.h"
#include "core/check/reference_fields.h"
#include "core/data/cp437.h"
#include "core/records/key_bytes.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/data/write_transaction.h"
#include "core/editors/field_text.h"
#include "core/history/history.h"
#include "core/refs/reference_index.h"
#include "gui/abilities/ability_slot.h"
#include "gui/editors/game_text.h"
#include "gui/editors/used_by_view.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/read_only.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"
#include "gui/widgets/world_references.h"

namespace qst::gui {

namespace {

// How a list or check box shows a stored value it has no entry for.
QString UnlistedText(std::int64_t stored) { return QString("(stored %1)").arg(stored); }

// The entry of the row (in the file's shared field map) that a written
// number or list of the file's shared record is bound to, or null.
const core::FieldEntry* RowEntryOf(const core::GameFile& file, core::GameFileId id, const core::FieldBinding& b) {
  if (!b.written || (b.conversion != core::Conversion::Stored && b.conversion != core::Conversion::Unsigned16)) {
    return nullptr;
  }
  if (b.field.kind() == core::FieldRef::Kind::None || b.field.kind() == core::FieldRef::Kind::Text) return nullptr;
  const auto* record = static_cast<const char*>(file.record());
  const auto* member = static_cast<const char*>(b.field.address());
  if (member < record) return nullptr;
  const auto at = static_cast<std::uint32_t>(member - record);
  for (const core::FieldEntry& e : file.map.entries()) {
    if (e.memberOffset == at) return core::SharedFieldMap(id).Find(e.name, e.index);
  }
  return nullptr;
}

// Whether the entry holds a reference of its own (not only how to read one).
bool IsReference(core::GameFileId id, const core::FieldEntry& entry) {
  for (const core::ReferenceField& f : core::ReferenceFields()) {
    if (f.from == id && std::string_view(f.member) == entry.name) return true;
  }
  return false;
}

}  // namespace

RecordForm::~RecordForm() = default;

RecordForm::RecordForm(core::GameFileSet& files, core::GameFileId id, core::Prompter& prompter, QWidget* parent)
    : QWidget(parent), files_(files), file_(files.file(id)), prompter_(prompter), id_(id) {
  // The focus coming into the window: a look whether another program wrote
  // the shown record meanwhile.
  // The focus coming back from a question (a dialog) is no new look: the
  // operation that asked is still going on.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now == nullptr || !isAncestorOf(now) || (old != nullptr && isAncestorOf(old))) return;
    if (old != nullptr && qobject_cast<QDialog*>(old->window()) != nullptr) return;
    CheckOutside();
  });
}

void RecordForm::UndoLastSave() {
  const std::string title = "Undo Last Save";
  if (!shownRecord_ || shownRow_.empty() || !file_.open) {
    prompter_.message("No record is shown, so there is no save to undo.", core::Icon::Information, title);
    return;
  }
  // The newest change of the history to this row, and the row's place in
  // its job.
  btrieve::JournalRow row;
  row.file = file_.storeName();
  row.key = core::HistoryRowKey(file_.info().id, shownRow_);
  const std::filesystem::path world = std::filesystem::path(file_.Path).parent_path();
  std::unique_ptr<btrieve::ChangeJournal> journal;
  std::string why;
  std::optional<btrieve::JournalJob> job;
  std::optional<btrieve::JournalRow> found;
  btrieve::Status s = core::OpenHistory(world, journal, why);
  if (s == btrieve::status::kSuccess && journal) {
    s = core::NewestChange(*journal, row.file, row.key, job, found);
    if (s != btrieve::status::kSuccess) why = journal->message();
  }
  if (s != btrieve::status::kSuccess) {
    prompter_.message("The history cannot be read: " + why, core::Icon::Exclamation, title);
    return;
  }
  if (!job || !found) {
    prompter_.message("The history holds no change to " + core::RowText(row) + ", so there is nothing to undo.",
                      core::Icon::Information, title);
    return;
  }
  std::string question = "Undo the last change to " + core::RowText(row) + " (" + core::SourceText(job->source) +
                         ", " + core::JobTimeText(job->time) + ")? The record goes back as it was before it.";
  if (edited()) question += "\r\n\r\nThe changes on screen that are not saved are lost.";
  if (prompter_.ask(question, title, core::Buttons::YesNo, core::Answer::No, core::Icon::Question) !=
      core::Answer::Yes) {
    return;
  }
  core::UndoChoice choice;
  choice.row = std::make_pair(job->id, found->seq);
  const core::UndoResult result = core::Undo(files_, world, choice);
  if (result.status != btrieve::status::kSuccess) {
    prompter_.message(result.message, core::Icon::Exclamation, title);
    return;
  }
  if (WorldReferences* refs = references()) refs->FileWritten(id_);
  ShowAfterUndo();
  if (Shell* shell = ShellOf(this)) shell->statusBar()->showMessage(QString::fromStdString(result.message), 10000);
}

WorldReferences* RecordForm::references() const {
  Shell* shell = ShellOf(this);
  return shell != nullptr ? &shell->references() : nullptr;
}

bool RecordForm::ConfirmDelete(const std::string& question, const std::string& title) {
  const std::string warning = DeleteWarning();
  if (warning.empty()) {
    return prompter_.ask(question, title, core::Buttons::YesNo, core::Answer::No) == core::Answer::Yes;
  }
  return prompter_.ask(warning + "\r\n\r\n" + question, title, core::Buttons::YesNo, core::Answer::No,
                       core::Icon::Exclamation) == core::Answer::Yes;
}

std::string RecordForm::DeleteWarning() const {
  WorldReferences* world = references();
  if (world == nullptr || !shownRecord_ || !core::IsReferredTo(id_)) return {};
  // The places name a textblock by its number, and lead to its part 0:
  // another part goes without leaving them without their block.
  if (id_ == core::GameFileId::Textblock && shownRecord_->second != 0) return {};
  const auto places = world->To(*shownRecord_);
  if (!places) return "What refers to this record could not be read: " + world->failure();
  return core::DeleteWarningText(*places);
}

core::RecordRef RecordForm::RecordInBuffer() const { return core::RecordOfRow(id_, file_.data.data()); }

void RecordForm::NoteShown() {
  // The displays show the new record's names.
  for (ReferenceBox& r : referenceBoxes_) {
    r.replaced = false;
  }
  shownRecord_ = RecordInBuffer();
  shownRow_ = file_.data;
  stamp_ = StoreStamp();
  shownName_ = core::RecordName(id_, file_.data);
  Q_EMIT shownRecordChanged();
}

void RecordForm::NoteNothingShown() {
  if (!shownRecord_) return;
  shownRecord_.reset();
  shownRow_.clear();
  shownName_.clear();
  UpdateMark();
  Q_EMIT shownRecordChanged();
}

bool RecordForm::TakeChanges(core::WriteTransaction& transaction, std::optional<core::RowEdits>& edits,
                             const std::function<void()>& take) {
  std::vector<std::uint8_t> now = file_.data;
  outsideBefore_.clear();
  outsideNow_.clear();
  if (!edits) {
    // The controls go into the record as it was shown, so that what differs
    // from the shown row is what the operator changed.
    file_.data = shownRow_.size() == now.size() ? shownRow_ : now;
    const std::vector<std::uint8_t> shown = file_.data;
    file_.ToRecord();
    try {
      take();
    } catch (const core::RuntimeFailure&) {
      file_.data = now;
      throw;
    }
    file_.FromRecord();
    edits.emplace(id_, file_.map, shown, file_.data);
  }
  if (edits->ChangedOutside(now)) {
    outsideBefore_ = shownRow_;
    outsideNow_ = now;
  }
  if (const auto open = edits->Unanswered(now); !open.empty()) {
    transaction.Abort();
    file_.data = now;
    file_.ToRecord();
    edits->Ask(open, now, prompter_);
    return false;
  }
  file_.data = edits->Into(std::move(now));
  file_.ToRecord();
  return true;
}

bool RecordForm::UpdateAndEnd(core::WriteTransaction& transaction, const std::string& failed) {
  file_.FromRecord();
  btrieve::Status s = file_.Call(btrieve::op::kUpdate);
  if (s != btrieve::status::kSuccess) {
    transaction.Abort();
    prompter_.message(failed + core::StatusText(s));
    return false;
  }
  s = transaction.End();
  if (s != btrieve::status::kSuccess) {
    prompter_.message(failed + file_.FailureText(s));
    return false;
  }
  return true;
}

RecordForm::DeleteCheck RecordForm::CheckBeforeDelete(core::WriteTransaction& transaction) {
  if (shownRow_.size() != file_.data.size()) return DeleteCheck::Delete;
  const auto fields = core::FieldsThatDiffer(file_.map, shownRow_, file_.data);
  if (fields.empty()) return DeleteCheck::Delete;
  transaction.Abort();
  const std::vector<std::uint8_t> now = file_.data;
  if (!ConfirmDeleteChanged(shownRow_, now)) return DeleteCheck::Keep;
  shownRow_ = now;
  return DeleteCheck::ReadAgain;
}

bool RecordForm::ConfirmDeleteAfterSave() {
  if (!changedOutside()) return true;
  const std::vector<std::uint8_t> before = std::move(outsideBefore_);
  const std::vector<std::uint8_t> now = std::move(outsideNow_);
  outsideBefore_.clear();
  outsideNow_.clear();
  return ConfirmDeleteChanged(before, now);
}

bool RecordForm::ConfirmDeleteChanged(core::RowBytes before, core::RowBytes now) {
  std::string changes;
  for (const std::size_t field : core::FieldsThatDiffer(file_.map, before, now)) {
    const core::FieldEntry& e = file_.map.entries()[field];
    changes += "\r\n" + core::FieldName(e) + ": " + core::FieldValueText(id_, e, before) + " is now " +
               core::FieldValueText(id_, e, now);
  }
  return prompter_.ask("Another program changed this record since it was shown:" + changes +
                           "\r\n\r\nDelete it all the same?",
                       "Changed by Another Program", core::Buttons::YesNo, core::Answer::No,
                       core::Icon::Exclamation) == core::Answer::Yes;
}

std::optional<RecordForm::Stamp> RecordForm::StoreStamp() const {
  btrieve::DbFile* store = file_.manager().FileOf(file_.positionBlock.data());
  return store != nullptr ? store->Stamp() : std::nullopt;
}

void RecordForm::MarkChangedOutside(QWidget* control, const std::optional<QString>& stored) {
  constexpr const char* kMarked = "qstChangedOutside";
  if (!stored) {
    if (!control->property(kMarked).toBool()) return;
    control->setProperty(kMarked, false);
    control->setPalette(QPalette());
    control->setToolTip({});
    return;
  }
  control->setProperty(kMarked, true);
  QPalette look = control->palette();
  look.setColor(QPalette::Base, QColor(255, 224, 160));
  control->setPalette(look);
  control->setToolTip("Another program changed this since the record was shown. Stored now: " + *stored);
}

namespace {

bool SameField(const core::FieldEntry& e, core::RowBytes a, core::RowBytes b) {
  return std::equal(a.begin() + e.rowOffset, a.begin() + e.rowOffset + e.width, b.begin() + e.rowOffset);
}

}  // namespace

void RecordForm::CheckOutside() {
  if (!shownRecord_ || shownRow_.empty() || checking_) return;
  const std::optional<Stamp> stamp = StoreStamp();
  // Nothing written since the record was shown: nothing to read.
  if (!stamp || (stamp_ && *stamp == *stamp_)) return;
  checking_ = true;
  const bool read = ReadShownRow();
  checking_ = false;
  if (!read || file_.data.size() != shownRow_.size()) return;
  stamp_ = stamp;
  const std::vector<std::uint8_t> now = file_.data;
  if (core::FieldsThatDiffer(file_.map, shownRow_, now).empty()) return;

  // The row as it now counts as shown: the stored row, but where the
  // operator has changed a control, the row as shown before, so that a save
  // still asks about a field both changed.
  std::vector<std::uint8_t> counted = now;
  std::vector<bool> keep(bound_.size(), false);
  std::vector<bool> bound(file_.map.rowLength(), false);  // by row offset
  std::vector<std::pair<std::size_t, bool>> kept;        // control, its field changed outside
  for (std::size_t i = 0; i < bound_.size(); ++i) {
    const Bound& b = bound_[i];
    if (b.binding.field.size() == 0) continue;
    const auto entries = core::EntriesAt(file_.map, file_.record(), b.binding.field.address(), b.binding.field.size());
    for (const core::FieldEntry& e : entries) bound[e.rowOffset] = true;
    keep[i] = b.binding.written && StateOf(b.control) != b.shownState;
    if (!keep[i]) continue;
    bool changed = false;
    for (const core::FieldEntry& e : entries) {
      changed = changed || !SameField(e, now, shownRow_);
      std::copy_n(shownRow_.begin() + e.rowOffset, e.width, counted.begin() + e.rowOffset);
    }
    kept.emplace_back(i, changed);
  }
  const bool ownEdited = UnboundEdited();
  if (ownEdited) {
    // The editor's own controls are edited: the fields no control is bound
    // to stay as shown, for the save to compare.
    for (const core::FieldEntry& e : file_.map.entries()) {
      if (!bound[e.rowOffset]) std::copy_n(shownRow_.begin() + e.rowOffset, e.width, counted.begin() + e.rowOffset);
    }
  }
  file_.ToRecord();
  int marked = 0;
  try {
    ShowFields(keep);
    for (const auto& [i, changed] : kept) {
      if (!changed) continue;
      MarkChangedOutside(bound_[i].control, QString::fromStdString(core::ShownText(bound_[i].binding)));
      ++marked;
    }
    if (!ownEdited) ShowUnbound();
  } catch (const core::RuntimeFailure& f) {
    core::ShowRuntimeError(prompter_, f.failureClass());
  }
  shownRow_ = std::move(counted);
  UpdateMark();
  ShowStatusNote(this, marked == 0 ? QString("Another program changed this record: it is shown as now stored.")
                                   : QString("Another program changed this record: it is shown as now stored, but "
                                             "for %1 of your edits (marked), whose stored values differ.")
                                         .arg(marked));
}

void RecordForm::TellWritten(const std::optional<core::RecordRef>& before) {
  if (WorldReferences* world = references()) world->RowWritten(id_, file_.data, before);
  const QString broken = BrokenInBuffer();
  if (!broken.isEmpty()) ShowStatusNote(this, "Saved, leaving broken: " + broken);
}

core::RecordFinder& RecordForm::finder() {
  if (!finder_) finder_ = std::make_unique<core::RecordFinder>(files_);
  return *finder_;
}

QString RecordForm::BrokenInBuffer() {
  if (!core::HoldsReferences(id_) || files_.manager().inTransaction()) return {};
  std::vector<core::BrokenReference> broken;
  std::string why;
  const std::size_t length = std::min<std::size_t>(file_.map.rowLength(), file_.data.size());
  if (finder().Judge(id_, std::span(file_.data.data(), length), broken, why) != 0) {
    return QString::fromStdString("what the references name could not be read: " + why);
  }
  QStringList words;
  for (const core::BrokenReference& b : broken) {
    words << QString::fromStdString(core::FieldName(*b.entry) + " (" + core::Cp437ToUtf8(b.words) + ")");
  }
  return words.join("; ");
}

void RecordForm::NoteRowEntry(std::size_t index, const core::FieldEntry* entry) {
  if (core::ReadByReferences(id_, entry)) screenFields_.push_back({index, entry});
}

std::vector<std::uint8_t> RecordForm::RowOnScreen() {
  std::vector<std::uint8_t> row = shownRow_;
  row.resize(std::max<std::size_t>(row.size(), file_.map.rowLength()));
  for (const auto& [i, entry] : screenFields_) {
    const Bound& b = bound_[i];
    if (b.unshown) continue;
    const std::int64_t entered = Entered(i);
    if ((b.extra >= 0 && entered == b.extra) || (qobject_cast<QComboBox*>(b.control) != nullptr && entered < 0)) {
      continue;
    }
    // The value as the save would store it, into a field of our own.
    std::uint8_t byte = 0;
    std::int16_t int16 = 0;
    std::int32_t int32 = 0;
    core::FieldBinding taken = b.binding;
    switch (b.binding.field.kind()) {
      case core::FieldRef::Kind::Byte: taken.field = core::FieldRef(byte); break;
      case core::FieldRef::Kind::Int16: taken.field = core::FieldRef(int16); break;
      case core::FieldRef::Kind::Int32: taken.field = core::FieldRef(int32); break;
      default: continue;
    }
    const std::int64_t base = b.binding.base >= 0 ? Entered(static_cast<std::size_t>(b.binding.base)) : 0;
    try {
      core::StoreValue(taken, entered, base, prompter_);
    } catch (const core::RuntimeFailure&) {
      continue;  // a value the field cannot take: the save refuses it
    }
    std::uint8_t* at = row.data() + entry->rowOffset;
    switch (entry->width) {
      case 1: *at = byte; break;
      case 2: core::PutLittleEndian16(at, int16); break;
      case 4: core::PutLittleEndian32(at, int32); break;
      default: break;
    }
  }
  return row;
}

void RecordForm::NameBrokenIn(QLineEdit* box, QLabel* place) {
  for (ReferenceBox& r : referenceBoxes_) {
    if (bound_[r.bound].control == box) r.label = place;
  }
}

void RecordForm::NameBrokenReferences() {
  // The words going into a display change it, which comes back here.
  if (referenceBoxes_.empty() || naming_) return;
  naming_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{naming_};
  std::vector<core::BrokenReference> broken;
  if (shownRecord_ && !files_.manager().inTransaction()) {
    const std::vector<std::uint8_t> row = RowOnScreen();
    std::string why;
    if (finder().Judge(id_, row, broken, why) != 0) {
      ShowStatusNote(this, QString::fromStdString("What the references name could not be read: " + why));
      broken.clear();
    }
  }
  // A place may serve several boxes: it says what each names that is not there.
  std::vector<std::pair<QLabel*, QStringList>> places;
  for (ReferenceBox& r : referenceBoxes_) {
    const Bound& b = bound_[r.bound];
    auto* box = static_cast<QLineEdit*>(b.control);
    QString words;
    for (const core::BrokenReference& x : broken) {
      if (x.entry == r.entry) words = QString::fromStdString(core::Cp437ToUtf8(x.words));
    }
    if (!r.resolved) {
      // The name display beside the box: a display bound to the same field.
      for (std::size_t j = 0; j < bound_.size(); ++j) {
        const core::FieldBinding& d = bound_[j].binding;
        if (j != r.bound && d.conversion == core::Conversion::Lookup && d.field.address() == b.binding.field.address() &&
            qobject_cast<QLineEdit*>(bound_[j].control) != nullptr) {
          r.display = static_cast<int>(j);
          break;
        }
      }
      r.resolved = true;
    }
    if (r.label) {
      auto place = std::find_if(places.begin(), places.end(), [&r](const auto& p) { return p.first == r.label; });
      if (place == places.end()) place = places.insert(places.end(), {r.label.data(), {}});
      if (!words.isEmpty()) place->second << words;
      continue;
    }
    // The display shows the record's name (or the "NOT IN DATABASE!" text)
    // as the record was shown; a number typed since that names nothing is
    // named there at once, in the world check's words.
    const bool typed = StateOf(box) != b.shownState;
    if (r.display >= 0) {
      auto* display = static_cast<QLineEdit*>(bound_[static_cast<std::size_t>(r.display)].control);
      if (!words.isEmpty() && typed) {
        if (!r.replaced) r.displayShown = display->text();
        display->setText(words);
        display->setCursorPosition(0);
        r.replaced = true;
      } else if (r.replaced && !typed) {
        display->setText(r.displayShown);
        display->setCursorPosition(0);
        r.replaced = false;
      } else if (r.replaced) {
        // Another record that is there: its name is looked up when the
        // record is shown again.
        display->clear();
      }
      continue;
    }
    if (!words.isEmpty() && typed && box->hasFocus()) ShowStatusNote(this, words);
  }
  for (const auto& [label, words] : places) label->setText(words.join("; "));
}


void RecordForm::TellDeleted(const core::RecordRef& record) {
  if (WorldReferences* world = references()) world->RowDeleted(record);
}

QWidget* RecordForm::NewUsedByPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* view = new UsedByView(page);
  layout->addWidget(view);
  view->Follow(this);
  return page;
}

QPushButton* RecordForm::NewUsedByButton() {
  return NewButton(this, "cmdUsedBy", "&Used by...", [this] { OpenUsedBy(); });
}

void RecordForm::OpenUsedBy() {
  Shell* shell = ShellOf(this);
  QMdiSubWindow* window = shell != nullptr ? shell->OpenWindow(kUsedByWindow) : nullptr;
  auto* usedBy = window != nullptr ? qobject_cast<UsedByWindow*>(window->widget()) : nullptr;
  if (usedBy == nullptr) return;
  usedBy->Follow(this);
  BringBeside(window, qobject_cast<QMdiSubWindow*>(parentWidget()));
}

int RecordForm::Bind(QLineEdit* box, core::FieldBinding binding) {
  if (!binding.written) MakeReadOnly(box);
  return BindTakenByEditor(box, std::move(binding));
}

int RecordForm::BindTakenByEditor(QLineEdit* box, core::FieldBinding binding) {
  if (binding.conversion == core::Conversion::Text && binding.field.width() > 0) {
    MarkTextBox(box);
    TakeOnlyGameText(box);
    box->setMaxLength(static_cast<int>(binding.field.width()));
  }
  // "MM/DD/YYYY" and "HH:MM:SS".
  if (binding.conversion == core::Conversion::Date) box->setMaxLength(10);
  if (binding.conversion == core::Conversion::Time) box->setMaxLength(8);
  // Wide enough for the longest text the field holds, whichever record is
  // shown.
  FitToWidestText(box);
  MarkOnChange(box);
  const core::FieldEntry* entry = RowEntryOf(file_, id_, binding);
  bound_.push_back({box, std::move(binding)});
  NoteRowEntry(bound_.size() - 1, entry);
  if (entry != nullptr && IsReference(id_, *entry)) referenceBoxes_.push_back({bound_.size() - 1, entry});
  if (!explicitSaveOrder_ && bound_.back().binding.written) saveOrder_.push_back(bound_.size() - 1);
  return static_cast<int>(bound_.size() - 1);
}

int RecordForm::Bind(QComboBox* list, core::FieldBinding binding) {
  // Room for the entry that shows a stored value outside the list, so that
  // no record makes the list (and its window) wider.
  MakeRoomForEntry(list, UnlistedText(core::ShownValueOf(binding, core::WidestStoredValue(binding))));
  const core::FieldEntry* entry = RowEntryOf(file_, id_, binding);
  bound_.push_back({list, std::move(binding)});
  const std::size_t index = bound_.size() - 1;
  NoteRowEntry(index, entry);
  if (!explicitSaveOrder_ && bound_.back().binding.written) saveOrder_.push_back(index);
  // Once the operator picks or types an entry, the list holds a value of
  // this record again.
  auto touched = [this, index] {
    if (!showing_) bound_[index].unshown = false;
  };
  connect(list, &QComboBox::activated, this, touched);
  connect(list, &QComboBox::editTextChanged, this, touched);
  MarkOnChange(list);
  return static_cast<int>(index);
}

int RecordForm::Bind(QCheckBox* box, core::FieldBinding binding) {
  const QString widest = UnlistedText(core::ShownValueOf(binding, core::WidestStoredValue(binding)));
  MakeRoomForCaption(box, box->text() + " " + widest);
  bound_.push_back({box, std::move(binding)});
  const std::size_t index = bound_.size() - 1;
  bound_.back().caption = box->text();
  if (!explicitSaveOrder_ && bound_.back().binding.written) saveOrder_.push_back(index);
  MarkOnChange(box);
  // A click gives the box a value of this record again: 0 or 1.
  connect(box, &QCheckBox::clicked, this, [this, index, box] {
    if (showing_) return;
    Bound& b = bound_[index];
    if (!b.unshown) return;
    b.unshown = false;
    box->setTristate(false);
    box->setText(b.caption);
  });
  return static_cast<int>(index);
}

QString RecordForm::StateOf(const QWidget* control) {
  if (const auto* list = qobject_cast<const QComboBox*>(control)) {
    return QString::number(list->currentIndex()) + "\n" + list->currentText();
  }
  if (const auto* check = qobject_cast<const QCheckBox*>(control)) return QString::number(check->checkState());
  if (const auto* box = qobject_cast<const QLineEdit*>(control)) return box->text();
  return {};
}

void RecordForm::MarkOnChange(QWidget* control) {
  auto changed = [this] {
    if (!showing_) UpdateMark();
  };
  if (auto* list = qobject_cast<QComboBox*>(control)) {
    connect(list, &QComboBox::currentIndexChanged, this, changed);
    connect(list, &QComboBox::editTextChanged, this, changed);
  } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
    connect(check, &QCheckBox::stateChanged, this, changed);
  } else if (auto* box = qobject_cast<QLineEdit*>(control)) {
    connect(box, &QLineEdit::textChanged, this, changed);
  }
}

bool RecordForm::edited() const {
  if (!shownRecord_) return false;
  for (const Bound& b : bound_) {
    if (b.binding.written && StateOf(b.control) != b.shownState) return true;
  }
  return UnboundEdited();
}

void RecordForm::UpdateMark() {
  const bool mark = edited();
  if (!marked_) caption_ = windowTitle();
  if (mark != marked_) {
    marked_ = mark;
    setWindowTitle(mark ? caption_ + " *" : caption_);
  }
  if (!saveButton_) saveButton_ = findChild<QPushButton*>("cmdSave");
  if (saveButton_ && saveButton_->isDefault() != mark) saveButton_->setDefault(mark);
  NameBrokenReferences();
}

void RecordForm::OnUnlisted(int index, std::function<void(std::int64_t)> tell) {
  bound_[static_cast<std::size_t>(index)].tellUnlisted = std::move(tell);
}

void RecordForm::Bind(AbilitySlot* slot, core::FieldRef number, core::FieldRef value,
                      core::Conversion conversion) {
  Bind(slot->numberBox(), core::As(number, conversion));
  Bind(slot->valueBox(), core::As(value, conversion));
}

void RecordForm::SetSaveOrder(const std::vector<QString>& controls) {
  explicitSaveOrder_ = true;
  saveOrder_.clear();
  for (const QString& name : controls) {
    for (std::size_t i = 0; i < bound_.size(); ++i) {
      if (bound_[i].control->objectName() == name) saveOrder_.push_back(i);
    }
  }
}

QLineEdit* RecordForm::NumberBox(const QString& name, int maxLength) {
  auto* box = new QLineEdit(this);
  box->setObjectName(name);
  box->setMaxLength(maxLength);
  SetWidthInCharacters(box, maxLength + 1);
  return box;
}

QLineEdit* RecordForm::TextBox(const QString& name, int characters) {
  auto* box = new QLineEdit(this);
  box->setObjectName(name);
  SetMinimumWidthInCharacters(box, characters);
  return box;
}

bool RecordForm::ShowOne(std::size_t index, std::int64_t base, std::int64_t& shown) {
  Bound& b = bound_[index];
  MarkChangedOutside(b.control, std::nullopt);
  shown = 0;
  if (b.binding.conversion != core::Conversion::Text && b.binding.conversion != core::Conversion::Lookup) {
    shown = core::ShownValue(b.binding, base);
  }
  const bool wasShowing = showing_;
  showing_ = true;
  bool ok = true;
  if (auto* list = qobject_cast<QComboBox*>(b.control)) {
    // The entry of the record shown before goes first.
    if (b.extra >= 0) list->removeItem(b.extra);
    b.extra = -1;
    b.unshown = shown < 0 || shown >= list->count();
    if (b.unshown) {
      ok = false;
      list->addItem(UnlistedText(shown));
      b.extra = list->count() - 1;
      list->setCurrentIndex(b.extra);
      if (b.tellUnlisted) b.tellUnlisted(shown);
    } else {
      list->setCurrentIndex(static_cast<int>(shown));
    }
  } else if (auto* check = qobject_cast<QCheckBox*>(b.control)) {
    b.unshown = shown != 0 && shown != 1;
    check->setTristate(b.unshown);
    check->setCheckState(b.unshown ? Qt::PartiallyChecked : shown == 1 ? Qt::Checked : Qt::Unchecked);
    check->setText(b.unshown ? b.caption + " " + UnlistedText(shown) : b.caption);
  } else if (auto* box = qobject_cast<QLineEdit*>(b.control)) {
    std::string shownText;
    try {
      shownText = core::ShownText(b.binding, base);
    } catch (const core::RuntimeFailure& f) {
      // A lookup that cannot read its number: the display stays empty.
      if (displayFailure_ == 0) displayFailure_ = f.failureClass();
    }
    const QString text = QString::fromStdString(shownText);
    // The most characters a box takes limits typing only: a stored value
    // longer than that is shown whole (a box would cut it, and a save would
    // store the cut value).
    constexpr const char* kTyped = "qstTypedMaxLength";
    if (!box->property(kTyped).isValid()) box->setProperty(kTyped, box->maxLength());
    box->setMaxLength(std::max(box->property(kTyped).toInt(), static_cast<int>(text.size())));
    box->setText(text);
    box->setCursorPosition(0);
    box->setModified(false);
    b.shownText = box->text();
    b.shownValue = shown;
  }
  b.shownState = StateOf(b.control);
  showing_ = wasShowing;
  return ok;
}

void RecordForm::ShowFields() { ShowFields(std::vector<bool>(bound_.size(), false)); }

void RecordForm::ShowFields(const std::vector<bool>& keep) {
  bool failed = false;
  displayFailure_ = 0;
  std::vector<std::int64_t> shown(bound_.size(), 0);
  for (std::size_t i = 0; i < bound_.size(); ++i) {
    const int baseIndex = bound_[i].binding.base;
    const std::int64_t base = baseIndex >= 0 ? shown[static_cast<std::size_t>(baseIndex)] : 0;
    if (keep[i]) {
      // A control the operator changed keeps its value; a control relative
      // to it goes from the stored value.
      const core::FieldBinding& b = bound_[i].binding;
      if (b.conversion != core::Conversion::Text && b.conversion != core::Conversion::Lookup) {
        shown[i] = core::ShownValue(b, base);
      }
      continue;
    }
    if (!ShowOne(i, base, shown[i])) failed = true;
  }
  if (failed && reportUnlisted_) core::ShowRuntimeError(prompter_, core::failure::kInvalidProperty);
  if (displayFailure_ != 0) core::ShowRuntimeError(prompter_, displayFailure_);
}

std::int64_t RecordForm::Entered(std::size_t index) const {
  const Bound& b = bound_[index];
  if (auto* list = qobject_cast<QComboBox*>(b.control)) {
    // A typed text that is no entry of the list has position -1.
    return list->isEditable() ? list->findText(list->currentText(), Qt::MatchExactly) : list->currentIndex();
  }
  if (auto* check = qobject_cast<QCheckBox*>(b.control)) return check->isChecked() ? 1 : 0;
  return core::EnteredValue(static_cast<QLineEdit*>(b.control)->text().toStdString());
}

void RecordForm::TakeFields() { TakeFields(std::vector<QString>{}); }

void RecordForm::TakeFields(const std::vector<QString>& controls) {
  faulty_ = nullptr;
  for (std::size_t i : saveOrder_) {
    if (!controls.empty() &&
        std::find(controls.begin(), controls.end(), bound_[i].control->objectName()) == controls.end()) {
      continue;
    }
    try {
      TakeOne(i);
    } catch (const core::RuntimeFailure&) {
      faulty_ = bound_[i].control;
      throw;
    }
  }
}

void RecordForm::TakeOne(std::size_t i) {
  const Bound& b = bound_[i];
  if (!b.binding.written || b.unshown) return;
  if (b.binding.conversion == core::Conversion::Text) {
    core::StoreText(b.binding, static_cast<QLineEdit*>(b.control)->text().toStdString());
    return;
  }
  if (b.binding.conversion == core::Conversion::Lookup) return;
  if (b.binding.conversion == core::Conversion::Date || b.binding.conversion == core::Conversion::Time) {
    core::StoreDateOrTime(b.binding, static_cast<QLineEdit*>(b.control)->text().toStdString(), prompter_);
    return;
  }
  // The "(stored N)" entry chosen again keeps the stored value.
  if (b.extra >= 0 && Entered(i) == b.extra) return;
  if (auto* list = qobject_cast<QComboBox*>(b.control); list != nullptr && list->isEditable() && Entered(i) < 0) {
    // A typed text that is no entry of the list: its position, -1, does
    // not fit the field, and the save fails before anything is written.
    if (b.refuseUnlisted) throw core::RuntimeFailure(core::failure::kOverflow);
    // Otherwise the stored value stays, the operator is told once, and the
    // list shows the stored entry again.
    prompter_.message("\"" + list->currentText().toStdString() +
                      "\" is not an entry of the list; the stored value is kept.");
    std::int64_t shown = 0;
    ShowOne(i, 0, shown);
    return;
  }
  // A number box left as shown, written into a row that still holds the
  // value it showed, keeps that value: a stored -5 in an ability slot shows
  // as 5 (the slot takes out minus signs), and saving the untouched slot
  // must not turn it into 5. Written into another row (a copy), the box
  // gives its value as always. A box computed from another one (its base)
  // is always written, as the other may have changed.
  if (auto* box = qobject_cast<QLineEdit*>(b.control);
      box != nullptr && b.binding.base < 0 && b.shownText && box->text() == *b.shownText &&
      b.binding.conversion != core::Conversion::Text && core::ShownValue(b.binding, 0) == b.shownValue) {
    return;
  }
  const std::int64_t base = b.binding.base >= 0 ? Entered(static_cast<std::size_t>(b.binding.base)) : 0;
  core::StoreValue(b.binding, Entered(i), base, prompter_);
}

bool RecordForm::FocusField(const core::FieldEntry& entry) {
  const void* at = static_cast<const char*>(file_.record()) + entry.memberOffset;
  QWidget* control = UnboundControlOf(entry);
  for (const Bound& b : bound_) {
    if (control == nullptr && b.binding.field.address() == at) control = b.control;
  }
  if (control == nullptr) return false;
  FocusControl(control);
  return true;
}

void RecordForm::FocusControl(QWidget* control) {
  // Every page that holds the control is shown first (a tab, a page of a
  // stack), from the outside in.
  std::vector<std::pair<QStackedWidget*, QWidget*>> pages;
  for (QWidget* child = control, *up = control->parentWidget(); up != nullptr && child != this;
       child = up, up = up->parentWidget()) {
    if (auto* stack = qobject_cast<QStackedWidget*>(up)) pages.emplace_back(stack, child);
  }
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    if (auto* tabs = qobject_cast<QTabWidget*>(it->first->parentWidget())) {
      tabs->setCurrentWidget(it->second);
    } else {
      it->first->setCurrentWidget(it->second);
    }
  }
  control->setFocus(Qt::OtherFocusReason);
  if (auto* box = qobject_cast<QLineEdit*>(control)) box->selectAll();
}

}  // namespace qst::gui
