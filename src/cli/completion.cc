/*
 * Turns the commands' usage texts into completion data at run time, so a change to a synopsis line
 * changes what the shell offers. Synopses cuts the matching lines out of a usage text, Split and
 * Unbracketed reduce them to bare words, and WordsOf sorts those into arguments and options,
 * asking KindOf what each placeholder takes. PrintCommandListing writes the result for every
 * command, and RunCompletionQuery chooses between that listing and the call letters of a folder.
 * Nothing is kept between calls but KindOf's constant sets.
 */
#include "cli/completion.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <string_view>

#include "cli/commands.h"
#include "cli/world.h"
#include "core/data/name_lists.h"
#include "core/data/world_folder.h"
#include "core/records/room.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/database_deleter.h"

namespace qst::cli {
namespace {

// Joins the words with '|' between them; an empty list gives an empty string.
template <typename Words>
std::string Choices(const Words& words) {
  std::string joined;
  for (const auto& w : words) {
    if (!joined.empty()) joined += '|';
    joined += w;
  }
  return joined;
}

// The names a command line gives the twelve game files (any case there).
std::string GameFileChoices() {
  std::vector<std::string> names;
  for (const auto& row : core::DeleterRows()) names.emplace_back(row.name);
  return Choices(names);
}

// The exit directions room-map steps through, as it reads them.
std::string DirectionChoices() {
  std::vector<std::string> names;
  for (int k = 0; k < static_cast<int>(core::kExitCount); ++k) {
    std::string word = core::DirectionName(k, false);
    std::transform(word.begin(), word.end(), word.begin(), [](char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    names.push_back(word);
  }
  return Choices(names);
}

// "text|tsv|json", "tsv": words the usage line gives as they are typed
// (placeholders are upper case).
bool IsWordChoice(std::string_view placeholder) {
  // "text|tsv|json" passes, while "FILE|-" fails at its first letter. The first character must be
  // a letter, so a lone "-" or a number is no choice.
  return !placeholder.empty() && placeholder[0] >= 'a' && placeholder[0] <= 'z' &&
         std::all_of(placeholder.begin(), placeholder.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '|' || c == '-'; });
}

// What the word a usage line names `given` takes, a trailing "..." aside.
std::string KindOf(const std::string& command, const std::string& given) {
  const std::string placeholder = given.ends_with("...") ? given.substr(0, given.size() - 3) : given;
  static const std::set<std::string> kFolders = {"WORLD", "OTHER", "BACKUP", "BACKUP-FOLDER",
                                                 "DIR",   "OUTDIR", "INDIR"};
  static const std::set<std::string> kFiles = {"PATH", "IN.DAT", "OUT.DB", "FILE|-", "OUT.svg|OUT.png"};
  static const std::set<std::string> kFileLists = {"FILE,FILE", "NAME,NAME", "FILES"};
  if (placeholder == "CC") return "letters";
  // Has to come before the folder test: kFolders holds "DIR" too, and room-map's DIR is an exit
  // direction.
  if (command == "room-map" && placeholder == "DIR") return DirectionChoices();
  if (kFolders.count(placeholder) != 0) return "folder";
  if (kFiles.count(placeholder) != 0) return "file";
  if (placeholder == "FILE") return GameFileChoices();
  // The leading comma marks a comma-separated list. diff's "FILE,FILE..." loses its dots above and
  // arrives here as "FILE,FILE".
  if (kFileLists.count(placeholder) != 0) return "," + GameFileChoices();
  if (placeholder == "OPERATION") return Choices(core::BulkOperationNames());
  if (IsWordChoice(placeholder)) return placeholder;
  return "any";
}

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a further space, find gives npos and min turns it into the end of the text. In a run
    // of spaces end equals at, so no empty word is stored.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// Strips brackets at the outer ends: "[--only" becomes "--only" and "CC]" becomes "CC". A word of
// nothing but brackets gives an empty string, which WordsOf skips.
std::string Unbracketed(const std::string& word) {
  const std::size_t first = word.find_first_not_of('[');
  if (first == std::string::npos) return "";
  const std::size_t last = word.find_last_not_of(']');
  return word.substr(first, last - first + 1);
}

// The synopses of a usage text: each line that starts with the command's
// name, up to the gap before its description.
std::vector<std::string> Synopses(const CommandEntry& command) {
  std::vector<std::string> lines;
  const std::string_view usage = command.usage;
  const std::string head = std::string("  ") + command.name;
  std::size_t at = 0;
  while (at < usage.size()) {
    const std::size_t end = std::min(usage.find('\n', at), usage.size());
    std::string_view line = usage.substr(at, end - at);
    at = end + 1;
    // The character after the name must be a space or the line's end, or a command "copy" would
    // also claim the lines of "copy-user".
    if (!line.starts_with(head) || (line.size() > head.size() && line[head.size()] != ' ')) continue;
    line.remove_prefix(head.size());
    lines.emplace_back(line.substr(0, line.find("  ", 1)));
  }
  return lines;
}

}  // namespace

CommandWords WordsOf(const CommandEntry& command) {
  CommandWords words{command.name, {}, {}};
  bool firstLine = true;
  for (const std::string& synopsis : Synopses(command)) {
    const std::vector<std::string> tokens = Split(synopsis);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string word = Unbracketed(tokens[i]);
      if (word.starts_with("--")) {
        // A "]" on the option's own token makes it a flag, as in "[--no-backup]". Otherwise the
        // next token is its value unless it starts with "-" or "[": "[--from A --to B]" gives
        // --from the value A and --to the value B. The ++i below consumes that value, so it isn't
        // read again as an argument.
        const bool closes = tokens[i].ends_with(']');
        const bool valued = !closes && i + 1 < tokens.size() && !tokens[i + 1].starts_with("-") &&
                            !tokens[i + 1].starts_with("[");
        OptionWord option{word, valued ? Unbracketed(tokens[++i]) : "", ""};
        if (valued) option.kind = KindOf(command.name, option.placeholder);
        // Several synopses may name the same option; the first one's placeholder and kind are
        // kept.
        const bool known = std::any_of(words.options.begin(), words.options.end(),
                                       [&](const OptionWord& o) { return o.name == option.name; });
        if (!known) words.options.push_back(option);
        continue;
      }
      // Only the first synopsis says what the arguments are; the others
      // differ from it in the options they take.
      if (!firstLine || word.empty()) continue;
      // A "..." standing alone, as in "[DIR ...]", makes the argument before it repeat.
      if (word == "...") {
        if (!words.arguments.empty()) words.arguments.back().repeats = true;
        continue;
      }
      words.arguments.push_back({word, KindOf(command.name, word), word.ends_with("...")});
    }
    firstLine = false;
  }
  words.options.push_back({"--help", "", ""});
  return words;
}

// For copy-user the line reads "command copy-user folder any any --first-name=any
// --call-letters=letters --help".
void PrintCommandListing(std::ostream& out) {
  for (const CommandEntry* command : AllCommands()) {
    const CommandWords words = WordsOf(*command);
    out << "command " << words.name;
    for (const auto& a : words.arguments) out << ' ' << a.kind << (a.repeats ? "..." : "");
    for (const auto& o : words.options) {
      out << ' ' << o.name;
      if (!o.kind.empty()) out << '=' << o.kind;
    }
    out << "\n";
  }
}

// args must not be empty. Any first word other than "--commands" is handled as the call letters
// question, so the caller has to pass only these two.
int RunCompletionQuery(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args[0] == "--commands") {
    if (args.size() != 1) return Refuse(err, "--commands", "takes no arguments ('" + args[1] + "')");
    PrintCommandListing(out);
    return kExitDone;
  }
  if (args.size() != 2) return Refuse(err, args[0], "give one folder");
  for (const std::string& letters : core::CallLettersInFolder(args[1])) out << letters << "\n";
  return kExitDone;
}

}  // namespace qst::cli
