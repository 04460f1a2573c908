/*
 * Reads a command's words, opens the world they name and reports how the work went. ParseArgs
 * splits the words, and the number, file and list readers turn them into values; these give
 * nullopt and fill `error` when they refuse, and commands pass that text to Refuse or
 * RefuseWithUsage. CliWorld::Open settles the call letters, puts folder and letters into
 * `settings`, and opens the files from those; the destructor closes them. StreamPrompter and
 * TerminalProgress carry messages and progress to stderr while a run works, and ReportRun turns
 * its outcome into output and an exit code.
 */
#include "cli/world.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <iostream>
#include <sstream>

#include "core/data/status_text.h"
#include "core/data/world_folder.h"
#include "core/tools/database_deleter.h"

namespace qst::cli {

namespace {

// Drops carriage returns and turns a line break into a space, unless the text so far is empty or
// already ends in one, so a blank line between paragraphs leaves a single space:
// "Saved.\r\n\r\nNext" becomes "Saved. Next". Spaces at the end are cut.
std::string OneLine(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

// An option given with an empty value yields an empty string, which a caller can tell from nullopt
// for an option not given.
std::optional<std::string> ParsedArgs::value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

namespace {

// "-x" and "--x" are options; "-" (standard input) and "-5" are not.
bool IsOptionWord(const std::string& word) {
  // The size test comes first so that word[1] exists. Only a digit after the dash makes a number
  // here, so "-.5" counts as an option. The cast matters because isdigit is undefined for negative
  // char values.
  return word.size() > 1 && word[0] == '-' && std::isdigit(static_cast<unsigned char>(word[1])) == 0;
}

// Call letters as they go into file names: one or two letters or digits.
bool CallLettersUsable(const std::string& letters) {
  // The letters become part of file names, so this also keeps out separators and dots.
  if (letters.empty() || letters.size() > 2) return false;
  return std::all_of(letters.begin(), letters.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& args,
                                    const std::set<std::string>& valueOptions,
                                    const std::set<std::string>& flagOptions, std::string& error, bool callLetters) {
  ParsedArgs parsed;
  // args[0] is the command word, so reading starts after it.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!IsOptionWord(a)) {
      parsed.positional.push_back(a);
      continue;
    }
    const bool takesValue = (callLetters && a == "--call-letters") || valueOptions.count(a) != 0;
    if (!takesValue && flagOptions.count(a) == 0) {
      error = "unknown option " + a;
      return std::nullopt;
    }
    if (parsed.values.count(a) != 0 || parsed.flags.count(a) != 0) {
      error = a + " given twice";
      return std::nullopt;
    }
    if (!takesValue) {
      parsed.flags.insert(a);
      continue;
    }
    // A next word starting with "--" is taken as another option, so a forgotten value is reported
    // instead of swallowing that option. A single dash passes: "--from -5" gets the value "-5".
    // The size test must come first, as it guards args[i + 1].
    if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
      error = a + " needs a value";
      return std::nullopt;
    }
    // Moving `i` past the value keeps the loop from reading it again as a positional word.
    parsed.values[a] = args[++i];
  }
  if (const auto letters = parsed.value("--call-letters"); letters && !CallLettersUsable(*letters)) {
    error = "--call-letters '" + *letters + "': one or two letters or digits";
    return std::nullopt;
  }
  return parsed;
}

std::optional<std::int64_t> WholeNumber(const std::string& name, const std::string& text, std::int64_t low,
                                        std::int64_t high, std::string& error) {
  const std::string given = name + " '" + text + "'";
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) at = 1;
  // Requiring a character after the sign refuses both an empty text and a lone "+" or "-". The
  // sign is skipped because from_chars takes no plus, and no minus for an unsigned type.
  const bool digits = at < text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    error = given + ": not a whole number";
    return std::nullopt;
  }
  const std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), magnitude);
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // from_chars itself reports digits too large for 64 unsigned bits. The last test then holds the
  // magnitude to 2^63 - 1, or to 2^63 after a minus, so -9223372036854775808 is accepted and
  // 9223372036854775808 is not.
  if (ec != std::errc() || end != text.data() + text.size() || magnitude > kLargest + (negative ? 1 : 0)) {
    error = given + ": out of range" + range;
    return std::nullopt;
  }
  // -2^63 has no positive counterpart: negate in unsigned arithmetic.
  const auto value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  if (value < low || value > high) {
    error = given + ": out of range" + range;
    return std::nullopt;
  }
  return value;
}

std::optional<double> DecimalNumber(const std::string& name, const std::string& text, double low, double high,
                                    std::string& error) {
  const std::string given = name + " '" + text + "'";
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  // Without a point the fraction counts as "0", so "2" passes the digit tests below. "2." leaves
  // it empty and "1.2.3" leaves "2.3", and both are refused.
  const std::string fraction = point == std::string::npos ? std::string("0") : text.substr(point + 1);
  double value = 0;
  const bool written = !whole.empty() && !fraction.empty() && std::all_of(whole.begin(), whole.end(), digit) &&
                       std::all_of(fraction.begin(), fraction.end(), digit);
  if (!written || std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed).ptr !=
                      text.data() + text.size()) {
    error = given + ": not a decimal number";
    return std::nullopt;
  }
  if (value < low || value > high) {
    // to_chars writes the shortest digits that read back as the same number, so a limit of 0.01
    // shows as "0.01" and not "0.010000". That form of a double fits in 32 characters.
    auto shortest = [](double v) {
      char buffer[32];
      return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    };
    error = given + ": out of range (" + shortest(low) + " to " + shortest(high) + ")";
    return std::nullopt;
  }
  return value;
}

