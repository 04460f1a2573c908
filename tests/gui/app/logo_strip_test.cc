// The logo strip stands by the lower right corner of the area of the child
// windows, whatever the main window's size and however it got it.
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <gtest/gtest.h>

#include "core/data/scripted_prompter.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/widgets/store_settings.h"
#include "gui/widgets/twips.h"
#include "support/temp_dir.h"

namespace qst::gui {
namespace {

struct Started {
  Started() : store(home / "settings.ini", home.path()), settings(store), files(manager) {
    prompter.setFallback(core::Answer::No);  // no game files: the first question stops the opening
    window = std::make_unique<MainWindow>(settings, files, prompter, QString::fromStdString(home.path().string()));
  }
  ~Started() { window->ExitProgram(); }
  QLabel* logo() const { return window->findChild<QLabel*>("frmLogo"); }

  test::TempDir home;
  core::SettingsStore store;
  StoreSettings settings;
  btrieve::RecordManager manager;
  core::GameFileSet files;
  core::ScriptedPrompter prompter;
  std::unique_ptr<MainWindow> window;
};

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Where the strip is, and where it must be: Left = main width - 6200 and
// Top = main height - 1100 (twips) of the main window with its frame, in the
// area's coordinates; whole inside the area, near its lower right corner.
void ExpectPlaced(const Started& s) {
  const QLabel* logo = s.logo();
  ASSERT_NE(logo, nullptr);
  EXPECT_TRUE(logo->isVisible());
  const QSize main = s.window->frameGeometry().size();
  const QSize area = s.window->area()->viewport()->size();
  EXPECT_EQ(logo->size(), QSize(ToPixels(5910), ToPixels(225)));
  EXPECT_EQ(logo->pos(), QPoint(main.width() - ToPixels(6200), main.height() - ToPixels(1100)));
  EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(logo->geometry())) << area.width() << "x" << area.height();
  EXPECT_LT(area.width() - logo->geometry().right(), ToPixels(6200 - 5910) + 8);
  EXPECT_LT(area.height() - logo->geometry().bottom(), ToPixels(1100 - 225));
}

TEST(LogoStrip, StartedMaximisedItStandsInTheLowerRightCorner) {
  Started s;
  s.window->StartUp(true);
  Settle();
  EXPECT_TRUE(s.window->isMaximized());
  ExpectPlaced(s);
}

TEST(LogoStrip, ItFollowsEveryResize) {
  Started s;
  s.window->StartUp(false);
  for (const QSize size : {QSize(1366, 768), QSize(700, 520), QSize(1024, 700)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    s.window->resize(size);
    Settle();
    ASSERT_EQ(s.window->size(), size);
    ExpectPlaced(s);
  }
  // Maximised and restored again.
  s.window->showMaximized();
  Settle();
  ExpectPlaced(s);
  s.window->showNormal();
  Settle();
  ExpectPlaced(s);
}

}  // namespace
}  // namespace qst::gui
