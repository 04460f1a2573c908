// quillstone: the editor. Options: --home DIR (the program folder that holds
// settings.ini and ability.mdb); --version alone prints the name and version.
#include <QApplication>
#include <QDir>
#include <cstring>
#include <iostream>
#include <optional>

#include "core/data/game_files.h"
#include "core/settings/program_folder.h"
#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/widgets/qt_prompter.h"
#include "gui/widgets/store_settings.h"

int main(int argc, char** argv) {
  // Answered before Qt starts, so that it needs no screen.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "quillstone " << QST_VERSION << "\n";
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillstone");
  std::optional<std::filesystem::path> home;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--home" && i + 1 < args.size()) {
      home = args[++i].toStdString();
    } else {
      std::cerr << "usage: quillstone [--home DIR] | --version\n";
      return 2;
    }
  }
  const std::filesystem::path folder =
      qst::core::ProgramFolder(home, QApplication::applicationDirPath().toStdString());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a new program folder given by --home
  qst::gui::QtPrompter prompter;
  qst::core::SettingsStore store(qst::core::SettingsPath(folder), folder);
  // A damaged settings file is kept aside, and the operator told so once.
  store.SetPrompter(&prompter);
  qst::gui::StoreSettings settings(store);
  qst::core::GameFileSet files;
  qst::gui::MainWindow window(settings, files, prompter, QString::fromStdString(folder.string()));
  prompter.setParent(&window);
  window.StartUp(qst::gui::MainWindow::Opening::WhereItClosed);
  return QApplication::exec();
}
