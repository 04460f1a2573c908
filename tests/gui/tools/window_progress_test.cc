// The progress window of a long job, driven as the operator drives it: the
// job runs with the main window busy (menus, shortcuts, close boxes and the
// other windows out of use) while the progress window is drawn enabled, and
// its Cancel stops the job at the next row.
#include "gui/tools/window_progress.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include "core/tools/tool_run.h"
#include "gui/app/child_windows.h"
#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/tools/bulk_tools.h"

namespace qst::gui {
namespace {

// A job of many rows as the core jobs run: it starts busy, looks at
// cancelled() before each row, and lets events run after it.
struct RowJob {
  int rowsDone = 0;
  int rows = 100000;
  std::function<void(int row)> afterRow;

  void Run(core::ToolHost& host) {
    core::BusyScope busy(host);
    for (int row = 1; row <= rows; ++row) {
      if (host.progress.cancelled()) return;
      ++rowsDone;
      host.progress.setPanel(2, std::to_string(row));
      host.progress.pump();
      if (afterRow) afterRow(row);
    }
  }
};

TEST(ProgressWindow, CancelStopsTheJobAtTheNextRowAndNothingShowingItIsDisabled) {
  DemoSession session;
  ASSERT_TRUE(session.ok()) << session.error();
  MainWindow& main = session.window();
  QMdiSubWindow* race = main.windows().open("frmRace");
  ASSERT_NE(race, nullptr);
  // Before the job, Ctrl+L opens the Class editor.
  QApplication::setActiveWindow(&main);
  QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
  QMdiSubWindow* classes = main.windows().find("frmClass");
  ASSERT_NE(classes, nullptr);
  classes->close();
  QApplication::processEvents();
  ASSERT_EQ(main.windows().find("frmClass"), nullptr);
  WindowProgress progress(main);
  core::ToolHost host = WindowHost(main, "none", session.prompter(), progress, session.settings(), [&](bool busy) {
    if (busy) {
      progress.Open();
    } else {
      progress.Close();
    }
  });

  RowJob job;
  int clickedAt = 0;
  bool looked = false;
  job.afterRow = [&](int row) {
    if (row != 3) return;
    // While the job runs: the progress window and the main window are not
    // disabled; the menus, their shortcuts, the close boxes and the other
    // windows take no input.
    looked = true;
    auto* window = main.findChild<QMdiSubWindow*>("frmProgressWindow");
    ASSERT_NE(window, nullptr);
    auto* shown = qobject_cast<ProgressWindow*>(window->widget());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shown->isEnabled());
    EXPECT_TRUE(shown->bar()->isEnabled());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(main.menuBar()->isEnabled());
    EXPECT_FALSE(main.action("mnuClasses")->isEnabled());
    EXPECT_FALSE(race->widget()->isEnabled());
    QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(main.windows().find("frmClass"), nullptr);
    EXPECT_FALSE(race->close());
    EXPECT_FALSE(main.close());
    // Cancel, clicked while events run for the job.
    QPushButton* cancel = shown->cancelButton();
    ASSERT_TRUE(cancel->isVisible());
    ASSERT_TRUE(cancel->isEnabled());
    QTimer::singleShot(0, cancel, [cancel, &clickedAt, &job] {
      clickedAt = job.rowsDone;
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    // Let events run until the click has been made, as the job's pumps would.
    while (clickedAt == 0) QApplication::processEvents();
  };
  job.Run(host);

  ASSERT_TRUE(looked);
  ASSERT_GT(clickedAt, 0);
  EXPECT_EQ(job.rowsDone, clickedAt);  // no row after the one in progress
  EXPECT_LT(job.rowsDone, job.rows);
  // Afterwards everything takes input again; the progress window is gone.
  EXPECT_TRUE(main.menuBar()->isEnabled());
  EXPECT_TRUE(main.action("mnuClasses")->isEnabled());
  EXPECT_TRUE(race->widget()->isEnabled());
  EXPECT_TRUE(main.isVisible());
  auto* window = main.findChild<QMdiSubWindow*>("frmProgressWindow");
  EXPECT_TRUE(window == nullptr || !window->isVisible());

  // The next job starts with nothing asked of it.
  RowJob next;
  next.rows = 5;
  next.Run(host);
  EXPECT_EQ(next.rowsDone, 5);
}

}  // namespace
}  // namespace qst::gui
