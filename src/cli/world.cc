#include "cli/world.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "core/data/status_text.h"
#include "core/data/world_folder.h"

namespace qst::cli {

namespace {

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

std::optional<std::string> ParsedArgs::value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& args,
                                    const std::set<std::string>& valueOptions,
                                    const std::set<std::string>& flagOptions, std::string& error) {
  ParsedArgs parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 2 && a.starts_with("--")) {
      if (a == "--call-letters" || valueOptions.count(a) != 0) {
        if (i + 1 >= args.size()) {
          error = a + " needs a value";
          return std::nullopt;
        }
        parsed.values[a] = args[++i];
      } else if (flagOptions.count(a) != 0) {
        parsed.flags.insert(a);
      } else {
        error = "unknown option " + a;
        return std::nullopt;
      }
    } else {
      parsed.positional.push_back(a);
    }
  }
  return parsed;
}

void StreamPrompter::message(const std::string& text, core::Icon icon, const std::string& title) {
  ScriptedPrompter::message(text, icon, title);
  err_ << "quillstone-cli: " << command_ << ": " << OneLine(text) << "\n";
}

core::Answer StreamPrompter::ask(const std::string& text, const std::string& title, core::Buttons buttons,
                                 core::Answer preferred, core::Icon icon) {
  const core::Answer a = ScriptedPrompter::ask(text, title, buttons, preferred, icon);
  err_ << "quillstone-cli: " << command_ << ": " << OneLine(text) << " -> "
       << (a == core::Answer::Yes ? "Yes" : a == core::Answer::No ? "No" : a == core::Answer::Ok ? "OK" : "Cancel")
       << "\n";
  return a;
}

TerminalProgress::TerminalProgress() : terminal_(isatty(STDERR_FILENO) != 0) {}

TerminalProgress::~TerminalProgress() {
  if (drawn_) std::cerr << "\r\033[K" << std::flush;
}

void TerminalProgress::setTitle(const std::string&) {}

void TerminalProgress::setLabel(const std::string& text) {
  label_ = OneLine(text);
  draw();
}

void TerminalProgress::setValue(int percent) {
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

CliWorld::~CliWorld() {
  core::ScriptedPrompter quiet;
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
  settings.Set("Settings", "WGPath", folder);
  settings.Set("Settings", "DatCallLetters", callLetters);
  core::ScriptedPrompter quiet;
  quiet.setFallback(core::Answer::Yes);  // try every file, to name all that fail
  TerminalProgress conversion;  // a game file converted from its .DAT on the way
  if (core::OpenGameFiles(files, settings, quiet, &conversion)) return true;
  for (auto& f : files.files()) {
    if (!f.open) err << "quillstone-cli: " << command << ": " << f.Path << ": " << StatusWords(f.openStatus) << "\n";
  }
  return false;
}

}  // namespace qst::cli
