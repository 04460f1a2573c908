// The update-file compiler as the main window runs it, from Tools, "Compile
// Update File" (F8) and at exit: child windows close (editors save first),
// the main window is busy (menus and close box out of use), the progress
// window shows the run and offers Cancel.
#pragma once

#include <functional>

namespace qst::core {
class GameFileSet;
class Prompter;
class SettingsSource;
}  // namespace qst::core

namespace qst::gui {

class Shell;

std::function<void()> UpdateFileCompiler(Shell& window, core::SettingsSource& settings,
                                         core::GameFileSet& files, core::Prompter& prompter);

}  // namespace qst::gui
