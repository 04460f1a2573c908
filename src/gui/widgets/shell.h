// The main window as the windows inside it see it: the shared progress
// window, the busy state of a long job, the editors that open a record, the
// child windows by name, and what refers to what. The windows hold a Shell and never the main
// window itself, so that they sit below the program's top.
#pragma once

#include <QMainWindow>
#include <QString>

#include "core/data/prompter.h"
#include "core/data/record_ref.h"

class QMdiSubWindow;

namespace qst::gui {

class WorldReferences;

class Shell : public QMainWindow {
  Q_OBJECT
 public:
  using QMainWindow::QMainWindow;

  // The shared progress window of long operations, opened for a new job:
  // its Cancel stands ready (hidden when the job cannot be cancelled).
  virtual core::Progress* OpenProgress(bool cancellable = true) = 0;
  virtual void CloseProgress() = 0;

  // While a long job runs: the menus (and their shortcuts), the close box
  // and every child window but the progress window and `keep` take no input.
  // The main window itself stays enabled, so that the window showing the
  // job is drawn as it is and its Cancel works. Calls nest.
  virtual void SetBusy(bool busy, QMdiSubWindow* keep = nullptr) = 0;
  virtual bool busy() const = 0;

  // Opens the editor of a record's file on that record; false when no
  // editor opens that file, or when the editor could not show the record.
  virtual bool OpenRecord(const core::RecordRef& record) = 0;

  // The child windows by name ("frmRoom"): open one at its stored place (or
  // move the open one back there; null when it cannot open), find the open
  // one, and close every open one but `except` ("none" closes them all).
  virtual QMdiSubWindow* OpenWindow(const QString& name) = 0;
  virtual QMdiSubWindow* FindWindow(const QString& name) const = 0;
  virtual void CloseOtherWindows(const QString& except) = 0;

  // The references of the open world ("Used by"): what refers to a record,
  // kept current by every window that writes rows.
  virtual WorldReferences& references() = 0;
};

// The shell a window inside the main window lives in; null for a window
// shown on its own.
inline Shell* ShellOf(const QWidget* widget) { return qobject_cast<Shell*>(widget->window()); }

}  // namespace qst::gui
