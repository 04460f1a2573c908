#include "cli/command_list.h"

namespace qst::cli {

// One line per command, declared beside its file's name.
CommandEntry AnsiCommand();  // ansi_command.cc
CommandEntry RoomMapCommand();  // room_map_command.cc

const std::vector<CommandEntry>& CommandList() {
  static const std::vector<CommandEntry> list = {
      AnsiCommand(),
      RoomMapCommand(),
  };
  return list;
}

}  // namespace qst::cli
