// The settings file behind the windows.
#pragma once

#include "core/data/game_files.h"
#include "core/settings/settings_store.h"
#include "gui/widgets/settings_writer.h"

namespace qst::gui {

// The settings file as the main window uses it: read and written by the
// windows, read by core, created with its defaults at the first launch.
class AppSettings : public SettingsWriter, public core::SettingsSource {
 public:
  virtual bool exists() = 0;
  virtual void writeDefaults() = 0;
  std::string ReadSetting(const std::string& section, const std::string& key) override {
    return Read(section, key);
  }
};

class StoreSettings : public AppSettings {
 public:
  explicit StoreSettings(core::SettingsStore& store) : store_(store) {}
  std::string Read(const std::string& section, const std::string& key) override {
    return store_.ReadSetting(section, key);
  }
  void Write(const std::string& section, const std::string& key, const std::string& value) override {
    store_.WriteSetting(section, key, value);
  }
  bool exists() override { return store_.Exists(); }
  void writeDefaults() override { store_.WriteDefaultSettings(); }

 private:
  core::SettingsStore& store_;
};

}  // namespace qst::gui
