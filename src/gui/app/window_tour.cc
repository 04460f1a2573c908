#include "gui/app/window_tour.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QLineEdit>
#include <QTabWidget>
#include <cstring>
#include <memory>

#include "gui/abilities/ability_editor.h"
#include "gui/app/child_windows.h"
#include "gui/app/main_window.h"
#include "gui/editors/list_editor.h"
#include "gui/tools/changes_tour.h"
#include "gui/tools/history_tour.h"
#include "gui/tools/history_window.h"
#include "gui/tools/changes_window.h"
#include "gui/tools/find_window.h"
#include "gui/tools/import_tour.h"
#include "gui/tools/import_window.h"
#include "gui/map/world_map_window.h"
#include "gui/widgets/folder_lists.h"
#include "gui/widgets/qt_prompter.h"

namespace qst::gui {
namespace {

// Lets pending events run, and work in the background that a window waits
// for (a folder tree loading) finish, for at most `ms` milliseconds or until
// `ready`.
void Settle(int ms = 50, const std::function<bool()>& ready = {}) {
  QElapsedTimer timer;
  timer.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (timer.elapsed() < ms || (ready && !ready() && timer.elapsed() < 5000));
}

// A page caption as part of a file name: letters, digits and dashes.
QString Slug(QString text) {
  text.remove('&');
  QString out;
  for (const QChar c : text) {
    if (c.isLetterOrNumber()) {
      out += c;
    } else if (!out.endsWith('_')) {
      out += '_';
    }
  }
  while (out.endsWith('_')) out.chop(1);
  return out.isEmpty() ? QString("page") : out;
}

// The page stacks of a window: tab controls, and stacks of pages that are
// not the inside of a tab control.
struct Pages {
  QWidget* owner;
  int count;
  std::function<void(int)> show;
  std::function<QString(int)> caption;
};

std::vector<Pages> PagesOf(QWidget* window) {
  std::vector<Pages> all;
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
    all.push_back({tabs, tabs->count(), [tabs](int i) { tabs->setCurrentIndex(i); },
                   [tabs](int i) { return tabs->tabText(i); }});
  }
  for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
    if (qobject_cast<QTabWidget*>(stack->parentWidget()) != nullptr) continue;
    all.push_back({stack, stack->count(), [stack](int i) { stack->setCurrentIndex(i); },
                   [stack](int i) {
                     QWidget* page = stack->widget(i);
                     const QString title = page->windowTitle();
                     return title.isEmpty() ? QString("%1%2").arg(stack->objectName()).arg(i + 1) : title;
                   }});
  }
  return all;
}

// Makes `widget` visible by making current every page that holds it.
void Reveal(QWidget* widget, QWidget* window) {
  for (QWidget* child = widget, *up = widget->parentWidget(); up != nullptr && child != window;
       child = up, up = up->parentWidget()) {
    if (auto* stack = qobject_cast<QStackedWidget*>(up)) {
      // The pages of a tab control are shown through its tabs, so that the
      // tab bar shows the page too.
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
        tabs->setCurrentWidget(child);
      } else {
        stack->setCurrentWidget(child);
      }
    }
  }
}

// Types into the Item editor's Name and Speed, writes another Speed into the
// shown row as another window would, and lets the editor look.
void ShowEditingForTour(ListEditor& editor) {
  auto* name = editor.findChild<QLineEdit*>("txtName");
  auto* speed = editor.findChild<QLineEdit*>("txtSpeed");
  const core::FieldEntry* field = editor.file().map.Find("Speed");
  if (name == nullptr || speed == nullptr || field == nullptr || !editor.shownRecord()) return;
  name->setFocus();
  name->end(false);
  name->insert(" of Ice");
  speed->setText("3");
  core::GameFile& file = editor.file();
  if (file.GetEqual(static_cast<std::int32_t>(editor.shownRecord()->number)) != btrieve::status::kSuccess) return;
  const std::int16_t stored = 9;
  std::memcpy(file.data.data() + field->rowOffset, &stored, sizeof stored);
  if (file.Call(btrieve::op::kUpdate) != btrieve::status::kSuccess) return;
  editor.CheckOutside();
  name->setFocus();
  name->insert(QString::fromUtf8("\u20ac"));
}

}  // namespace

void TourPages(const QString& name, QWidget* window, const TourVisit& visit) {
  const std::vector<Pages> all = PagesOf(window);
  if (all.empty()) {
    Settle();
    visit(name, window);
    return;
  }
  for (const Pages& pages : all) {
    for (int i = 0; i < pages.count; ++i) {
      Reveal(pages.owner, window);
      pages.show(i);
      Settle();
      QString stop = name;
      if (all.size() > 1 && !pages.owner->objectName().isEmpty() && pages.owner != all.front().owner) {
        stop += "-" + Slug(pages.owner->objectName());
      }
      visit(stop + "-" + Slug(pages.caption(i)), window);
    }
    pages.show(0);
  }
}

