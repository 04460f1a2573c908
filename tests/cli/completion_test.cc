// What the shell's completion of quillstone-cli relies on: the program's
// version, its listing of every command with the arguments and options its
// usage lines give (each option one that the command itself takes), the call
// letters of a folder, and the completion function run by bash on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/completion.h"
#include "core/demo/demo_world.h"
#include "support/access_readers.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

// The words of each line of the listing, by command name.
std::map<std::string, std::vector<std::string>> Listing() {
  const test::CliResult r = test::RunCliCaptured({"--commands"});
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::vector<std::string>> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    EXPECT_GE(w.size(), 2u) << line;
    if (w.size() < 2) continue;
    EXPECT_EQ(w[0], "command") << line;
    EXPECT_EQ(lines.count(w[1]), 0u) << "listed twice: " << w[1];
    lines[w[1]] = std::vector<std::string>(w.begin() + 2, w.end());
  }
  return lines;
}

TEST(CliVersion, NamesTheProgramAndTheProjectVersion) {
  const test::CliResult r = test::RunCliCaptured({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("quillstone-cli ") + QST_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  const test::CliResult extra = test::RunCliCaptured({"--version", "now"});
  EXPECT_EQ(extra.code, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "quillstone-cli: --version: takes no arguments ('now')\n");
  // The usage text tells of it.
  EXPECT_NE(test::RunCliCaptured({"help"}).out.find("  --version "), std::string::npos);
}

TEST(CliVersion, BothProgramsPrintItAndExitZero) {
  struct Row {
    std::string program;
    std::string name;
  };
  std::vector<Row> rows = {{QST_CLI_PROGRAM, "quillstone-cli"}};
#ifdef QST_EDITOR_PROGRAM
  // Answered without a screen: no platform is set for it.
  rows.push_back({std::string("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY ") + QST_EDITOR_PROGRAM,
                  "quillstone"});
#endif
  for (const Row& row : rows) {
    const test::ShellOutput r = test::Shell(row.program + " --version");
    EXPECT_EQ(r.status, 0) << row.program;
    EXPECT_EQ(r.text, row.name + " " + QST_VERSION + "\n");
  }
}

TEST(CliCompletion, ListsEveryCommandOnceAndNothingElse) {
  const auto lines = Listing();
  std::vector<std::string> listed, commands;
  for (const auto& [name, words] : lines) listed.push_back(name);
  for (const CommandEntry* c : AllCommands()) commands.push_back(c->name);
  std::sort(commands.begin(), commands.end());
  EXPECT_EQ(listed, commands);
  // A hidden question: not in the usage text, and refused with more words.
  EXPECT_EQ(test::RunCliCaptured({"help"}).out.find("--commands"), std::string::npos);
  EXPECT_EQ(test::RunCliCaptured({"--commands", "check"}).code, 2);
}

// Each command's line as the completion reads it, for commands whose usage
// shows each kind of word.
TEST(CliCompletion, GivesWhatEachArgumentAndOptionTakes) {
  const auto lines = Listing();
  const std::string files = "Messages|Items|Spells|Classes|Races|Shops|Rooms|Actions|Monsters|Users|Bankbooks|Textblocks";
  const std::map<std::string, std::string> expected = {
      {"check", "folder --call-letters=letters --format=text|tsv|json --fail-on=broken|any --help"},
      {"dump", "file --key=any --hex --fields --help"},
      {"demo-world", "folder --call-letters=letters --size=small|full --force --help"},
      {"convert", "file file --help"},
      {"delete", "folder " + files + "... --from=any --to=any --no-backup --call-letters=letters --help"},
      {"diff", "folder folder --only=," + files + " --format=text|tsv|json --call-letters=letters --help"},
      {"room-map", "folder any any n|s|e|w|ne|nw|se|sw|u|d... --new-rooms-from=any --call-letters=letters --help"},
      // Two usage lines: the arguments of the first, the options of both.
      {"map-image", "folder any file --scale=any --max-size=any --call-letters=letters --format=tsv --help"},
      {"bulk", "folder divide-exp|multiply-exp|reset-kill-times|no-item-limits|no-level-restrictions any "
               "--cap=any --no-backup --call-letters=letters --help"},
  };
  for (const auto& [name, words] : expected) {
    ASSERT_EQ(lines.count(name), 1u) << name;
    std::string joined;
    for (const auto& w : lines.at(name)) joined += (joined.empty() ? "" : " ") + w;
    EXPECT_EQ(joined, words) << name;
  }
}

// A value of the kind given: the first word of a list, call letters, a
// folder, a file, a number.
std::string ValueFor(const std::string& kind, const test::TempDir& dir, const fs::path& plain) {
  if (kind == "letters") return "cc";
  if (kind == "folder") return (dir / "home").string();
  if (kind == "file") return plain.string();
  if (kind == "any") return "1";
  const std::string words = kind.starts_with(",") ? kind.substr(1) : kind;
  return words.substr(0, words.find('|'));
}

// Every option a usage line names is one its command reads: given to the
// command, it is neither unknown nor short of a value (a flag given a value
// would leave that value an argument; a value option given none is refused).
TEST(CliCompletion, EveryListedOptionIsOneTheCommandTakes) {
  test::TempDir dir;
  const fs::path plain = dir / "file.txt";
  std::ofstream(plain) << "a plain file";
  for (const CommandEntry* command : AllCommands()) {
    const CommandWords words = WordsOf(*command);
    EXPECT_FALSE(words.options.empty()) << command->name;
    for (const OptionWord& option : words.options) {
      if (option.name == "--help") continue;
      std::vector<std::string> args = {command->name, plain.string(), option.name};
      if (!option.kind.empty()) args.push_back(ValueFor(option.kind, dir, plain));
      const test::CliResult r = test::RunCliCaptured(args);
      EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << command->name << " " << option.name << ": " << r.err;
      EXPECT_EQ(r.err.find("needs a value"), std::string::npos) << command->name << " " << option.name << ": " << r.err;
    }
  }
}

TEST(CliCompletion, NamesTheCallLettersOfAFolder) {
  test::TempDir dir;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(dir / "w", "xy", core::DemoSize::Small, message), 0) << message;
  ASSERT_EQ(core::WriteDemoWorld(dir / "w", "cc", core::DemoSize::Small, message), 0) << message;
  const test::CliResult both = test::RunCliCaptured({"--call-letters-in", (dir / "w").string()});
  EXPECT_EQ(both.code, 0) << both.err;
  EXPECT_EQ(both.out, "cc\nxy\n");
  const test::CliResult none = test::RunCliCaptured({"--call-letters-in", (dir / "missing").string()});
  EXPECT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(test::RunCliCaptured({"--call-letters-in"}).code, 2);
}

// The completion function itself, run by bash on the program and a world:
// the words it offers for the line typed so far.
TEST(CliCompletion, BashOffersCommandsOptionsValuesAndFolders) {
  if (!test::HaveCommand("bash")) GTEST_SKIP() << "no bash";
  test::TempDir dir;
  std::string message;
  const std::string world = (dir / "world").string();
  ASSERT_EQ(core::WriteDemoWorld(world, "xy", core::DemoSize::Small, message), 0) << message;
  fs::create_directories(dir / "worlds" / "old");
  std::ofstream(dir / "worlds" / "notes.txt") << "not a folder";
  const std::string worlds = (dir / "worlds").string() + "/";
  struct Row {
    std::vector<std::string> line;  // the words after the program; the last is being typed
    std::string offered;            // the words offered, one per line, sorted
  };
  const std::vector<Row> rows = {
      {{"ch"}, "check\n"},
      {{"--v"}, "--version\n"},
      {{"check", world, "--f"}, "--fail-on\n--format\n"},
      {{"check", world, "--format", ""}, "json\ntext\ntsv\n"},
      {{"check", world, "--call-letters", ""}, "xy\n"},
      {{"check", worlds}, worlds + "old\n"},
      {{"export", world, worlds, "--only", "Items,Ro"}, "Items,Rooms\n"},
      {{"delete", world, "Items", "Mo"}, "Monsters\n"},
      {{"bulk", world, "--no-backup", "reset"}, "reset-kill-times\n"},
      {{"room-map", world, "1", "1", "n", "s"}, "s\nse\nsw\n"},
      {{"refs", world, "Rooms", ""}, ""},
      {{"nothing-such", ""}, ""},
  };
  for (const Row& row : rows) {
    std::string words = test::ShellQuote(QST_CLI_PROGRAM);
    for (const auto& w : row.line) words += " " + test::ShellQuote(w);
    const std::string script = "source " + test::ShellQuote(QST_COMPLETION_SCRIPT) + "; COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(row.line.size()) +
                               "; _quillstone_cli; printf '%s\\n' \"${COMPREPLY[@]}\" | sed '/^$/d' | LC_ALL=C sort";
    const test::ShellOutput r = test::Shell("bash --norc --noprofile -c " + test::ShellQuote(script));
    EXPECT_EQ(r.status, 0) << r.text;
    EXPECT_EQ(r.text, row.offered) << row.line.front() << " ... '" << row.line.back() << "'";
  }
}

}  // namespace
}  // namespace qst::cli
