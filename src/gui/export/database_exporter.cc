/*
 * Lets the operator pick game files, a folder and a format, then runs the core export and shows
 * its progress. The constructor builds the controls and connects them; go() turns their state into
 * a core::ExportRequest and hands it to the core function for the chosen format. The window passes
 * itself along as core::Progress, so the export's values and panel texts come back through
 * setValue and setPanel while go() is still running. setWorking brackets the run, and
 * closeAndStore keeps the chosen folder in the settings for the next time.
 */
#include "gui/export/database_exporter.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <algorithm>

#include "core/export/database_export.h"
#include "gui/widgets/settings_writer.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"

namespace qst::gui {

namespace {

constexpr const char* kWindowName = "frmDatabaseExport";

// An export file without an Access table can go only to text files; formatChanged uses this to
// decide which boxes to switch off.
bool HasAccessTable(core::GameFileId id) { return core::ExportFileOf(id).accessTable != nullptr; }

}  // namespace

const std::array<core::GameFileId, core::kExportFileCount>& DatabaseExporter::ScreenOrder() {
  using G = core::GameFileId;
  // A position in this list is also the position in boxes_: the constructor fills the boxes by it
  // and box() looks them up by it. It also sets the order in which go() lists the checked files.
  static const std::array<G, core::kExportFileCount> order = {
      G::Item, G::Monster, G::Spell, G::Shop, G::Race, G::Class, G::Room, G::Action, G::Message, G::Textblock,
      G::User, G::Bank};
  return order;
}

DatabaseExporter::DatabaseExporter(core::GameFileSet& files, SettingsWriter& settings, core::Prompter& prompter,
                                   const QString& programFolder, Shell* shell, QWidget* parent)
    : QWidget(parent), files_(files), settings_(settings), prompter_(prompter), shell_(shell) {
  setWindowTitle("Database Exporter");
  DeclareWindow(this, WindowFrame::Fixed, 6600, 5400);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  layout->addLayout(top, 1);

  auto* choice = new QGroupBox("Select Databases to Export", this);
  auto* choiceLayout = new QVBoxLayout(choice);
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const core::ExportFile& f = core::ExportFileOf(ScreenOrder()[i]);
    boxes_[i] = new QCheckBox(f.name, choice);
    boxes_[i]->setObjectName(QString("chk") + f.name);
    choiceLayout->addWidget(boxes_[i]);
  }
  choiceLayout->addStretch();
  auto* allNone = new QHBoxLayout();
  all_ = new QPushButton("All", choice);
  all_->setObjectName("cmdAll");
  none_ = new QPushButton("None", choice);
  none_->setObjectName("cmdNone");
  allNone->addWidget(all_);
  allNone->addWidget(none_);
  allNone->addStretch();
  choiceLayout->addLayout(allNone);
  top->addWidget(choice);

  auto* right = new QVBoxLayout();
  auto* location = new QGroupBox("Select Export Location", this);
  auto* locationLayout = new QVBoxLayout(location);
  lists_ = new FolderLists(location);
  locationLayout->addWidget(lists_->drives());
  locationLayout->addWidget(lists_->folders(), 1);
  right->addWidget(location, 1);

  auto* format = new QGroupBox("File Format", this);
  auto* formatLayout = new QVBoxLayout(format);
  textFiles_ = new QRadioButton("Textfiles", format);
  textFiles_->setObjectName("optTextfiles");
  access_ = new QRadioButton("Access Database", format);
  access_->setObjectName("optAccess");
  // Set before formatChanged is connected, so this first check does not call it. None is needed,
  // as the boxes start enabled, which is what the text format wants.
  textFiles_->setChecked(true);
  formatLayout->addWidget(textFiles_);
  formatLayout->addWidget(access_);
  right->addWidget(format);

  auto* buttons = new QHBoxLayout();
  go_ = new QPushButton("&Go", this);
  go_->setObjectName("cmdGo");
  close_ = new QPushButton("&Close", this);
  close_->setObjectName("cmdClose");
  cancel_ = new CancelButton(this, close_);
  buttons->addStretch();
  buttons->addWidget(go_);
  buttons->addWidget(close_);
  buttons->addWidget(cancel_);
  right->addLayout(buttons);
  top->addLayout(right, 1);

  // The bar shows only while text files are written.
  bar_ = NewRunProgressBar(this);
  layout->addWidget(bar_);
  // The panels hold the longest text the export shows there.
  panels_ = new StatusPanels(this, "Creating Database...");
  layout->addWidget(panels_);

