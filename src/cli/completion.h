// What the shell's completion of quillstone-cli asks the program, so that the
// command names and their options are written down once, in each command's
// usage lines: `quillstone-cli --commands` lists every command with what
// each of its arguments and options takes, and `quillstone-cli
// --call-letters-in DIR` the call letters of the game files in a folder.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_list.h"

namespace qst::cli {

// What a word of a command line takes, for completing it:
//   "folder", "file", "letters" (call letters of the world's game files),
//   "any" (nothing to offer), "a|b|c" (one of these words), ",a|b|c" (a
//   comma-separated list of these words).
struct ArgumentWord {
  std::string placeholder;  // as the usage line writes it: "WORLD", "FILE..."
  std::string kind;
  bool repeats = false;  // "FILE...", "[DIR ...]": every word from here on
};

struct OptionWord {
  std::string name;         // "--format"
  std::string placeholder;  // "text|tsv|json"; empty for a flag
  std::string kind;         // as for ArgumentWord; empty for a flag
};

struct CommandWords {
  std::string name;
  std::vector<ArgumentWord> arguments;  // in order; those in brackets too
  std::vector<OptionWord> options;      // in the order the usage lines name them
};

// The arguments and options of `command`, read from its usage lines (each
// line that starts with the command's name, up to the description after
// it). Every command also takes --help.
CommandWords WordsOf(const CommandEntry& command);

// The listing of --commands: one line per command,
//   "command NAME KIND... --flag --option=KIND ...",
// a repeating argument's kind followed by "...".
void PrintCommandListing(std::ostream& out);

// Runs the completion's own questions: "--commands" and "--call-letters-in
// DIR" (one set of call letters a line). Returns the exit code.
int RunCompletionQuery(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qst::cli
