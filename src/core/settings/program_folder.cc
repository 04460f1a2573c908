#include "core/settings/program_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qst::core {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

fs::path Absolute(const fs::path& p) {
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  return ec ? p : absolute;
}

bool IsWritableFolder(const fs::path& folder) {
  struct stat st{};
  return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// A portable install: the executable's folder is writable and holds the
// program's settings already, or the marker file "portable". An installed
// program (in /usr/bin, or anywhere without either) keeps its files in the
// user's configuration folder, even when root could write beside it.
bool IsPortableFolder(const fs::path& folder) {
  if (!IsWritableFolder(folder)) return false;
  std::error_code ec;
  return fs::is_regular_file(folder / "settings.ini", ec) || fs::exists(folder / "portable", ec);
}

fs::path HomeFolder() {
  if (std::optional<fs::path> home = FromEnvironment("HOME")) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return fs::path(entry->pw_dir);
  }
  std::error_code ec;
  return fs::current_path(ec);
}

fs::path ConfigurationFolder() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory
  // rules say.
  std::optional<fs::path> base = FromEnvironment("XDG_CONFIG_HOME");
  if (!base || base->is_relative()) base = HomeFolder() / ".config";
  fs::path folder = *base / "quillstone";
  // When it cannot be created, the settings store reports the failed writes.
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

}  // namespace

fs::path ProgramFolder(const std::optional<fs::path>& homeOption, const fs::path& executableFolder) {
  if (homeOption && !homeOption->empty()) return Absolute(*homeOption);
  if (std::optional<fs::path> home = FromEnvironment("QUILLSTONE_HOME")) return Absolute(*home);
  if (IsPortableFolder(executableFolder)) return executableFolder;
  return ConfigurationFolder();
}

fs::path SettingsPath(const fs::path& programFolder) { return programFolder / "settings.ini"; }

}  // namespace qst::core
