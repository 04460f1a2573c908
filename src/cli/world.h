// What the world commands of quillstone-cli share: reading their arguments,
// opening the twelve game files of a world folder, telling the operator about
// failures on stderr, and a progress line on a terminal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/data/scripted_prompter.h"
#include "core/export/export_files.h"
#include "core/tools/tool_run.h"

namespace qst::cli {

// Exit codes of every command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFaults = 1;  // a check found faults
inline constexpr int kExitError = 2;   // the error went to stderr

// A command line after its command word: positional words, options that take
// a value ("--from 3") and flags ("--hex").
struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  std::optional<std::string> value(const std::string& name) const;
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
};

// Splits args[1..] by the option names given. A word is an option when it
// starts with "-" and is neither "-" alone nor a negative number. Refused
// (nullopt, and in `error` the reason naming the word as given): an option not
// named, an option given twice, an option without its value (a value cannot
// start with "--"). "--call-letters" takes a value of one or two letters or
// digits, unless `callLetters` is false: then it is unknown like any other.
std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& args,
                                    const std::set<std::string>& valueOptions,
                                    const std::set<std::string>& flagOptions, std::string& error,
                                    bool callLetters = true);

// The one reader of numbers given on a command line: a whole number written
// out (an optional sign and decimal digits, nothing else) from `low` to
// `high`. Otherwise nullopt, and `error` names the argument (`name`, then
// the text as given) and the cause: "--from '2.5': not a whole number".
std::optional<std::int64_t> WholeNumber(const std::string& name, const std::string& text, std::int64_t low,
                                        std::int64_t high, std::string& error);

// The same for a number that may have a fraction: decimal digits, then
// optionally a point and more digits ("2", "0.5"; not "-1", ".5", "1e3"),
// from `low` to `high`: "--scale '0': out of range (0.01 to 16)".
std::optional<double> DecimalNumber(const std::string& name, const std::string& text, double low, double high,
                                    std::string& error);

// A command line refused: "quillstone-cli: COMMAND: why" as one line on
// `err`; returns kExitError.
int Refuse(std::ostream& err, const std::string& command, const std::string& why);
// The same, followed by "usage:" and the command's usage lines.
int RefuseWithUsage(std::ostream& err, const std::string& command, const std::string& why, const char* usage);

// Messages of core operations go to stderr as "quillstone-cli: COMMAND: text"
// (line breaks folded), and are kept; questions get the answer set for them,
// or `fallback`. Given `notes`, a message that is not an error (shown with the
// information icon, "Export Complete.") goes there instead, as a line of its
// own.
class StreamPrompter : public core::ScriptedPrompter {
 public:
  StreamPrompter(std::string command, std::ostream& err, std::ostream* notes = nullptr)
      : command_(std::move(command)), err_(err), notes_(notes) {}
  void message(const std::string& text, core::Icon icon, const std::string& title) override;
  core::Answer ask(const std::string& text, const std::string& title, core::Buttons buttons,
                   core::Answer preferred, core::Icon icon) override;

 private:
  std::string command_;
  std::ostream& err_;
  std::ostream* notes_;
};

// A progress line on stderr, rewritten in place; silent when stderr is not a
// terminal.
class TerminalProgress : public core::Progress {
 public:
  TerminalProgress();
  ~TerminalProgress() override;
  void setTitle(const std::string& caption) override;
  void setLabel(const std::string& text) override;
  void setValue(int percent) override;
  void setPanel(int panel, const std::string& text) override;
  void pump() override {}

 private:
  void draw();
  bool terminal_ = false;
  bool drawn_ = false;
  std::string label_;
  int percent_ = 0;
};

// The twelve game files of a world folder, opened through a record manager
// of their own and closed when this goes out of scope.
class CliWorld {
 public:
  CliWorld() : files(manager) {}
  ~CliWorld();
  CliWorld(const CliWorld&) = delete;
  CliWorld& operator=(const CliWorld&) = delete;

  // Opens the world in `folder` with `callLetters`; without them, the call
  // letters of the one set of game files in the folder. On failure the cause
  // goes to `err` ("quillstone-cli: COMMAND: FILE: cause") and it is false.
  bool Open(const std::string& command, const std::string& folder,
            const std::optional<std::string>& callLetters, std::ostream& err);

  btrieve::RecordManager manager;
  core::GameFileSet files;
  core::FixedSettings settings;  // WGPath (ending in a separator) and DatCallLetters
  std::string folder;            // as WGPath
  std::string callLetters;
};

// What a bulk run or a delete prints when it ends: the rows per file and the
// copy kept, only when the run completed (a run that stopped undid its
// writes, and its messages have gone to stderr already). Gives the exit code.
int ReportRun(const core::ToolOutcome& outcome, const std::string& command, const std::string& rowsWord,
              std::ostream& out, std::ostream& err);

// The first paragraph of a status text: the words without the operator hint.
std::string StatusWords(int status);

// A text as a JSON string, the quotes included: quotes, backslashes and
// control characters escaped (\u00XX), bytes that are not UTF-8 as U+FFFD,
// so that what is printed always parses.
std::string JsonString(std::string_view text);

// The folder a BACKUP argument names: the folder given, or, when that is no
// folder and WORLD/backups holds one by that name, that one (a backup's name
// alone).
std::filesystem::path BackupFolderArg(const std::filesystem::path& world, const std::string& given);

// The game file named as the database deleter's boxes name them (Messages,
// Items, ..., Textblocks; any case); nullopt with `error` listing the names.
std::optional<core::GameFileId> GameFileNamed(const std::string& name, std::string& error);
// The game files of an --only list of such names; nullopt with `error`
// ("--only: unknown file ...", or that the list names none).
std::optional<std::vector<core::GameFileId>> GameFilesNamed(const std::string& list, std::string& error);
// The names of a comma-separated list (--only Items,Rooms), empty ones left out.
std::vector<std::string> CommaList(const std::string& text);
// The exports an --only list names (QST file names as the export's boxes
// name them); nullopt with `error` saying which name is none, or that the
// list names none.
std::optional<std::vector<const core::ExportFile*>> ExportsNamed(const std::string& list, std::string& error);

// The name a command line gives a game file ("Items"), for reports.
std::string GameFileWord(core::GameFileId id);

}  // namespace qst::cli
