// A Progress that keeps what it was told, for tests of long jobs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/data/prompter.h"

namespace qst::test {

class RecordingProgress : public core::Progress {
 public:
  void setTitle(const std::string& t) override { title = t; }
  void setLabel(const std::string& t) override {
    label = t;
    labels.push_back(t);
  }
  void setValue(int v) override { values.push_back(v); }
  void setPanel(int panel, const std::string& text) override { panels[panel] = text; }
  void pump() override { ++pumps; }
  // Asks the work to stop once it has pumped `cancelAfterPumps` times
  // (never while it is below 0).
  bool cancelled() const override { return cancelAfterPumps >= 0 && pumps >= cancelAfterPumps; }

  std::string title, label;
  std::vector<std::string> labels;
  std::vector<int> values;
  std::map<int, std::string> panels;
  int pumps = 0;
  int cancelAfterPumps = -1;
};

}  // namespace qst::test
