#include "core/settings/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data/prompter.h"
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

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// The blanks of a settings line, as the parser skips them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Any of CR LF, LF or a lone CR ends a line; the parser gets LF only, so
// no CR survives into a comment and is doubled on writing. A UTF-8 mark at
// the start, which the parser skips, is left out.
std::string WithLineFeeds(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  // Copied a line at a time: the file is read at every read of a key.
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t cr = bytes.find('\r', from);
    if (cr == std::string_view::npos) {
      out.append(bytes.substr(from));
      break;
    }
    out.append(bytes.substr(from, cr - from));
    if (cr + 1 >= bytes.size() || bytes[cr + 1] != '\n') out += '\n';
    from = cr + 1;
  }
  return out;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool IsComment(std::string_view line) { return !line.empty() && (line.front() == ';' || line.front() == '#'); }

// A line as a rewrite gives it back: a section's name and a key's name and
// value without the blanks around them; empty for a blank line.
std::string Normal(std::string_view raw) {
  const std::string_view line = Trimmed(raw);
  if (line.empty() || IsComment(line)) return std::string(line);
  if (line.front() == '[') {
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::string(line);
    return "[" + std::string(Trimmed(line.substr(1, close - 1))) + "]";
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string(line);
  return std::string(Trimmed(line.substr(0, equals))) + "=" + std::string(Trimmed(line.substr(equals + 1)));
}

std::string LineWords(std::size_t index) { return "line " + std::to_string(index + 1); }

// The line that holds byte `at`: 0 for the first.
std::size_t LineIndexOf(std::string_view bytes, std::size_t at) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < at && i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++index;
  }
  return index;
}

// "it holds a NUL byte on line 3", for the NUL at `at`.
std::string NulFault(std::string_view bytes, std::size_t at) {
  return "it holds a NUL byte on " + LineWords(LineIndexOf(bytes, at));
}

// Why the lines of a file (LF line ends, no NUL) cannot be read whole;
// empty when they can.
std::string FaultOfLines(const std::vector<std::string_view>& lines) {
  std::set<std::string> sections;
  std::set<std::string> keys;  // of the section being read
  std::string section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trimmed(lines[i]);
    if (line.empty() || IsComment(line)) continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string_view::npos) return LineWords(i) + " starts a section name but does not end it";
      if (close + 1 != line.size()) return LineWords(i) + " has text after its section name";
      section = std::string(Trimmed(line.substr(1, close - 1)));
      if (section.empty()) return LineWords(i) + " names no section";
      if (!sections.insert(LowerCase(section)).second) {
        return LineWords(i) + " starts the section [" + section + "] a second time";
      }
      keys.clear();
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return LineWords(i) + " is neither a section, a key nor a comment";
    const std::string key(Trimmed(line.substr(0, equals)));
    if (key.empty()) return LineWords(i) + " has no key name before its \"=\"";
    if (!keys.insert(LowerCase(key)).second) {
      return LineWords(i) + " gives the key " + key + (section.empty() ? "" : " of [" + section + "]") +
             " a second time";
    }
  }
  return {};
}

}  // namespace

// The profile held by a settings file, parsed the way the private-profile
// functions read it: names without regard to case, one value per key, no
// quoting, no multi-line values, and entries kept in the order of the file.
class SettingsProfile {
 public:
  enum class Loaded { Whole, Unreadable, Damaged };

  SettingsProfile() : ini_(/*utf8=*/false, /*multiKey=*/false, /*multiLine=*/false) {
    ini_.SetSpaces(false);
    ini_.SetQuotes(false);
    ini_.SetAllowKeyOnly(false);
  }

  // Loads `path`. A missing file is an empty profile. Unreadable when the
  // file exists but cannot be read, Damaged (with `fault()`) when it cannot
  // be read whole; either way it must not be overwritten.
  Loaded Load(const fs::path& path) {
    std::string bytes;
    if (Read(path, bytes) != Loaded::Whole) return Loaded::Unreadable;
    const Loaded loaded = Parse(bytes);
    if (loaded == Loaded::Whole) bytes_ = std::move(bytes);
    return loaded;
  }

