// quillstone-cli's commands, callable in-process so tests can run them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_list.h"

namespace qst::cli {

// The command named `name` (info, dump, ..., and those of CommandList()), or
// null.
const CommandEntry* FindCommand(const std::string& name);
// Every command, in the order of the usage text.
std::vector<const CommandEntry*> AllCommands();

// Runs one command line (without the program name); returns the exit code.
// "COMMAND ... --help" prints that command's usage and exits 0; "--version"
// the program's name and version; "--commands" and "--call-letters-in DIR"
// answer the shell's completion (cli/completion.h).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qst::cli
