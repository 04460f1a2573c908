/*
 * Lists the places in the world that refer to the record an editor shows, and opens the record of
 * a chosen place through the shell. A new editor, a new record, changed references and the view
 * coming on screen all go through Schedule, which queues one Refresh. Refresh compares the record
 * and version it last filled from and calls Show only when the list is out of date. The rows and
 * places_ share one order, which is how OpenSelected gets from a row to its record. UsedByWindow
 * holds the same view in a window that closes when the followed editor is destroyed.
 */
#include "gui/editors/used_by_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data/cp437.h"
#include "core/editors/field_text.h"
#include "core/data/prompter.h"
#include "gui/editors/record_form.h"
#include "gui/widgets/buttons.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"
#include "gui/widgets/world_references.h"

namespace qst::gui {

namespace {

// kColumns must stay last: its value, 2, is the column count given to the list.
enum Column { kRecord, kField, kColumns };

// The record a view is about, as its summary names it: a textblock by its
// number alone, as the places name it.
QString Title(const core::RecordRef& record, const std::string& name) {
  core::RecordRef named = record;
  if (named.file == core::GameFileId::Textblock) named.second = 0;
  return QString::fromStdString(core::RecordTitle(named, name));
}

QString Summary(std::size_t places, const QString& title) {
  if (places == 0) return QString("Nothing refers to %1.").arg(title);
  if (places == 1) return QString("1 place refers to %1:").arg(title);
  // The title goes in last, so a percent sign and digit in a record's name cannot be taken for a
  // marker by a later arg.
  return QString("%1 places refer to %2:").arg(places).arg(title);
}

}  // namespace

UsedByView::UsedByView(QWidget* parent) : QWidget(parent) {
  setObjectName("usedBy");
  summary_ = new QLabel(this);
  summary_->setObjectName("lblUsedBy");
  summary_->setWordWrap(true);
  list_ = new QTreeWidget(this);
  list_->setObjectName("lstUsedBy");
  list_->setColumnCount(kColumns);
  list_->setHeaderLabels({"Record", "Field"});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);
  // The record takes the room the field leaves it; a long name is cut with
  // "..." and shows whole in its tooltip.
  QHeaderView* header = list_->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(kRecord, QHeaderView::Stretch);
  header->setSectionResizeMode(kField, QHeaderView::ResizeToContents);
  open_ = NewButton(this, "cmdOpenReference", "Open &record", [this] { OpenSelected(); });
  open_->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(open_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(summary_);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);

  connect(list_, &QTreeWidget::activated, this, [this] { OpenSelected(); });
  connect(list_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { open_->setEnabled(item != nullptr); });
}

// Null is accepted and leaves the view following nothing. Clearing filled_ makes the next Refresh
// fill even when the new editor shows the same record at the same version.
void UsedByView::Follow(RecordForm* editor) {
  if (editor == editor_) return;
  disconnect(following_);
  editor_ = editor;
  if (editor != nullptr) following_ = connect(editor, &RecordForm::shownRecordChanged, this, &UsedByView::Schedule);
  filled_ = false;
  Schedule();
}

void UsedByView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Schedule();
}

// However many calls come before the timer fires, one Refresh runs. pending_ is cleared before
// Refresh, so a change signalled during it queues another look instead of being lost.
void UsedByView::Schedule() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    Refresh();
  });
}

void UsedByView::Refresh() {
  // A view out of sight is filled when it is shown.
  if (!isVisible()) return;
  Shell* shell = ShellOf(this);
  WorldReferences* world = shell != nullptr ? &shell->references() : nullptr;
  // Versions of two different sources cannot be compared, so a new source always means a refill,
  // and the old one is disconnected first.
  if (world != references_) {
    if (references_) disconnect(references_, nullptr, this, nullptr);
    references_ = world;
    if (world != nullptr) connect(world, &WorldReferences::changed, this, &UsedByView::Schedule);
    filled_ = false;
  }
  const std::optional<core::RecordRef> record =
      editor_ != nullptr ? editor_->shownRecord() : std::optional<core::RecordRef>();
  // Leaving here keeps the rows and the operator's selection. Without a source there is no
  // version, and the record alone decides.
  if (filled_ && record == record_ && (world == nullptr || world->version() == version_)) return;
  filled_ = true;
  record_ = record;
  if (world == nullptr) {
    Show("What refers to what is shown inside the main window.", {});
    return;
  }
  if (!record) {
    version_ = world->version();
    Show("No record is shown.", {});
    return;
  }
  auto places = world->To(*record);
  // Read after the lookup, so a version the lookup itself moved on is not taken for a change next
  // time.
  version_ = world->version();
  if (!places) {
    Show(QString::fromStdString("What refers to this record could not be read: " + world->failure()), {});
    // The next look reads again, whatever it is for.
    filled_ = false;
    return;
  }
  // Made before the places are moved from, while their count still stands.
  const QString summary = Summary(places->size(), Title(*record, editor_->shownName()));
  Show(summary, std::move(*places));
}

void UsedByView::Show(const QString& summary, std::vector<core::Reference> places) {
  summary_->setText(summary);
  // The summary's new height (it may wrap) at once, not at the next pass of
  // the event loop: the list gives up the room.
  layout()->activate();
  places_ = std::move(places);
  list_->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(places_.size()));
  for (const core::Reference& place : places_) {
    const QString record = QString::fromStdString(core::RecordTitle(place.from, place.fromName));
    QString field = QString::fromStdString(core::FieldLabel(place.from.file, place.field));
    if (place.mapChange) field += " (map change)";
    auto* item = new QTreeWidgetItem({record, field});
    item->setToolTip(kRecord, record);
    item->setToolTip(kField, field);
    items.push_back(item);
  }
  list_->addTopLevelItems(items);
  open_->setEnabled(false);
}

void UsedByView::OpenSelected() {
  QTreeWidgetItem* item = list_->currentItem();
  const int row = item != nullptr ? list_->indexOfTopLevelItem(item) : -1;
  if (row < 0 || row >= static_cast<int>(places_.size())) return;
  // The place is copied: opening it may show another record here, which
  // fills the list again.
  const core::RecordRef from = places_[static_cast<std::size_t>(row)].from;
  Shell* shell = ShellOf(this);
  // Without a shell this ends silently; only a refusal by OpenRecord is told, through the followed
  // editor's prompter, if there still is an editor.
  if (shell == nullptr || shell->OpenRecord(from)) return;
  if (editor_ != nullptr) {
    editor_->prompter().message(std::string("There is no editor to open ") + core::InfoOf(from.file).entity + " " +
                                core::Cp437ToUtf8(core::RecordText(from)) + " in yet.");
  }
}

UsedByWindow::UsedByWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle("Used by");
  DeclareWindow(this, WindowFrame::Sizable, 6000, 3600);
  view_ = new UsedByView(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
}

// With null the window stays open under its old title, no longer tied to any editor's closing.
void UsedByWindow::Follow(RecordForm* editor) {
  disconnect(closing_);
  view_->Follow(editor);
  if (editor == nullptr) return;
  setWindowTitle("Used by - " + editor->caption());
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->setWindowTitle(windowTitle());
  // The window goes with the editor it follows.
  closing_ = connect(editor, &QObject::destroyed, this, [this] {
    // Inside the main window the MDI frame is what has to close; closing only this widget would
    // leave the frame behind.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
      frame->close();
    } else {
      close();
    }
  });
}

}  // namespace qst::gui