  // The bytes of `path` (none when there is no such file), or Unreadable.
  Loaded Read(const fs::path& path, std::string& bytes) {
    bytes.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return Loaded::Whole;
    if (ec || status.type() != fs::file_type::regular) return Fail(Loaded::Unreadable, "it is not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(Loaded::Unreadable, std::string("it cannot be read (") + std::strerror(errno) + ")");
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return Fail(Loaded::Unreadable, "it cannot be read (a read error)");
    bytes = std::move(all).str();
    return Loaded::Whole;
  }

  // The bytes a Load read whole.
  const std::string& bytes() const { return bytes_; }

  Loaded Parse(const std::string& bytes) {
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
      return Fail(Loaded::Damaged, NulFault(bytes, nul));
    }
    const std::string text = WithLineFeeds(bytes);
    const std::vector<std::string_view> lines = Lines(text);
    if (std::string fault = FaultOfLines(lines); !fault.empty()) return Fail(Loaded::Damaged, std::move(fault));
    if (ini_.LoadData(text) < 0) return Fail(Loaded::Damaged, "it cannot be parsed");
    // Every line must come back from a rewrite: a line that would not is a
    // fault of the file, whatever the checks above missed. Comments that
    // belong to no entry (those after the last one) are dropped by the
    // parser: they are written back at the end of the file, and so is any
    // other comment the parser would not write back.
    const std::optional<std::string> written = ParsedText();
    if (!written) return Fail(Loaded::Damaged, "it cannot be written back");
    std::multiset<std::string> back;
    for (std::string_view line : Lines(*written)) back.insert(Normal(line));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string normal = Normal(lines[i]);
      if (normal.empty()) continue;
      if (const auto it = back.find(normal); it != back.end()) {
        back.erase(it);
      } else if (IsComment(normal)) {
        looseComments_.push_back(std::move(normal));
      } else {
        return Fail(Loaded::Damaged, LineWords(i) + " would be lost when the file is written");
      }
    }
    return Loaded::Whole;
  }

  const std::string& fault() const { return fault_; }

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
    std::optional<std::string> out = ParsedText();
    if (!out) return out;
    for (const std::string& comment : looseComments_) *out += comment + "\r\n";
    return out;
  }

 private:
  Loaded Fail(Loaded kind, std::string fault) {
    fault_ = std::move(fault);
    return kind;
  }

  // What the parser writes back (without the loose comments).
  std::optional<std::string> ParsedText() const {
    std::string text;
    if (ini_.Save(text) < 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    bool previousBlank = true;  // the last line written was blank (or none yet)
    // A line at a time; a last line without its LF is copied as it is.
    const std::string_view all(text);
    for (std::size_t from = 0; from < all.size();) {
      const std::size_t feed = all.find('\n', from);
      if (feed == std::string_view::npos) {
        out.append(all.substr(from));
        break;
      }
      const bool lineEmpty = feed == from;
      if (!lineEmpty || !previousBlank) {
        out.append(all.substr(from, feed - from));
        out += "\r\n";
        previousBlank = lineEmpty;
      }
      from = feed + 1;
    }
    return out;
  }

  CSimpleIniA ini_;
  std::string fault_;
  std::vector<std::string> looseComments_;
  std::string bytes_;
};