int Refuse(std::ostream& err, const std::string& command, const std::string& why) {
  err << "quillstone-cli: " << command << ": " << OneLine(why) << "\n";
  return kExitError;
}

int RefuseWithUsage(std::ostream& err, const std::string& command, const std::string& why, const char* usage) {
  Refuse(err, command, why);
  err << "usage:\n" << usage;
  return kExitError;
}

void StreamPrompter::message(const std::string& text, core::Icon icon, const std::string& title) {
  // The base class goes first so that the message is recorded whichever stream it is printed on;
  // room-map reads shown() after each step to learn whether it failed.
  ScriptedPrompter::message(text, icon, title);
  if (notes_ != nullptr && icon == core::Icon::Information) {
    *notes_ << OneLine(text) << "\n";
    return;
  }
  err_ << "quillstone-cli: " << command_ << ": " << OneLine(text) << "\n";
}

core::Answer StreamPrompter::ask(const std::string& text, const std::string& title, core::Buttons buttons,
                                 core::Answer preferred, core::Icon icon) {
  // The base class chooses the answer; nobody is asked at the terminal. The question is then
  // printed with that answer, so the operator can see what was decided.
  const core::Answer a = ScriptedPrompter::ask(text, title, buttons, preferred, icon);
  err_ << "quillstone-cli: " << command_ << ": " << OneLine(text) << " -> "
       << (a == core::Answer::Yes ? "Yes" : a == core::Answer::No ? "No" : a == core::Answer::Ok ? "OK" : "Cancel")
       << "\n";
  return a;
}

// Tested on stderr, the stream draw() writes to, so sending stdout to a file does not silence the
// progress line.
TerminalProgress::TerminalProgress() : terminal_(isatty(STDERR_FILENO) != 0) {}

TerminalProgress::~TerminalProgress() {
  // Goes back to the line's start and erases it, so the next output begins on an empty line.
  // Without a drawn line nothing is written, which keeps escape codes out of a redirected stderr.
  if (drawn_) std::cerr << "\r\033[K" << std::flush;
}

void TerminalProgress::setTitle(const std::string&) {}

void TerminalProgress::setLabel(const std::string& text) {
  label_ = OneLine(text);
  draw();
}

void TerminalProgress::setValue(int percent) {
  // Repeated values cost no redraw. percent_ starts at 0, so a first call with 0 draws nothing.
  if (percent == percent_) return;
  percent_ = percent;
  draw();
}

void TerminalProgress::setPanel(int, const std::string&) {}

void TerminalProgress::draw() {
  if (!terminal_) return;
  std::cerr << "\r\033[K" << label_ << (label_.empty() ? "" : " ") << percent_ << "%" << std::flush;
  drawn_ = true;
}

std::string StatusWords(int status) {
  std::string text = core::StatusText(status);
  const auto cut = text.find("\r\n");
  return cut == std::string::npos ? text : text.substr(0, cut);
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence goes as it is: its lead byte, the right number
    // of continuation bytes, no overlong form, no surrogate, nothing above
    // U+10FFFF.
    const std::size_t length = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    // Length 0 marks a byte that cannot lead a sequence. The bounds test also stops a sequence cut
    // off by the end of the text, so the loop never reads past it.
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
    }
    if (whole && length >= 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      // The lead byte narrows what the second may be: e0 80 would be overlong, ed a0 starts the
      // surrogates at U+D800, f0 80 is overlong again, and f4 90 lies above U+10FFFF. Two-byte
      // overlong forms are already out, since leads begin at c2.
      if ((b == 0xe0 && second < 0xa0) || (b == 0xed && second > 0x9f) || (b == 0xf0 && second < 0x90) ||
          (b == 0xf4 && second > 0x8f)) {
        whole = false;
      }
    }
    if (!whole) {
      out += "\\ufffd";
      // Only one byte is skipped, so good text right after a broken sequence survives: e2 82 41
      // gives two replacement characters and then "A".
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out + "\"";
}

std::filesystem::path BackupFolderArg(const std::filesystem::path& world, const std::string& given) {
  std::error_code ec;
  // A folder found at the path as given wins over a backup of the same name. When neither exists
  // the text comes back unchanged, so a later message can name what the operator typed.
  if (!std::filesystem::is_directory(given, ec) && std::filesystem::is_directory(world / "backups" / given, ec)) {
    return world / "backups" / given;
  }
  return given;
}