  connect(all_, &QPushButton::clicked, this, [this] { checkAll(true); });
  connect(none_, &QPushButton::clicked, this, [this] { checkAll(false); });
  connect(textFiles_, &QRadioButton::toggled, this, [this] { formatChanged(); });
  connect(go_, &QPushButton::clicked, this, &DatabaseExporter::go);
  connect(close_, &QPushButton::clicked, this, &DatabaseExporter::closeAndStore);

  // The stored export folder when it exists, otherwise the program's folder.
  const QString stored = QString::fromStdString(settings_.Read("Options", "ExportPath"));
  // An empty setting is tested for itself, since QDir takes an empty path as the current folder
  // and would report that it exists.
  lists_->setFolder(!stored.isEmpty() && QDir(stored).exists() ? stored : programFolder);
}

// Finds the box by the id's place in ScreenOrder. The id must be in that list: for another one
// std::find gives the end, and the index would lie past the last box.
QCheckBox* DatabaseExporter::box(core::GameFileId id) const {
  const auto& order = ScreenOrder();
  return boxes_[static_cast<std::size_t>(std::find(order.begin(), order.end(), id) - order.begin())];
}

void DatabaseExporter::checkAll(bool checked) {
  // All: every enabled box; None: all twelve.
  for (QCheckBox* b : boxes_) {
    // With the Access format chosen, All passes over the disabled boxes, so a file without a table
    // cannot get checked that way.
    if (!checked || b->isEnabled()) b->setChecked(checked);
  }
}

void DatabaseExporter::formatChanged() {
  // The Access database has no table for users and bankbooks.
  const bool text = textFiles_->isChecked();
  for (const core::GameFileId id : ScreenOrder()) {
    if (HasAccessTable(id)) continue;
    // Going to Access clears the box as well as disabling it, because go() looks only at the check
    // mark. Going back to text enables the box again but leaves it unchecked.
    if (!text) box(id)->setChecked(false);
    box(id)->setEnabled(text);
  }
}

void DatabaseExporter::setWorking(bool working) {
  if (working) {
    lock_.Lock(this, {cancel_, bar_, panels_});
    cancel_->Arm();
  } else {
    // Undoes the steps above in reverse order: the Cancel button is finished first, then the other
    // controls are unlocked.
    cancel_->Finish();
    lock_.Unlock();
  }
  // The cast gives null when the window does not stand in an MDI frame.
  if (shell_ != nullptr) shell_->SetBusy(working, qobject_cast<QMdiSubWindow*>(parentWidget()));
}

void DatabaseExporter::go() {
  if (shell_ != nullptr) shell_->CloseOtherWindows(kWindowName);
  setWorking(true);
  // Enabled again however the export ends.
  struct Done {
    DatabaseExporter* self;
    // Runs on a normal return and also when the export throws, so the window does not stay locked.
    // The bar is hidden here for both formats, though only the text export shows it.
    ~Done() {
      self->bar_->hide();
      self->setWorking(false);
    }
  } done{this};

  core::ExportRequest request;
  request.folder = lists_->folder().toStdString();
  request.callLetters = settings_.Read("Settings", "DatCallLetters");
  for (const core::GameFileId id : ScreenOrder()) {
    if (box(id)->isChecked()) request.checked.push_back(id);
  }
  if (textFiles_->isChecked()) {
    // Put back to zero before it is shown, or the bar would first appear with the value of the run
    // before.
    bar_->setValue(0);
    bar_->show();
    core::ExportTextFiles(files_, request, prompter_, *this);
  } else {
    core::ExportAccessDatabase(files_, request, prompter_, *this);
  }
}

void DatabaseExporter::closeAndStore() {
  settings_.Write("Options", "ExportPath", QDir::toNativeSeparators(lists_->folder()).toStdString());
  // Inside a parent, such as an MDI frame, the parent is closed, so that no empty frame is left
  // behind.
  if (parentWidget() != nullptr) {
    parentWidget()->close();
  } else {
    close();
  }
}

// Keeps the bar within its range: 104 is shown as 100, and -3 as 0.
void DatabaseExporter::setValue(int percent) { bar_->setValue(std::clamp(percent, 0, 100)); }

void DatabaseExporter::setPanel(int panel, const std::string& text) {
  panels_->setPanel(panel, text);
}

void DatabaseExporter::keyPressEvent(QKeyEvent* event) {
  // Escape is the Close button.
  if (event->key() == Qt::Key_Escape && close_->isEnabled()) {
    // Reached only while the Close button is enabled; otherwise Escape goes on to QWidget like
    // other keys.
    closeAndStore();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qst::gui
