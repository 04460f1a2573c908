#include "cli/command_list.h"

namespace qst::cli {

// One line per command, declared beside its file's name.
CommandEntry AnsiCommand();     // ansi_command.cc
CommandEntry CompileCommand();  // compile_command.cc
CommandEntry CheckCommand();    // check_command.cc

const std::vector<CommandEntry>& CommandList() {
  static const std::vector<CommandEntry> list = {
      AnsiCommand(),
      CompileCommand(),
      CheckCommand(),
  };
  return list;
}

}  // namespace qst::cli
