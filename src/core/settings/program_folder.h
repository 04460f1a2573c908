// The program folder: where settings.ini and ability.mdb live.
#pragma once

#include <filesystem>
#include <optional>

namespace qst::core {

// The folder given by --home (`homeOption`) or else by the environment
// variable QUILLSTONE_HOME; otherwise the executable's folder when it is a
// portable install (writable, and holding settings.ini or a file named
// "portable"); otherwise the user's configuration folder,
// $XDG_CONFIG_HOME/quillstone or ~/.config/quillstone, created if missing.
std::filesystem::path ProgramFolder(const std::optional<std::filesystem::path>& homeOption,
                                    const std::filesystem::path& executableFolder);

// The settings file in the program folder.
std::filesystem::path SettingsPath(const std::filesystem::path& programFolder);

}  // namespace qst::core