std::optional<core::GameFileId> GameFileNamed(const std::string& name, std::string& error) {
  if (const auto file = core::DeleterFileNamed(name)) return core::DeleterRowOf(*file).id;
  std::string names;
  for (const auto& row : core::DeleterRows()) names += (names.empty() ? "" : ", ") + std::string(row.name);
  error = "unknown file '" + name + "' (" + names + ")";
  return std::nullopt;
}

std::optional<std::vector<core::GameFileId>> GameFilesNamed(const std::string& list, std::string& error) {
  std::vector<core::GameFileId> files;
  // The result keeps the order of the list, and a name given twice appears twice. The first
  // unknown name ends the reading.
  for (const std::string& name : CommaList(list)) {
    const auto id = GameFileNamed(name, error);
    if (!id) {
      error = "--only: " + error;
      return std::nullopt;
    }
    files.push_back(*id);
  }
  // Reached for an empty list or one of commas alone, as CommaList drops empty names.
  if (files.empty()) {
    error = "--only '" + list + "': names no file";
    return std::nullopt;
  }
  return files;
}

std::string GameFileWord(core::GameFileId id) {
  for (const auto& row : core::DeleterRows()) {
    if (row.id == id) return row.name;
  }
  // For a file that has no row among the deleter's.
  return core::InfoOf(id).entity;
}

CliWorld::~CliWorld() {
  core::ScriptedPrompter quiet;
  // Runs after a failed Open too, closing whatever did open. Messages go to a prompter that prints
  // nothing. `manager` is declared before `files` and so outlives it.
  core::CloseGameFiles(files, quiet, false);
}

bool CliWorld::Open(const std::string& command, const std::string& folderArg,
                    const std::optional<std::string>& letters, std::ostream& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folderArg, ec)) {
    err << "quillstone-cli: " << command << ": " << folderArg << ": no such folder\n";
    return false;
  }
  if (letters) {
    callLetters = *letters;
  } else {
    const auto sets = core::CallLettersInFolder(folderArg);
    // Letters are chosen without asking only when there is a single set; with several, the
    // operator must pick, and the message lists them.
    if (sets.size() != 1) {
      err << "quillstone-cli: " << command << ": " << folderArg << ": ";
      if (sets.empty()) {
        err << "no game files here; give the folder that holds them\n";
      } else {
        err << "several sets of game files (call letters";
        for (const auto& s : sets) err << " " << s;
        err << "); choose one with --call-letters\n";
      }
      return false;
    }
    callLetters = sets.front();
  }
  folder = folderArg;
  if (!folder.empty() && folder.back() != fs::path::preferred_separator) folder += fs::path::preferred_separator;
  // Both settings must be in place before OpenGameFiles, which is handed them to find the files.
  settings.Set("Settings", "WGPath", folder);
  settings.Set("Settings", "DatCallLetters", callLetters);
  core::ScriptedPrompter quiet;
  quiet.setFallback(core::Answer::Yes);  // try every file, to name all that fail
  TerminalProgress conversion;  // a game file converted from its .DAT on the way
  const bool opened = core::OpenGameFiles(files, settings, quiet, &conversion);
  // What the open told the operator (a run cut off and finished first, say).
  for (const auto& shown : quiet.shown()) {
    // Other messages are not repeated here; a file that failed to open is named by the loop below
    // with its status and cause.
    if (shown.kind == core::ScriptedPrompter::Shown::Kind::Message && shown.icon == core::Icon::Information) {
      err << "quillstone-cli: " << command << ": " << shown.text << "\n";
    }
  }
  if (opened) return true;
  for (auto& f : files.files()) {
    if (!f.open) {
      err << "quillstone-cli: " << command << ": " << f.Path << ": " << StatusWords(f.openStatus);
      if (!f.openCause.empty()) err << ": " << OneLine(f.openCause);
      err << "\n";
    }
  }
  return false;
}

int ReportRun(const core::ToolOutcome& outcome, const std::string& command, const std::string& rowsWord,
              std::ostream& out, std::ostream& err) {
  // A run that never started says so here; one that started and stopped adds nothing, and both end
  // in kExitError.
  if (!outcome.started) {
    err << "quillstone-cli: " << command << ": nothing was changed\n";
    return kExitError;
  }
  if (!outcome.completed) return kExitError;
  for (const auto& [file, rows] : outcome.changed) out << file << ": " << rows << " " << rowsWord << "\n";
  if (!outcome.backup.empty()) out << "backup: " << outcome.backup.string() << "\n";
  return kExitDone;
}

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  // Names are taken exactly as written between commas: "Items,,Rooms" gives two names, while
  // "Items, Rooms" leaves a space before the second.
  for (std::string name; std::getline(in, name, ',');) {
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::optional<std::vector<const core::ExportFile*>> ExportsNamed(const std::string& list, std::string& error) {
  std::vector<const core::ExportFile*> files;
  for (const std::string& name : CommaList(list)) {
    const core::ExportFile* f = core::ExportFileNamed(name);
    if (f == nullptr) {
      error = "--only: no export named '" + name + "'";
      return std::nullopt;
    }
    files.push_back(f);
  }
  if (files.empty()) {
    error = "--only '" + list + "': names no export";
    return std::nullopt;
  }
  return files;
}

}  // namespace qst::cli