void TourEveryWindow(MainWindow& main, const TourVisit& visit) {
  Settle();
  visit("frmMain", &main);
  WindowManager& windows = main.windows();
  for (const QString& name : windows.TourOrder()) {
    QMdiSubWindow* window = windows.open(name);
    if (window == nullptr) continue;
    if (auto* lists = window->widget()->findChild<FolderLists*>()) {
      Settle(200, [lists] { return lists->folderInView(); });
    }
    Settle();
    // The World Map with a room selected by the search, which counts its way.
    auto* map = qobject_cast<WorldMapWindow*>(window->widget());
    if (map != nullptr) {
      map->findBox()->setText("blade");
      for (int i = 0; i < 3; ++i) map->FindNext();
    }
    // The Changes window shows the rows a bulk run changed.
    if (auto* changes = qobject_cast<ChangesWindow*>(window->widget())) ShowChangesForTour(*changes);
    // The History window lists a few saves, the newest selected.
    if (auto* history = qobject_cast<HistoryWindow*>(window->widget())) ShowHistoryForTour(*history);
    // The Import window shows a text export with a few values changed, read.
    if (auto* import = qobject_cast<ImportWindow*>(window->widget())) ShowImportForTour(*import);
    // The Find window shows a search of the world and the places it found.
    if (auto* find = qobject_cast<FindWindow*>(window->widget())) {
      find->textBox()->setText("blade");
      find->Find();
      Settle();
    }
    TourPages(name, window, visit);
    if (map != nullptr) {
      // Zoomed out past the room numbers: the marks and broken exits as dots.
      map->findBox()->clear();
      map->ZoomBy(0.35 / map->scale());
      Settle();
      visit("world_map_zoomed_out", window);
    }
    window->close();
    Settle();
  }

  // The "Used by" window as an editor without tabs opens it, on the record
  // the editor shows.
  if (QMdiSubWindow* editor = windows.open("frmMessage")) {
    if (auto* usedBy = editor->widget()->findChild<QPushButton*>("cmdUsedBy")) {
      usedBy->click();
      Settle();
      if (QMdiSubWindow* window = windows.find("frmUsedBy")) visit("frmUsedBy-frmMessage", window);
    }
    editor->close();
    Settle();
  }

  // An editor in a live world: an edit not saved yet (the mark on the
  // caption), a stored value another writer changed under an edit (marked),
  // and a character a text box refused (the note in the status bar).
  if (QMdiSubWindow* window = windows.open("frmItem")) {
    if (auto* editor = qobject_cast<ListEditor*>(window->widget())) ShowEditingForTour(*editor);
    Settle();
    visit("frmMain-editing", &main);
    main.statusBar()->clearMessage();
    window->close();
    Settle();
  }

  ProgressWindow* progress = main.OpenProgress();
  progress->setPanel(1, "wccmp002.dat");
  progress->setPanel(2, "1234");
  progress->setValue(42);
  Settle();
  visit("frmProgressWindow", progress->parentWidget());
  // The same window while a large game file is converted on opening: a
  // conversion cannot be cancelled.
  progress->Start(false);
  progress->setTitle("Converting game files");
  progress->setLabel("Converting wccmp002.dat");
  progress->setPanel(1, "19456 of 20000 records");
  progress->setPanel(2, "");
  progress->setValue(97);
  Settle();
  visit("frmProgressWindow-conversion", progress->parentWidget());
  main.CloseProgress();

  auto* splash = new SplashWindow(main.area()->viewport());
  splash->show();
  Settle();
  visit("frmSplash", splash);
  delete splash;

  // The boxes of the prompter, as the operator meets them first: the
  // ability editor's note and the number asked for by Insert.
  std::unique_ptr<QDialog> note(BuildMessageBox(
      AbilityEditor::NoteText(), "", core::Buttons::YesNo, core::Answer::Yes, core::Icon::Information, &main));
  note->show();
  Settle();
  visit("frmAbilityEdit-note", note.get());
  note->hide();
  // A message too long for a message box: the rooms a mass edit did not
  // find, one line each.
  std::string rooms = "These rooms were not found:";
  for (int room = 5; room < 1500; ++room) rooms += "\r\nRoom " + std::to_string(room) + " of map 1";
  std::unique_ptr<QDialog> longMessage(
      BuildMessageBox(rooms, "", core::Buttons::Ok, core::Answer::Ok, core::Icon::Information, &main));
  longMessage->show();
  Settle();
  visit("dlgLongMessage", longMessage.get());
  longMessage->hide();
  std::unique_ptr<QInputDialog> input(
      BuildInputBox("New Race Number:\r\n\r\nEnter 0 for the next highest #", "Insert", "5", &main));
  input->show();
  Settle();
  visit("dlgInput", input.get());
  input->hide();
}

}  // namespace qst::gui
