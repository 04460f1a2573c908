// qst_screenshots DIR: opens every window of the program on a generated demo
// world (each editor on a record, each tab, the dialogs, help and About, the
// ability editor's note) and writes one PNG each into DIR, named after the
// window and tab. Run it on the offscreen platform (scripts/screenshots).
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <iostream>

#include "gui/app/demo_session.h"
#include "gui/app/main_window.h"
#include "gui/app/window_tour.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillstone");
  if (argc != 2) {
    std::cerr << "usage: qst_screenshots DIR\n";
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.absolutePath())) {
    std::cerr << "qst_screenshots: " << argv[1] << ": cannot create the folder\n";
    return 2;
  }
  qst::gui::DemoSession session;
  if (!session.ok()) {
    std::cerr << "qst_screenshots: the demo world did not open: " << session.error() << "\n";
    return 2;
  }
  int written = 0;
  bool failed = false;
  qst::gui::TourEveryWindow(session.window(), [&](const QString& name, QWidget* window) {
    const QString path = out.filePath(name + ".png");
    if (window->grab().save(path)) {
      ++written;
    } else {
      std::cerr << "qst_screenshots: " << path.toStdString() << ": cannot write the picture\n";
      failed = true;
    }
  });
  // The main window with two windows open and its Window menu open: the
  // menu is a window of its own, painted over the main window where it
  // stands.
  {
    qst::gui::MainWindow& main = session.window();
    main.windows().closeAll();
    main.windows().open("frmRoom");
    main.windows().open("frmWorldMap");
    main.action("mnuCascade")->trigger();
    QApplication::processEvents();
    QMenu* menu = main.menuBar()->findChild<QMenu*>("mnuWindow");
    if (menu != nullptr) {
      main.menuBar()->setActiveAction(menu->menuAction());
      for (int i = 0; i < 10; ++i) QApplication::processEvents();
      QPixmap picture = main.grab();
      {
        QPainter painter(&picture);
        painter.drawPixmap(main.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
      }
      menu->hide();
      const QString path = out.filePath("window_menu.png");
      if (picture.save(path)) {
        ++written;
      } else {
        std::cerr << "qst_screenshots: " << path.toStdString() << ": cannot write the picture\n";
        failed = true;
      }
    }
    main.windows().closeAll();
  }
  std::cout << "wrote " << written << " pictures into " << out.absolutePath().toStdString() << "\n";
  return failed ? 2 : 0;
}