namespace {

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

// What of a damaged file reads cleanly: every key on a line of its own, in
// a section whose line reads, given once, with a name and value the file
// can hold; and the lines that do not ("line 3 (DatCallLetters of
// [Settings])").
struct Salvage {
  std::vector<SalvagedSetting> keys;
  std::vector<std::string> lost;
};

Salvage SalvageSettings(std::string_view bytes) {
  Salvage out;
  const std::string text = WithLineFeeds(bytes);
  const std::vector<std::string_view> lines = Lines(text);
  std::set<std::string> seen;  // section and key, lower case
  std::string section;
  bool sectionRead = true;  // keys before the first section belong to none, as a whole file's do
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trimmed(lines[i]);
    if (line.empty() || IsComment(line)) continue;
    const bool nul = line.find('\0') != std::string_view::npos;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      const std::string_view name =
          close == std::string_view::npos ? std::string_view() : Trimmed(line.substr(1, close - 1));
      sectionRead = !nul && close + 1 == line.size() && !name.empty();
      section = std::string(name);
      if (!sectionRead) out.lost.push_back(LineWords(i));
      continue;
    }
    const std::size_t equals = line.find('=');
    const std::string key(equals == std::string_view::npos ? std::string_view() : Trimmed(line.substr(0, equals)));
    if (nul || key.empty()) {
      out.lost.push_back(LineWords(i));
      continue;
    }
    const std::string where = key + (section.empty() ? "" : " of [" + section + "]");
    std::string value(Trimmed(line.substr(equals + 1)));
    if (!sectionRead || !Storable(section, key, value) ||
        !seen.insert(LowerCase(section) + "\n" + LowerCase(key)).second) {
      out.lost.push_back(LineWords(i) + " (" + where + ")");
      continue;
    }
    out.keys.push_back({section, key, std::move(value)});
  }
  return out;
}

// "line 3 (DatCallLetters of [Settings]), line 7": the first ten, and how
// many more.
std::string LostWords(const std::vector<std::string>& lost) {
  constexpr std::size_t kShown = 10;
  std::string out;
  for (std::size_t i = 0; i < lost.size() && i < kShown; ++i) out += (i == 0 ? "" : ", ") + lost[i];
  if (lost.size() > kShown) out += " and " + std::to_string(lost.size() - kShown) + " more lines";
  return out;
}

std::string FileBytes(const fs::path& path, bool& read) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  read = in && !in.bad();
  return bytes.str();
}

}  // namespace

std::string SettingsFault(std::string_view bytes) {
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) return NulFault(bytes, nul);
  const std::string text = WithLineFeeds(bytes);
  return FaultOfLines(Lines(text));
}

std::span<const DefaultSetting> DefaultSettings() { return kDefaults; }

SettingsStore::SettingsStore(fs::path settingsFile, fs::path programFolder)
    : file_(std::move(settingsFile)), programFolder_(std::move(programFolder)) {}

bool SettingsStore::Exists() const {
  std::error_code ec;
  if (!fs::is_regular_file(file_, ec)) return false;
  std::ifstream in(file_, std::ios::binary);
  return static_cast<bool>(in);
}

namespace {

// "20240131-235959", local time.
std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// What identifies a file's present contents: its name, size and time.
std::string Identity(const fs::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return file.string();
  return file.string() + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + "|" + std::to_string(st.st_ino);
}

}  // namespace

bool SettingsStore::KeepAside(const fs::path& target, const std::string& fault) {
  const std::string identity = Identity(target) + "|" + fault;
  // A free name beside the file: the time, and a number when that is taken.
  const std::string base = target.filename().string() + ".damaged-" + Stamp();
  fs::path kept = target.parent_path() / base;
  std::error_code ec;
  for (int n = 2; fs::symlink_status(kept, ec).type() != fs::file_type::not_found; ++n) {
    kept = target.parent_path() / (base + "-" + std::to_string(n));
  }
  // A folder marked read-only is not written, even by a user whom the
  // system would let.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat dir{};
  bool moved = false;
  std::string why = "the folder is read-only";
  if (::stat(folder.c_str(), &dir) == 0 && MayWrite(folder, dir)) {
    moved = ::rename(target.c_str(), kept.c_str()) == 0;
    why = moved ? std::string() : std::strerror(errno);
  }
  const std::string head = "The settings file " + target.string() + " could not be read whole: " + fault + ".";
  std::string text;
  if (moved) {
    SyncFolder(folder);
    // Every key that reads cleanly goes on in the new file; the defaults
    // fill in the rest.
    bool read = false;
    const std::string bytes = FileBytes(kept, read);
    const Salvage salvage = read ? SalvageSettings(bytes) : Salvage{};
    const bool written = WriteDefaults(target, salvage.keys);
    text = head + "\r\n\r\nIt has been kept unchanged as " + kept.string();
    if (!written) {
      text += "; a new settings file could not be written, so the program goes on with the default settings.";
    } else if (salvage.keys.empty()) {
      text += ", and a new settings file with the default settings takes its place.";
    } else {
      text += ", and a new settings file takes its place with the " +
              (salvage.keys.size() == 1 ? std::string("setting that reads") :
                                          std::to_string(salvage.keys.size()) + " settings that read") +
              " cleanly and the defaults for the rest.";
    }
    if (written && !salvage.lost.empty()) text += "\r\n\r\nLost: " + LostWords(salvage.lost) + ".";
  } else {
    if (identity == reported_) return false;
    text = head + "\r\n\r\nIt could not be kept aside under another name (" + why +
           "), so it is left as it is and nothing is written to it; the program goes on with the default settings.";
  }
  reported_ = identity;
  if (prompter_ != nullptr) prompter_->message(text, Icon::Exclamation, "Settings");
  return moved;
}

