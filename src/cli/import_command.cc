// quillstone-cli import WORLD INDIR: the text-export files of INDIR, edited
// in a spreadsheet, read back into the world: what they change is listed
// first, then written with a copy of each file first, all or nothing.
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/export/export_files.h"
#include "core/import/text_import.h"

namespace qst::cli {

namespace {

// Works in two stages around one ImportDiff: ReadImport fills it from the text files and the
// world, and ApplyImport writes it. The summary is printed between them, so the listing appears
// whether or not anything is written. Refused lines, an empty set of changes or --dry-run each end
// the run before the writing stage.
constexpr const char* kUsage =
    "  import WORLD INDIR [--only NAME,NAME...] [--dry-run] [--delete-missing] [--call-letters CC]\n"
    "                                 read the QST-<Name>.txt files of INDIR (as export writes\n"
    "                                 them, or saved back by a spreadsheet) into the world: NAME\n"
    "                                 as for export, default every such file in INDIR. The rows\n"
    "                                 and fields they change, their new rows and every line that\n"
    "                                 cannot be read are listed; then, unless --dry-run, it is all\n"
    "                                 written with a copy of each file in WORLD/backups first.\n"
    "                                 --delete-missing: rows no line names are deleted. Exit 0\n"
    "                                 written or nothing to do, 1 lines refused (nothing written)\n";

int Usage(std::ostream& err, const std::string& why) { return RefuseWithUsage(err, "import", why, kUsage); }

int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--only"}, {"--dry-run", "--delete-missing"}, error);
  if (!parsed) return Usage(err, error);
  if (parsed->positional.size() != 2) return Usage(err, "give the world folder and the folder of the text files");

  core::ImportRequest request;
  request.folder = parsed->positional[1];
  request.deleteMissing = parsed->has("--delete-missing");
  // Without --only, request.only stays empty, which stands for every export file found in INDIR.
  if (const auto only = parsed->value("--only")) {
    const auto named = ExportsNamed(*only, error);
    if (!named) return Usage(err, error);
    for (const core::ExportFile* f : *named) request.only.push_back(f->id);
  }

  CliWorld world;
  if (!world.Open("import", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  StreamPrompter prompter("import", err);
  TerminalProgress progress;
  core::ImportDiff diff;
  // A nonzero status means the reading itself failed, with the reason in `error`. Lines that were
  // refused come back inside `diff` instead and are handled after the summary.
  if (const btrieve::Status s = core::ReadImport(world.files, request, diff, error, &progress); s != 0) {
    return Refuse(err, "import", error);
  }
  out << core::ImportSummary(diff);
  // Tested before --dry-run, so a dry run with refused lines returns kExitFaults as well and can
  // serve as a check.
  if (diff.hasErrors()) return kExitFaults;
  // Both cases end before a ToolHost exists, so no backup copies are made for them.
  if (diff.changes().empty() || parsed->has("--dry-run")) return kExitDone;

  // The `true` asks for the backup copies; unlike delete, import has no switch to turn them off.
  core::ToolHost host{prompter, progress, true, {}, {}};
  const core::ToolOutcome outcome = core::ApplyImport(world.files, host, diff);
  return ReportRun(outcome, "import", "rows written", out, err);
}

}  // namespace

CommandEntry ImportCommand() { return {"import", kUsage, RunImport}; }

}  // namespace qst::cli
