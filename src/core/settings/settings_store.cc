#include "core/settings/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "core/data/replacing_file.h"

// Narrow characters only: the file is bytes, written back as they were read.
// The packaged header keeps its template definitions behind SI_IMPLEMENTATION
// (for its own shared library); this is the one file that uses them, so they
// are compiled here and nothing is linked.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace qst::core {
namespace fs = std::filesystem;

namespace {

constexpr DefaultSetting kDefaults[] = {
    {"Settings", "AutoCompile", "0"},
    {"Settings", "DatCallLetters", SettingsStore::kDefaultCallLetters},
    {"Settings", "WGPath", SettingsStore::kDefaultWgPath},
    {"Settings", "ShowAbilityEditWarning", "1"},
    {"Options", "ExportPath", "c:\\"},
    {"Options", "MiniMapDontAskAnything", "0"},
    {"Options", "MiniMapAutoSame", "0"},
    {"Options", "MiniMapAutoNext", "0"},
    {"Options", "MiniMapAutoCreate", "0"},
    {"Options", "MiniMapAutoNew", "0"},
    {"Options", "MiniMapAutoExisting", "0"},
    {"Options", "MiniMapNextNewRoom", "0"},
    {"Windows", "BankTop", "0"},
    {"Windows", "BankLeft", "0"},
    {"Windows", "RaceTop", "0"},
    {"Windows", "RaceLeft", "0"},
    {"Windows", "ClassTop", "0"},
    {"Windows", "ClassLeft", "0"},
    {"Windows", "SpellTop", "0"},
    {"Windows", "SpellLeft", "0"},
    {"Windows", "MonsterTop", "0"},
    {"Windows", "MonsterLeft", "0"},
    {"Windows", "ItemTop", "0"},
    {"Windows", "ItemLeft", "0"},
    {"Windows", "ShopTop", "0"},
    {"Windows", "ShopLeft", "0"},
    {"Windows", "RoomTop", "0"},
    {"Windows", "RoomLeft", "0"},
    {"Windows", "MiniMapTop", "0"},
    {"Windows", "MiniMapLeft", "0"},
    {"Windows", "MessageTop", "0"},
    {"Windows", "MessageLeft", "0"},
    {"Windows", "TextTop", "675"},
    {"Windows", "TextLeft", "255"},
    {"Windows", "UserTop", "0"},
    {"Windows", "UserLeft", "0"},
    {"Windows", "ActionTop", "0"},
    {"Windows", "ActionLeft", "0"},
    {"Windows", "AbEdTop", "0"},
    {"Windows", "AbEdLeft", "0"},
    {"Windows", "PreviewTop", "0"},
    {"Windows", "PreviewLeft", "0"},
    {"Windows", "PreviewWidth", "9720"},
    {"Windows", "PreviewHeight", "5565"},
    {"Windows", "HelpGeneralTop", "0"},
    {"Windows", "HelpGeneralLeft", "0"},
    {"Windows", "HelpGeneralWidth", "7560"},
    {"Windows", "HelpGeneralHeight", "8310"},
    {"Windows", "HelpMessagesTop", "0"},
    {"Windows", "HelpMessagesLeft", "0"},
    {"Windows", "HelpMessagesWidth", "7560"},
    {"Windows", "HelpMessagesHeight", "8310"},
    {"Windows", "HelpMonstersTop", "0"},
    {"Windows", "HelpMonstersLeft", "0"},
    {"Windows", "HelpMonstersWidth", "7560"},
    {"Windows", "HelpMonstersHeight", "8310"},
    {"Windows", "HelpRoomsTop", "0"},
    {"Windows", "HelpRoomsLeft", "0"},
    {"Windows", "HelpRoomsWidth", "7560"},
    {"Windows", "HelpRoomsHeight", "8310"},
    {"Windows", "HelpTextblocksTop", "0"},
    {"Windows", "HelpTextblocksLeft", "0"},
    {"Windows", "HelpTextblocksWidth", "7935"},
    {"Windows", "HelpTextblocksHeight", "8220"},
};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The profile held by a settings file, parsed the way the private-profile
// functions read it: names without regard to case, one value per key, no
// quoting, no multi-line values, and entries kept in the order of the file.
class Profile {
 public:
  Profile() : ini_(/*utf8=*/false, /*multiKey=*/false, /*multiLine=*/false) {
    ini_.SetSpaces(false);
    ini_.SetQuotes(false);
    ini_.SetAllowKeyOnly(false);
  }

  // Loads `path`. A missing file is an empty profile; false when the file
  // exists but cannot be read (it must then not be overwritten either).
  bool Load(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return true;
    if (ec || status.type() != fs::file_type::regular) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return false;
    return ini_.LoadData(WithLineFeeds(bytes.str())) >= 0;
  }

  // The value as stored, without the blanks around it; null when absent.
  const char* Get(const std::string& section, const std::string& key) const {
    return ini_.GetValue(section.c_str(), key.c_str(), nullptr);
  }

  bool Set(const std::string& section, const std::string& key, const std::string& value) {
    return ini_.SetValue(section.c_str(), key.c_str(), value.c_str()) >= 0;
  }