std::unique_ptr<SettingsProfile> SettingsStore::LoadWhole(const fs::path& target) {
  auto profile = std::make_unique<SettingsProfile>();
  switch (profile->Load(target)) {
    case SettingsProfile::Loaded::Whole: return profile;
    case SettingsProfile::Loaded::Unreadable: return nullptr;
    case SettingsProfile::Loaded::Damaged: break;
  }
  if (!KeepAside(target, profile->fault())) return nullptr;
  profile = std::make_unique<SettingsProfile>();
  return profile->Load(target) == SettingsProfile::Loaded::Whole ? std::move(profile) : nullptr;
}

std::shared_ptr<const SettingsProfile> SettingsStore::ReadProfile(const fs::path& target) {
  // The file is read at every read; only when it holds the very bytes last
  // read whole is their parse used again.
  if (read_) {
    SettingsProfile probe;
    std::string bytes;
    if (probe.Read(target, bytes) == SettingsProfile::Loaded::Whole && bytes == read_->bytes()) return read_;
  }
  std::unique_ptr<SettingsProfile> profile = LoadWhole(target);
  read_ = std::move(profile);
  return read_;
}

std::string SettingsStore::ReadStored(const std::string& section, const std::string& key) {
  const std::shared_ptr<const SettingsProfile> profile = ReadProfile(WriteTarget(file_));
  if (!profile) return {};
  const char* stored = profile->Get(section, key);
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
    if (EqualsNoCase(key, "HistoryDays")) return "30";
    if (EqualsNoCase(key, "HistoryMegabytes")) return "200";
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
  const std::unique_ptr<SettingsProfile> profile = LoadWhole(target);
  if (!profile || !profile->Set(section, key, value)) return false;
  const std::optional<std::string> text = profile->Text();
  return text && ReplaceFile(target, *text);
}

bool SettingsStore::WriteDefaultSettings() {
  const fs::path target = WriteTarget(file_);
  // A file that is there but cannot be read is not emptied unseen.
  std::error_code ec;
  if (fs::is_regular_file(target, ec) && !std::ifstream(target, std::ios::binary)) {
    // Kept aside, the default file takes its place (KeepAside writes it).
    return KeepAside(target, std::string("it cannot be read (") + std::strerror(errno) + ")") && Exists();
  }
  return WriteDefaults(target, {});
}

bool SettingsStore::WriteDefaults(const fs::path& target, std::span<const SalvagedSetting> kept) {
  SettingsProfile profile;
  for (const DefaultSetting& d : kDefaults) {
    if (!profile.Set(d.section, d.key, d.value)) return false;
  }
  for (const SalvagedSetting& k : kept) {
    if (!profile.Set(k.section, k.key, k.value)) return false;
  }
  const std::optional<std::string> text = profile.Text();
  return text && ReplaceFile(target, *text);
}

}  // namespace qst::core
