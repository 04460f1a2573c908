// quillstone-cli delete WORLD FILE... [--from A --to B]: the database deleter
// on a world, the files named as its check boxes are.
#include <ostream>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/tools/database_deleter.h"

namespace qst::cli {
namespace {

constexpr const char* kUsage =
    "  delete WORLD FILE... [--from A --to B] [--no-backup] [--call-letters CC]\n"
    "                                 delete every row of each FILE (Messages, Items, Spells,\n"
    "                                 Classes, Races, Shops, Rooms, Actions, Monsters, Users,\n"
    "                                 Bankbooks, Textblocks), or with --from and --to the rows\n"
    "                                 numbered A to B; a copy of each file goes to WORLD/backups first\n";

int Delete(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--from", "--to"}, {"--no-backup"}, error);
  if (!parsed || parsed->positional.size() < 2) {
    err << "quillstone-cli: delete: " << (parsed ? "give the world folder and at least one file" : error)
        << "\nusage:\n" << kUsage;
    return kExitError;
  }
  const auto from = parsed->value("--from");
  const auto to = parsed->value("--to");
  if (from.has_value() != to.has_value()) {
    err << "quillstone-cli: delete: --from and --to go together\n";
    return kExitError;
  }
  core::DeleterForm form{};
  for (std::size_t i = 1; i < parsed->positional.size(); ++i) {
    const auto file = core::DeleterFileNamed(parsed->positional[i]);
    if (!file) {
      err << "quillstone-cli: delete: unknown file '" << parsed->positional[i] << "' (";
      for (const auto& row : core::DeleterRows()) err << (row.file == core::DeleterFile::Messages ? "" : ", ") << row.name;
      err << ")\n";
      return kExitError;
    }
    const auto& row = core::DeleterRowOf(*file);
    if (from && row.key == core::DeleterRowInfo::Key::None) {
      err << "quillstone-cli: delete: " << row.name << " are deleted whole; they have no range\n";
      return kExitError;
    }
    core::DeleterChoice& choice = core::ChoiceOf(form, *file);
    choice.checked = true;
    choice.all = !from;
    if (from) {
      choice.from = *from;
      choice.to = *to;
    }
  }
  CliWorld world;
  if (!world.Open("delete", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  StreamPrompter prompter("delete", err);
  TerminalProgress progress;
  core::ToolHost host{prompter, progress, !parsed->has("--no-backup"), {}, {}};
  const core::ToolOutcome outcome = core::RunDatabaseDeleter(world.files, host, form);
  for (const auto& [file, rows] : outcome.changed) out << file << ": " << rows << " rows deleted\n";
  if (!outcome.backup.empty()) out << "backup: " << outcome.backup.string() << "\n";
  return outcome.completed ? kExitDone : kExitError;
}

}  // namespace

CommandEntry DeleteCommand() { return {"delete", kUsage, Delete}; }

}  // namespace qst::cli
