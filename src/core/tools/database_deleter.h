// The database deleter: removes every row, or the rows whose number lies in
// a range, from chosen game files in one run.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/data/game_files.h"
#include "core/tools/tool_run.h"

namespace qst::core {

// The files in the order a run works on them.
enum class DeleterFile {
  Messages, Items, Spells, Classes, Races, Shops, Rooms, Actions, Monsters, Users, Bankbooks, Textblocks,
};
inline constexpr std::size_t kDeleterFileCount = 12;

struct DeleterRowInfo {
  DeleterFile file;
  const char* name;  // the check box's caption, also the command line's name
  GameFileId id;
  // How a range is read: by a 2- or 4-byte number, by textblock number and
  // part; 0: the file has no range (all rows only).
  enum class Key { None, Number16, Number32, Textblock } key;
  const char* firstRead;  // the message of a failing first read
};

// The twelve rows, in the order of work.
std::span<const DeleterRowInfo> DeleterRows();
const DeleterRowInfo& DeleterRowOf(DeleterFile file);
// The file whose check-box name is `name` (any case).
std::optional<DeleterFile> DeleterFileNamed(std::string_view name);
// The order of the rows in the window, top to bottom.
std::span<const DeleterFile> DeleterWindowOrder();

// One row of the window: its Delete box, its "All" box and its range boxes.
struct DeleterChoice {
  bool checked = false;
  bool all = true;
  std::string from = "0";
  std::string to = "9999";
};
using DeleterForm = std::array<DeleterChoice, kDeleterFileCount>;  // indexed by DeleterFile

inline DeleterChoice& ChoiceOf(DeleterForm& form, DeleterFile file) {
  return form[static_cast<std::size_t>(file)];
}

// "&Go": deletes in every checked file, in the order of work. Every range is
// read before anything is deleted, so a number beyond its key stops the run
// with the overflow message while every file is still whole. The deletions in
// all the files are one run, all or nothing (FileRun): a failed read or
// delete, a cancel or a failed end leaves every file as it was.
ToolOutcome RunDatabaseDeleter(GameFileSet& files, ToolHost& host, const DeleterForm& form);

}  // namespace qst::core
