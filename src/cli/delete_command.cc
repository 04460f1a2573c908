// quillstone-cli delete WORLD FILE... [--from A --to B]: the database deleter
// on a world, the files named as its check boxes are.
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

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

// The numbers a range of `row` can hold, as the window reads its boxes: the
// 4-byte numbers of Messages, Items, Shops and Monsters, the 2-byte ones of
// the rest.
std::pair<std::int64_t, std::int64_t> RangeLimits(const core::DeleterRowInfo& row) {
  if (row.key == core::DeleterRowInfo::Key::Number32) {
    return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
  }
  return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
}

int Delete(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--from", "--to"}, {"--no-backup"}, error);
  if (!parsed) return RefuseWithUsage(err, "delete", error, kUsage);
  if (parsed->positional.size() < 2) {
    return RefuseWithUsage(err, "delete", "give the world folder and at least one file", kUsage);
  }
  const auto from = parsed->value("--from");
  const auto to = parsed->value("--to");
  if (from.has_value() != to.has_value()) return Refuse(err, "delete", "--from and --to go together");
  core::DeleterForm form{};
  for (std::size_t i = 1; i < parsed->positional.size(); ++i) {
    const auto file = core::DeleterFileNamed(parsed->positional[i]);
    if (!file) {
      std::string names;
      for (const auto& row : core::DeleterRows()) names += (names.empty() ? "" : ", ") + std::string(row.name);
      return Refuse(err, "delete", "unknown file '" + parsed->positional[i] + "' (" + names + ")");
    }
    const auto& row = core::DeleterRowOf(*file);
    if (from && row.key == core::DeleterRowInfo::Key::None) {
      return Refuse(err, "delete", std::string(row.name) + " are deleted whole; they have no range (--from, --to)");
    }
    core::DeleterChoice& choice = core::ChoiceOf(form, *file);
    choice.checked = true;
    choice.all = !from;
    if (from) {
      // A whole number first, then one this file's numbers can hold.
      const auto limits = RangeLimits(row);
      auto bound = [&](const char* name, const std::string& text) -> std::optional<std::int64_t> {
        constexpr auto kAny = std::numeric_limits<std::int64_t>::max();
        if (!WholeNumber(name, text, -kAny - 1, kAny, error)) return std::nullopt;
        const auto n = WholeNumber(name, text, limits.first, limits.second, error);
        if (!n) error += std::string(" for ") + row.name;
        return n;
      };
      const auto first = bound("--from", *from);
      const auto last = first ? bound("--to", *to) : std::nullopt;
      if (!last) return Refuse(err, "delete", error);
      if (*first > *last) return Refuse(err, "delete", "--from '" + *from + "' is above --to '" + *to + "'");
      choice.from = std::to_string(*first);
      choice.to = std::to_string(*last);
    }
  }
  CliWorld world;
  if (!world.Open("delete", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  // The command line is the operator's go: the window's question is answered Yes.
  StreamPrompter prompter("delete", err);
  prompter.queueAnswer(core::Answer::Yes);
  TerminalProgress progress;
  core::ToolHost host{prompter, progress, !parsed->has("--no-backup"), {}, {}};
  const core::ToolOutcome outcome = core::RunDatabaseDeleter(world.files, host, form);
  return ReportRun(outcome, "delete", "rows deleted", out, err);
}

}  // namespace

CommandEntry DeleteCommand() { return {"delete", kUsage, Delete}; }

}  // namespace qst::cli
