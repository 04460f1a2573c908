#include "cli/command_list.h"

namespace qst::cli {

// One line per command, declared beside its file's name.

const std::vector<CommandEntry>& CommandList() {
  static const std::vector<CommandEntry> list = {
      [] { extern const CommandEntry kExportCommand; return kExportCommand; }(),  // export_command.cc
  };
  return list;
}

}  // namespace qst::cli
