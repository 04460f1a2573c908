/*
 * Builds a fixed-size form with one row of controls per game file and runs core's deleter on what
 * the form holds. The constructor stores each row in rows_ under the numeric value of its
 * DeleterFile, while the screen follows DeleterWindowOrder; form() reads the array back by that
 * same index. Go() hands core a host built around this window, so progress and the busy callback
 * arrive while Go() is still running. That callback locks the controls and arms Cancel at the
 * start, then undoes both at the end.
 */
#include "gui/tools/database_deleter_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "btrieve/change_journal.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/window_look.h"
#include "gui/tools/bulk_tools.h"

namespace qst::gui {

DatabaseDeleterWindow::DatabaseDeleterWindow(Shell& main, core::GameFileSet& files, SettingsWriter& settings,
                                             core::Prompter& prompter, QWidget* parent)
    : QWidget(parent), main_(main), files_(files), settings_(settings), prompter_(prompter) {
  setObjectName("frmDatabaseDeleterContent");
  setWindowTitle("Database Deleter");
  DeclareWindow(this, WindowFrame::Fixed, 6600, 5400);
  auto* layout = new QVBoxLayout(this);
  auto* upper = new QHBoxLayout();

  auto* frame = new QGroupBox("Delete records from the following databases", this);
  frame->setObjectName("fraDelete");
  auto* grid = new QGridLayout(frame);
  grid->setVerticalSpacing(2);
  // Grid row 0 is kept for the headings, which are added after the loop, once the boxes they stand
  // over exist.
  int line = 1;
  for (core::DeleterFile file : core::DeleterWindowOrder()) {
    const core::DeleterRowInfo& info = core::DeleterRowOf(file);
    const QString name = info.name;
    Row& row = rows_[static_cast<std::size_t>(file)];
    row.remove = new QCheckBox(frame);
    row.remove->setObjectName("chk" + name);
    auto* label = new QLabel(name, frame);
    label->setObjectName("lbl" + name);
    label->setBuddy(row.remove);
    row.all = new QCheckBox(frame);
    row.all->setObjectName("chkAll" + name);
    // "All" starts checked, and From and To start disabled to match. Both states are set by hand,
    // because the connection that ties them together is made later and reacts to changes alone.
    row.all->setChecked(true);
    grid->addWidget(row.remove, line, 0);
    grid->addWidget(label, line, 1);
    grid->addWidget(row.all, line, 2);
    if (info.key == core::DeleterRowInfo::Key::None) {
      // All rows only: the box stands checked, greyed.
      row.all->setEnabled(false);
      if (file == core::DeleterFile::Rooms) {
        auto* range = new QPushButton("Range Room Delete", frame);
        range->setObjectName("cmdRangeRoomDelete");
        grid->addWidget(range, line, 3, 1, 2);
        connect(range, &QPushButton::clicked, this, [this] { main_.OpenWindow("frmMassRoomEditor"); });
      }
    } else {
      // Rows that skip this branch keep null from and to pointers, which form() tests for.
      row.from = new QLineEdit("0", frame);
      row.from->setObjectName("txtFrom" + name);
      row.to = new QLineEdit("9999", frame);
      row.to->setObjectName("txtTo" + name);
      for (QLineEdit* box : {row.from, row.to}) {
        box->setMaxLength(11);
        SetWidthInCharacters(box, 11);
        box->setEnabled(false);
      }
      grid->addWidget(row.from, line, 3);
      grid->addWidget(row.to, line, 4);
      connect(row.all, &QCheckBox::toggled, this, [from = row.from, to = row.to](bool all) {
        from->setEnabled(!all);
        to->setEnabled(!all);
      });
    }
    ++line;
  }
  // The headings stand over the first row's boxes.
  const Row& first = rows_[static_cast<std::size_t>(core::DeleterWindowOrder().front())];
  // Every row as high as a row with From and To boxes, so the rows without
  // them keep the same spacing.
  for (int l = 1; l < line; ++l) grid->setRowMinimumHeight(l, first.from->sizeHint().height());
  // The first file in window order must have a key range: its From and To boxes give the row
  // height and the columns of two headings, and would be null otherwise.
  auto heading = [&](const char* text, QWidget* column, int at) {
    auto* label = new QLabel(text, frame);
    MarkHeading(label, column);
    grid->addWidget(label, 0, at);
  };
  heading("Delete", first.remove, 0);
  heading("All", first.all, 2);
  heading("From", first.from, 3);
  heading("To", first.to, 4);
  upper->addWidget(frame, 1);

  auto* buttons = new QVBoxLayout();
  go_ = new QPushButton("&Go", this);
  go_->setObjectName("cmdGo");
  close_ = new QPushButton("&Close", this);
  close_->setObjectName("cmdClose");
  cancel_ = new CancelButton(this, close_);
  buttons->addWidget(go_);
  buttons->addWidget(close_);
  buttons->addStretch();
  buttons->addWidget(cancel_);
  upper->addLayout(buttons);
  layout->addLayout(upper, 1);
  connect(go_, &QPushButton::clicked, this, [this] { Go(); });
  // Inside an MDI area the parent is the subwindow around this widget, so that frame is the one to
  // close. With another kind of parent, or none, the widget closes itself.
  connect(close_, &QPushButton::clicked, this, [this] {
    if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget())) {
      window->close();
    } else {
      close();
    }
  });

  bar_ = NewRunProgressBar(this);  // shown during a run
  layout->addWidget(bar_);
  panels_ = new StatusPanels(this);
  layout->addWidget(panels_);
}

// Rows without From and To boxes leave those two fields as the value-initialised form has them.
// Text is copied as typed, even where "All" is checked; nothing is parsed or range-checked here.
core::DeleterForm DatabaseDeleterWindow::form() const {
  core::DeleterForm form{};
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    form[i].checked = row.remove->isChecked();
    form[i].all = row.all->isChecked();
    if (row.from != nullptr) {
      form[i].from = row.from->text().toStdString();
      form[i].to = row.to->text().toStdString();
    }
  }
  return form;
}

void DatabaseDeleterWindow::setValue(int percent) { bar_->setValue(percent); }

void DatabaseDeleterWindow::setPanel(int panel, const std::string& text) {
  panels_->setPanel(panel, text);
}

void DatabaseDeleterWindow::Go() {
  // Lives until the function returns, so the run and AfterRun both happen inside this scope.
  const btrieve::ChangeSourceScope source(windowTitle().toStdString(), "Go");
  core::ToolHost host = WindowHost(main_, "frmDatabaseDeleter", prompter_, *this, settings_, [this](bool busy) {
    // Only Cancel, the bar and the panels are in use while the run goes.
    if (busy) {
      lock_.Lock(this, {cancel_, bar_, panels_});
      cancel_->Arm();
    } else {
      // finished() calls Finish as well, so it can be called twice for one run.
      cancel_->Finish();
      lock_.Unlock();
    }
    bar_->setVisible(busy);
  });
  // form() is evaluated before the deleter is entered, so the run works on a snapshot of the
  // boxes.
  AfterRun(main_, files_, core::RunDatabaseDeleter(files_, host, form()));
}

// Escape is "&Close" too.
void DatabaseDeleterWindow::keyPressEvent(QKeyEvent* event) {
  // While Close is disabled, Escape goes to the base class like other keys and does not close the
  // window.
  if (event->key() == Qt::Key_Escape && close_->isEnabled()) {
    close_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qst::gui
