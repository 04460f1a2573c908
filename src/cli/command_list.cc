#include "cli/command_list.h"

namespace qst::cli {

// One line per command, declared beside its file's name.
CommandEntry AnsiCommand();     // ansi_command.cc
CommandEntry CompileCommand();  // compile_command.cc
CommandEntry CheckCommand();    // check_command.cc
CommandEntry BulkCommand();     // bulk_command.cc
CommandEntry DeleteCommand();   // delete_command.cc
CommandEntry RestoreCommand();  // restore_command.cc
CommandEntry ExportCommand();   // export_command.cc
CommandEntry RoomMapCommand();  // room_map_command.cc
CommandEntry CopyUserCommand();  // copy_user_command.cc
CommandEntry VerifyCommand();    // verify_command.cc
CommandEntry MapImageCommand();  // map_image_command.cc
CommandEntry RefsCommand();      // refs_command.cc
CommandEntry DiffCommand();      // diff_command.cc
CommandEntry RestoreRowsCommand();  // restore_rows_command.cc
CommandEntry ImportCommand();    // import_command.cc
CommandEntry HistoryCommand();   // history_command.cc
CommandEntry UndoCommand();      // history_command.cc
CommandEntry FindCommand();      // find_command.cc

const std::vector<CommandEntry>& CommandList() {
  static const std::vector<CommandEntry> list = {
      AnsiCommand(),   CompileCommand(), CheckCommand(),  BulkCommand(),
      DeleteCommand(), RestoreCommand(), ExportCommand(), ImportCommand(), RoomMapCommand(), CopyUserCommand(),
      VerifyCommand(),
      MapImageCommand(),
      RefsCommand(),
      DiffCommand(),
      RestoreRowsCommand(),
      HistoryCommand(),
      UndoCommand(),
      FindCommand(),
  };
  return list;
}

}  // namespace qst::cli
