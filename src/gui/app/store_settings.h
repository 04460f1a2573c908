// The settings file behind the windows.
#pragma once

#include "core/settings/settings_store.h"
#include "gui/app/main_window.h"

namespace qst::gui {

// Passes each settings call from the windows straight to the core's store and keeps no values of
// its own, so a read asks the store every time. Only a reference is held: the store must outlive
// this object.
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
