#include "cli/command_list.h"

namespace qst::cli {

// One line per command, declared beside its file's name.

const std::vector<CommandEntry>& CommandList() {
  static const std::vector<CommandEntry> list = {
      [] { extern const CommandEntry kRestoreCommand; return kRestoreCommand; }(),  // restore_command.cc
      [] { extern const CommandEntry kBulkCommand; return kBulkCommand; }(),  // bulk_command.cc
      [] { extern const CommandEntry kDeleteCommand; return kDeleteCommand; }(),  // delete_command.cc
  };
  return list;
}

}  // namespace qst::cli
