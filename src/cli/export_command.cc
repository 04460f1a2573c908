// quillstone-cli export WORLD OUTDIR: the Database Exporter without its
// window, through the same core functions.
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/export/database_export.h"

namespace qst::cli {

namespace {

// Builds an ExportRequest from the command line, runs the text or the Access exporter on the
// opened world, and prints one line per exported file or table. The order of steps matters:
// arguments, a check of OUTDIR, opening the world, making OUTDIR, then the export. The list of
// missing folders must be taken before they are made, since a failed run uses it afterwards to
// remove just those folders.
constexpr const char* kUsage =
    "  export WORLD OUTDIR [--call-letters CC] [--access] [--only NAME,NAME...]\n"
    "                                 the game files as QST-<Name>.txt text files, or with\n"
    "                                 --access as OUTDIR/QST-DataExport.mdb; NAME as the\n"
    "                                 exporter's boxes (Items, Monsters, Spells, Shops, Races,\n"
    "                                 Classes, Rooms, Actions, Messages, Textblocks, Users,\n"
    "                                 Bankbooks); default all (all but Users and Bankbooks\n"
    "                                 with --access); OUTDIR is made when it is missing\n";

int Usage(std::ostream& err, const std::string& why) { return RefuseWithUsage(err, "export", why, kUsage); }

namespace fs = std::filesystem;

// The folders of `folder` that do not exist yet, deepest first; false when
// the nearest one that exists is not a folder.
bool MissingFolders(const fs::path& folder, std::vector<fs::path>& missing) {
  std::error_code ec;
  fs::path at = folder;
  // Climbs from the folder towards the root. For a/b/c where only a exists, `missing` becomes
  // a/b/c, then a/b, and the loop stops at a.
  while (!at.empty() && !fs::exists(at, ec)) {
    missing.push_back(at);
    const fs::path parent = at.parent_path();
    // A root is its own parent, so without this a root that does not exist would keep the loop
    // running for ever.
    if (parent == at) break;
    at = parent;
  }
  // An empty `at` means that no part of a relative path exists yet; it will be made under the
  // current folder, which is fine.
  return at.empty() || fs::is_directory(at, ec);
}

const char* ResultWords(core::ExportOutcome::Result r) {
  switch (r) {
    case core::ExportOutcome::Result::Written: return "";
    case core::ExportOutcome::Result::Unread: return " (empty)";
    case core::ExportOutcome::Result::NotWritten: return " (not written)";
  }
  return "";
}

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--only"}, {"--access"}, error);
  if (!parsed) return Usage(err, error);
  if (parsed->positional.size() != 2) return Usage(err, "give the world folder and the output folder");
  const bool access = parsed->has("--access");

  core::ExportRequest request;
  request.folder = parsed->positional[1];
  if (const auto only = parsed->value("--only")) {
    const auto named = ExportsNamed(*only, error);
    if (!named) return Usage(err, error);
    for (const core::ExportFile* f : *named) {
      if (access && f->accessTable == nullptr) return Usage(err, "--only: " + std::string(f->name) + " have no Access table");
      request.checked.push_back(f->id);
    }
  } else {
    for (const core::ExportFile& f : core::ExportFiles()) {
      if (!access || f.accessTable != nullptr) request.checked.push_back(f.id);
    }
  }

  // OUTDIR is made when it is missing, once the world is open: a command
  // that fails before the export leaves no folder behind.
  std::vector<fs::path> missing;
  if (!MissingFolders(request.folder, missing)) {
    return Refuse(err, "export", "OUTDIR '" + request.folder.string() + "': not a folder");
  }
  CliWorld world;
  if (!world.Open("export", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  request.callLetters = world.callLetters;
  std::error_code ec;
  if (!missing.empty() && !fs::create_directories(request.folder, ec) && ec) {
    err << "quillstone-cli: export: " << request.folder.string() << ": cannot create the folder: " << ec.message()
        << "\n";
    for (const fs::path& made : missing) fs::remove(made, ec);
    return kExitError;
  }

  // "Export Complete." is output, after the files written.
  std::ostringstream notes;
  StreamPrompter prompter("export", err, &notes);
  TerminalProgress progress;
  const core::ExportReport report = access ? core::ExportAccessDatabase(world.files, request, prompter, progress)
                                           : core::ExportTextFiles(world.files, request, prompter, progress);
  for (const core::ExportOutcome& o : report.files) {
    const core::ExportFile& f = core::ExportFileOf(o.id);
    if (access) {
      out << report.output.string() << " " << f.accessTable;
    } else {
      out << (request.folder / f.textFile).string();
    }
    out << ": " << o.rows << (o.rows == 1 ? " row" : " rows") << ResultWords(o.result) << "\n";
  }
  out << notes.str();
  if (report.complete) return kExitDone;
  // The folders made for a failed export go again when it left them empty.
  for (const fs::path& made : missing) fs::remove(made, ec);
  return kExitError;
}

}  // namespace

CommandEntry ExportCommand() { return {"export", kUsage, RunExport}; }

}  // namespace qst::cli
