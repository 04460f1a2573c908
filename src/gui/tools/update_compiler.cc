/*
 * Returns a function that runs core's update-file compile, with a new WindowProgress for each run
 * and callbacks through which core steers the main window.
 */
#include "gui/tools/update_compiler.h"

#include "core/update/update_file.h"
#include "gui/widgets/shell.h"
#include "gui/tools/window_progress.h"

namespace qst::gui {

std::function<void()> UpdateFileCompiler(Shell& window, core::SettingsSource& settings,
                                         core::GameFileSet& files, core::Prompter& prompter) {
  // The captures are references, so all four objects must outlive the returned function.
  return [&window, &settings, &files, &prompter] {
    WindowProgress progress(window);
    core::CompileOptions options;
    options.shell.closeChildWindows = [&window] { window.CloseOtherWindows("none"); };
    // Core says enabled where the shell says busy, hence the negation.
    options.shell.enableMainWindow = [&window](bool enabled) { window.SetBusy(!enabled); };
    options.shell.showProgress = [&progress] { progress.Open(); };
    options.shell.closeProgress = [&progress] { progress.Close(); };
    core::CompileUpdateFile(files, settings, prompter, progress, options);
  };
}

}  // namespace qst::gui
