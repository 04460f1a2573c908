// quillstone-cli find WORLD TEXT [--only FILE,...] [--field NAME]
// [--format text|tsv|json] [--call-letters CC]: every place in the world's
// game files that shows TEXT (any part of a text field, any case), or a
// record numbered TEXT, or with --field a field that shows it; one line a
// place, printed as it is found. Exits 0 when something was found, 1 when
// nothing was, 2 when the command line is wrong or a file could not be read.
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/data/cp437.h"
#include "core/find/world_find.h"

namespace qst::cli {
namespace {

constexpr const char* kUsage =
    "  find WORLD TEXT [--only FILE,FILE...] [--field NAME] [--format text|tsv|json] [--call-letters CC]\n"
    "                                 every place that shows TEXT, as the editors show it and in\n"
    "                                 any case: names, descriptions, message lines, textblock text,\n"
    "                                 action words, user names; a number also finds the records\n"
    "                                 with that number (MAP/ROOM for a room); --field only the\n"
    "                                 fields of that name (\"Desc\", \"Desc[2]\", \"Level\"), where a\n"
    "                                 number or list field must show TEXT whole; FILE as delete\n"
    "                                 names them; exit 0 when found, 1 when nothing was\n";

// A cell of the tab-separated output: tabs and line breaks as spaces.
std::string Cell(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

int RunFind(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--only", "--field", "--format"}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "find", error, kUsage);
  if (parsed->positional.size() != 2) {
    return RefuseWithUsage(err, "find", "give the world folder and the text to find", kUsage);
  }
  const std::string format = parsed->value("--format").value_or("text");
  if (format != "text" && format != "tsv" && format != "json") {
    return Refuse(err, "find", "--format '" + format + "': text, tsv or json");
  }
  core::FindRequest request;
  request.text = parsed->positional[1];
  request.field = parsed->value("--field").value_or("");
  if (const auto only = parsed->value("--only")) {
    const auto files = GameFilesNamed(*only, error);
    if (!files) return Refuse(err, "find", error);
    request.only = *files;
  }
  if (const std::string problem = core::FindRequestProblem(request); !problem.empty()) {
    return Refuse(err, "find", problem);
  }

  CliWorld world;
  if (!world.Open("find", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  if (format == "tsv") out << "File\tRecord\tName\tField\tText\n";
  if (format == "json") out << "{\"hits\": [";
  btrieve::RecordManager reader;
  bool first = true;
  const core::FindOutcome outcome = core::FindInWorld(reader, world.files, request, [&](const core::FindHit& hit) {
    const std::string record = core::Cp437ToUtf8(core::RecordText(hit.record));
    const std::string name = core::Cp437ToUtf8(hit.name);
    if (format == "json") {
      out << (first ? "\n" : ",\n") << "  {\"file\": " << JsonString(GameFileWord(hit.record.file))
          << ", \"record\": " << JsonString(record) << ", \"name\": " << JsonString(name)
          << ", \"field\": " << JsonString(hit.field) << ", \"text\": " << JsonString(hit.context) << "}";
      first = false;
    } else if (format == "tsv") {
      out << GameFileWord(hit.record.file) << '\t' << Cell(record) << '\t' << Cell(name) << '\t' << hit.field << '\t'
          << Cell(hit.context) << "\n";
    } else {
      out << core::FindHitText(hit) << "\n";
    }
  });
  if (outcome.status != 0) {
    err << "quillstone-cli: find: " << outcome.why << "\n";
    return kExitError;
  }
  if (format == "json") {
    out << "],\n\"total\": " << outcome.hits << "}\n";
  } else if (format == "text") {
    out << (outcome.hits == 0 ? "nothing found" : outcome.hits == 1 ? "1 place found"
                                                                     : std::to_string(outcome.hits) + " places found")
        << "\n";
  }
  return outcome.hits > 0 ? kExitDone : kExitFaults;
}

}  // namespace

CommandEntry FindCommand() { return {"find", kUsage, RunFind}; }

}  // namespace qst::cli
