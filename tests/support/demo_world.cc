/*
 * Generates the small demo world in its temporary folder and opens it through settings naming that
 * folder; the destructor closes the files while the manager and prompter, declared before them,
 * still exist.
 */
#include "support/demo_world.h"

#include <stdexcept>

#include "core/demo/demo_world.h"

namespace qst::test {

OpenDemoWorld::OpenDemoWorld() {
  std::string message;
  if (core::WriteDemoWorld(dir.path(), "cc", core::DemoSize::Small, message) != 0) {
    throw std::runtime_error(message);
  }
  settings.Set("Settings", "DatCallLetters", "cc");
  settings.Set("Settings", "WGPath", dir.path().string() + "/");
  files = std::make_unique<core::GameFileSet>(manager);
  if (!core::OpenGameFiles(*files, settings, prompter)) throw std::runtime_error("the demo world did not open");
}

OpenDemoWorld::~OpenDemoWorld() { core::CloseGameFiles(*files, prompter, false); }

}  // namespace qst::test
