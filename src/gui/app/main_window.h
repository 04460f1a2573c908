// The main window: a multiple-document window whose menus open every editor
// and tool as a child window, with start-up, reload and exit.
#pragma once

#include <QLabel>
#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

#include "core/abilities/ability_table.h"
#include "core/data/game_files.h"
#include "core/data/record_ref.h"
#include "gui/app/window_manager.h"

namespace qst::core {
class Prompter;
}

namespace qst::gui {

class ProgressWindow;
class SplashWindow;

// The settings file as the windows use it.
class AppSettings : public SettingsWriter, public core::SettingsSource {
 public:
  virtual bool exists() = 0;
  virtual void writeDefaults() = 0;
  std::string ReadSetting(const std::string& section, const std::string& key) override {
    return Read(section, key);
  }
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(AppSettings& settings, core::GameFileSet& files, core::Prompter& prompter,
             const QString& programFolder);
  ~MainWindow() override;

  // Splash, settings file, caption, game files: once, at launch.
  void StartUp(bool maximised = true);
  // Compile when asked to, close every child window, close the game files, end.
  void ExitProgram();
  // After the Settings dialog's Save: close everything, reopen the files.
  void ReopenGameFiles();

  WindowManager& windows() { return *windows_; }
  QMdiArea* area() const { return area_; }
  QAction* action(const QString& objectName) const;

  // The shared progress window of long operations, opened for a new job:
  // its Cancel stands ready (hidden when the job cannot be cancelled).
  ProgressWindow* OpenProgress(bool cancellable = true);
  void CloseProgress();

  // While a long job runs: the menus (and their shortcuts), the close box
  // and every child window but the progress window and `keep` take no input.
  // The main window itself stays enabled, so that the window showing the
  // job is drawn as it is and its Cancel works. Calls nest.
  void SetBusy(bool busy, QMdiSubWindow* keep = nullptr);
  bool busy() const { return busyDepth_ > 0; }

  // Compiles the update file (set once the compiler exists); run at exit
  // when "AutoCompile" is 1.
  std::function<void()> compileUpdateFile;

  // Opens the editor of a record's file on that record (the World Check's
  // double-click). Each editor registers for its file; false when none has,
  // or when the editor could not show the record.
  using RecordOpener = std::function<bool(const core::RecordRef&)>;
  void RegisterRecordOpener(core::GameFileId file, RecordOpener open) { recordOpeners_[file] = std::move(open); }
  bool OpenRecord(const core::RecordRef& record);

  // The ability table shared by the slots and the ability editor, and how a
  // changed table is stored.
  core::AbilityTable abilities;
  std::function<void(const core::AbilityTable&)> storeAbilities;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // While busy, the child windows refuse to close.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the game files, showing the progress window while one is
  // converted from its .DAT.
  void OpenGameFilesShowingConversions();
  void BuildMenus();
  void RegisterWindows();
  void ShowSplash();
  void CloseSplash();
  void FinishExit();

  AppSettings& settings_;
  core::GameFileSet& files_;
  core::Prompter& prompter_;
  QString programFolder_;
  QMdiArea* area_;
  WindowManager* windows_;
  QLabel* logo_ = nullptr;
  QPointer<SplashWindow> splash_;
  QPointer<QMdiSubWindow> progress_;
  bool exited_ = false;
  std::map<core::GameFileId, RecordOpener> recordOpeners_;
  int busyDepth_ = 0;
  std::vector<QPointer<QAction>> heldActions_;    // disabled by SetBusy
  std::vector<QPointer<QWidget>> heldWindows_;    // disabled by SetBusy
  std::vector<QPointer<QMdiSubWindow>> guarded_;  // refuse to close while busy
};

}  // namespace qst::gui
