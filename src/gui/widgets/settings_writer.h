// The settings file as a window reads and writes it: one value by section
// and key, as text.
#pragma once

#include <string>

namespace qst::gui {

class SettingsWriter {
 public:
  virtual ~SettingsWriter() = default;
  virtual std::string Read(const std::string& section, const std::string& key) = 0;
  virtual void Write(const std::string& section, const std::string& key, const std::string& value) = 0;
};

}  // namespace qst::gui