  // The file text with CR LF line ends, as the private-profile functions
  // write it, and at most one blank line between sections; nullopt when the
  // profile cannot be written out.
  std::optional<std::string> Text() const {
    std::string text;
    if (ini_.Save(text) < 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool lineEmpty = true;      // the line being copied has no characters yet
    bool previousBlank = true;  // the last line written was blank (or none yet)
    for (char c : text) {
      if (c != '\n') {
        out += c;
        lineEmpty = false;
        continue;
      }
      if (lineEmpty && previousBlank) continue;
      out += "\r\n";
      previousBlank = lineEmpty;
      lineEmpty = true;
    }
    return out;
  }

 private:
  // Any of CR LF, LF or a lone CR ends a line; the parser gets LF only, so
  // no CR survives into a comment and is doubled on writing.
  static std::string WithLineFeeds(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\r') {
        out += bytes[i];
      } else if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
        out += '\n';
      }
    }
    return out;
  }

  CSimpleIniA ini_;
};

// A file or folder is writable when this process may write it and it is not
// marked read-only for everybody. The second test makes a read-only settings
// file behave as it does under the private-profile functions even for a
// user whom the system lets write anything.
bool MayWrite(const fs::path& path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// Replaces `target` with `bytes` so that the file is always either the old or
// the new one.
bool ReplaceFile(const fs::path& target, const std::string& bytes) {
  struct stat old{};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && (!S_ISREG(old.st_mode) || !MayWrite(target, old))) return false;
  if (!existed && errno != ENOENT) return false;

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat dir{};
  if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !MayWrite(folder, dir)) return false;

  ReplacingFile file;
  std::string error;
  return file.Open(target, error) && file.Write(bytes, error) && file.Commit(error);
}

// The file a write replaces: the target of a symbolic link, so that the
// link stays a link.
fs::path WriteTarget(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_symlink(file, ec)) return file;
  fs::path resolved = fs::weakly_canonical(file, ec);
  return ec ? file : resolved;
}

bool HasAny(const std::string& text, std::string_view chars) {
  return text.find_first_of(chars) != std::string::npos;
}

// Whether the file can hold these names and this value on one line each:
// no line breaks or NULs anywhere, no "]" in a section name, no "=" in a key
// name, and no key that would read back as a comment or a section.
bool Storable(const std::string& section, const std::string& key, const std::string& value) {
  using namespace std::string_view_literals;
  constexpr std::string_view kBreaksAndNul = "\r\n\0"sv;
  if (key.empty() || std::string_view(";#[").find(key.front()) != std::string_view::npos) return false;
  return !HasAny(section, kBreaksAndNul) && !HasAny(section, "]") && !HasAny(key, kBreaksAndNul) &&
         !HasAny(key, "=") && !HasAny(value, kBreaksAndNul);
}

}  // namespace

std::span<const DefaultSetting> DefaultSettings() { return kDefaults; }

SettingsStore::SettingsStore(fs::path settingsFile, fs::path programFolder)
    : file_(std::move(settingsFile)), programFolder_(std::move(programFolder)) {}

bool SettingsStore::Exists() const {
  std::error_code ec;
  if (!fs::is_regular_file(file_, ec)) return false;
  std::ifstream in(file_, std::ios::binary);
  return static_cast<bool>(in);
}

std::string SettingsStore::ReadStored(const std::string& section, const std::string& key) const {
  Profile profile;
  if (!profile.Load(file_)) return {};
  const char* stored = profile.Get(section, key);
  if (stored == nullptr) return {};
  std::string value(stored);
  // A value enclosed in a pair of the same quote marks is read without them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
  return value;
}

std::string SettingsStore::MissingValue(const std::string& section, const std::string& key) const {
  if (EqualsNoCase(section, "Windows")) {
    if (EndsWithNoCase(key, "Width") || EndsWithNoCase(key, "Height")) return "8000";
    return "0";
  }
  if (EqualsNoCase(section, "Settings")) {
    if (EqualsNoCase(key, "ShowAbilityEditWarning")) return "1";
    if (EqualsNoCase(key, "DatCallLetters")) return kDefaultCallLetters;
    if (EqualsNoCase(key, "WGPath")) return kDefaultWgPath;
    return "0";
  }
  if (EqualsNoCase(section, "Options")) {
    if (StartsWithNoCase(key, "MiniMap")) return "0";
    if (EqualsNoCase(key, "BackupBeforeBulk")) return "1";
    if (EqualsNoCase(key, "ExportPath")) {
      // The folder as the program names its own folder: no trailing separator.
      fs::path folder = programFolder_;
      if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
      const std::string text = folder.string();
      if (!text.empty()) return text;
    }
  }
  return "0";
}

std::string SettingsStore::ReadSetting(const std::string& section, const std::string& key) {
  std::string value = ReadStored(section, key);
  if (!value.empty()) return value;
  const std::string missing = MissingValue(section, key);
  if (WriteSetting(section, key, missing)) {
    value = ReadStored(section, key);
    if (!value.empty()) return value;
  }
  // The file could not take the value: the program goes on with it anyway.
  return missing.size() > kMaxValueLength ? missing.substr(0, kMaxValueLength) : missing;
}

bool SettingsStore::WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
  if (!Storable(section, key, value)) return false;
  const fs::path target = WriteTarget(file_);
  Profile profile;
  if (!profile.Load(target) || !profile.Set(section, key, value)) return false;
  const std::optional<std::string> text = profile.Text();
  return text && ReplaceFile(target, *text);
}

bool SettingsStore::WriteDefaultSettings() {
  Profile profile;
  for (const DefaultSetting& d : kDefaults) {
    if (!profile.Set(d.section, d.key, d.value)) return false;
  }
  const std::optional<std::string> text = profile.Text();
  return text && ReplaceFile(WriteTarget(file_), *text);
}

}  // namespace qst::core
