// The main window: a multiple-document window whose menus open every editor
// and tool as a child window, with start-up, reload and exit.
#pragma once

#include <QLabel>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "btrieve/change_journal.h"
#include "core/abilities/ability_table.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"
#include "gui/app/child_windows.h"
#include "gui/app/window_manager.h"
#include "gui/widgets/shell.h"
#include "gui/widgets/store_settings.h"
#include "gui/widgets/world_references.h"

namespace qst::core {
class Prompter;
}

namespace qst::gui {

class MainWindow : public Shell {
  Q_OBJECT
 public:
  MainWindow(AppSettings& settings, core::GameFileSet& files, core::Prompter& prompter,
             const QString& programFolder);
  ~MainWindow() override;

  // How the main window shows at launch: at the place and size it had when
  // it last closed (kept in the settings file), maximised, or as it is.
  enum class Opening { WhereItClosed, Maximised, AsItIs };
  // Splash, settings file, caption, game files: once, at launch.
  void StartUp(Opening opening);
  void StartUp(bool maximised = true) { StartUp(maximised ? Opening::Maximised : Opening::AsItIs); }
  // Compile when asked to, close every child window, close the game files, end.
  void ExitProgram();
  // After the Settings dialog's Save: close everything, reopen the files.
  void ReopenGameFiles();

  WindowManager& windows() { return *windows_; }
  QMdiArea* area() const { return area_; }
  QAction* action(const QString& objectName) const;

  // What the windows inside use (see Shell).
  ProgressWindow* OpenProgress(bool cancellable = true) override;
  void CloseProgress() override;
  void SetBusy(bool busy, QMdiSubWindow* keep = nullptr) override;
  bool busy() const override { return busyDepth_ > 0; }
  bool OpenRecord(const core::RecordRef& record) override;
  QMdiSubWindow* OpenWindow(const QString& name) override { return windows_->open(name); }
  QMdiSubWindow* FindWindow(const QString& name) const override { return windows_->find(name); }
  void CloseOtherWindows(const QString& except) override { windows_->closeOthers(except); }
  WorldReferences& references() override { return references_; }

  // Compiles the update file (set once the compiler exists); run at exit
  // when "AutoCompile" is 1.
  std::function<void()> compileUpdateFile;

  // How OpenRecord opens a record of each file (the World Check's
  // double-click): each editor registers for its file.
  using RecordOpener = std::function<bool(const core::RecordRef&)>;
  void RegisterRecordOpener(core::GameFileId file, RecordOpener open) { recordOpeners_[file] = std::move(open); }

  // The ability table shared by the slots and the ability editor, and how a
  // changed table is stored.
  core::AbilityTable abilities;
  std::function<void(const core::AbilityTable&)> storeAbilities;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // While busy, the child windows refuse to close; the logo strip follows
  // the area's size.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the game files, showing the progress window while one is
  // converted from its .DAT.
  void OpenGameFilesShowingConversions();
  void BuildMenus();
  // The Window menu: Cascade, Tile, Close All, Next Window and the list of
  // the open windows, the active one checked.
  void BuildWindowMenu();
  void FillWindowList();
  // Every open child window keeps wholly inside the area (after a cascade
  // or a tile, which place fixed-size windows as if they could shrink).
  void KeepWindowsInside();
  // The main window's place and size, kept when it closes and taken again
  // at the next launch; false when none is kept or it does not fit a screen.
  void StorePlacement();
  bool RestorePlacement();
  // Edit -> "Undo Last Save": the last change to the record the editor in
  // front shows, undone through the history.
  void AddUndoLastSave(QMenu* edit);
  // What made a change no window named itself: the child window in front.
  btrieve::ChangeSource FrontWindowSource() const;
  void RegisterWindows();
  // The five commands of the Tools menu's "&Monster" and "&Item" menus.
  void ConnectBulkCommands();
  void ShowSplash();
  void CloseSplash();
  void FinishExit();
  // The logo strip by the lower right corner of the child windows' area,
  // shown at the first resize and placed again at every one.
  void PlaceLogo();

  AppSettings& settings_;
  core::GameFileSet& files_;
  core::Prompter& prompter_;
  QString programFolder_;
  QMdiArea* area_;
  WindowManager* windows_;
  QLabel* logo_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  std::vector<QAction*> windowEntries_;  // the list of open windows in the Window menu
  QPointer<SplashWindow> splash_;
  QPointer<QMdiSubWindow> progress_;
  bool exited_ = false;
  std::map<core::GameFileId, RecordOpener> recordOpeners_;
  int busyDepth_ = 0;
  // Read the first time a window asks (a "Used by" view, a delete), not
  // when the files open: a world never asked about costs nothing, and the
  // rows written before need no bookkeeping.
  WorldReferences references_{files_};
  std::vector<QPointer<QAction>> heldActions_;    // disabled by SetBusy
  std::vector<QPointer<QWidget>> heldWindows_;    // disabled by SetBusy
  std::vector<QPointer<QMdiSubWindow>> guarded_;  // refuse to close while busy
};

}  // namespace qst::gui
