/*
 * Builds a demo world in a temporary folder, then opens a main window over it through an ordinary
 * settings file. Both constructors end in Start, and the destructor takes the normal program exit
 * before it destroys the window.
 */
#include "gui/app/demo_session.h"

#include <QApplication>
#include <filesystem>

#include "core/demo/demo_world.h"

namespace qst::gui {

DemoSession::DemoSession(int width, int height) { Start(QSize(width, height)); }

// A default QSize is invalid (-1 by -1), which Start takes to mean maximised.
DemoSession::DemoSession(Maximised) { Start(QSize()); }

void DemoSession::Start(const QSize& size) {
  namespace fs = std::filesystem;
  const fs::path root = dir_.path().toStdString();
  const fs::path world = root / "world";
  const fs::path home = root / "home";
  fs::create_directories(home);
  // After this return ok_ is still false and window_ and settings_ are null, so check ok() before
  // calling window() or settings().
  if (core::WriteDemoWorld(world, "cc", core::DemoSize::Small, error_) != 0) return;
  // A new program folder's settings, pointed at the world.
  store_ = std::make_unique<core::SettingsStore>(home / "settings.ini", home);
  store_->SetPrompter(&prompter_);
  store_->WriteDefaultSettings();
  store_->WriteSetting("Settings", "WGPath", world.string() + "/");
  store_->WriteSetting("Settings", "DatCallLetters", "cc");
  settings_ = std::make_unique<StoreSettings>(*store_);
  prompter_.setFallback(core::Answer::Yes);
  window_ = std::make_unique<MainWindow>(*settings_, files_, prompter_, QString::fromStdString(home.string()));
  window_->StartUp(!size.isValid());
  if (size.isValid()) window_->resize(size);
  QApplication::processEvents();
  ok_ = true;
  for (const auto& f : files_.files()) {
    if (!f.open) {
      ok_ = false;
      error_ = f.Path + " did not open";
    }
  }
}

DemoSession::~DemoSession() {
  if (window_) window_->ExitProgram();
  window_.reset();
}

}  // namespace qst::gui
