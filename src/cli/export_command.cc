// quillstone-cli export WORLD OUTDIR: the Database Exporter without its
// window, through the same core functions.
#include <ostream>
#include <sstream>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/export/database_export.h"

namespace qst::cli {

namespace {

constexpr const char* kUsage =
    "  export WORLD OUTDIR [--call-letters CC] [--access] [--only NAME,NAME...]\n"
    "                                 the game files as QST-<Name>.txt text files, or with\n"
    "                                 --access as OUTDIR/QST-DataExport.mdb; NAME as the\n"
    "                                 exporter's boxes (Items, Monsters, Spells, Shops, Races,\n"
    "                                 Classes, Rooms, Actions, Messages, Textblocks, Users,\n"
    "                                 Bankbooks); default all (all but Users and Bankbooks\n"
    "                                 with --access)\n";

int Usage(std::ostream& err, const std::string& why) {
  err << "quillstone-cli: export: " << why << "\nusage: quillstone-cli COMMAND ...\n" << kUsage;
  return kExitError;
}

const char* ResultWords(core::ExportOutcome::Result r) {
  switch (r) {
    case core::ExportOutcome::Result::Written: return "";
    case core::ExportOutcome::Result::Unread: return " (read failed)";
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
    std::istringstream names(*only);
    std::string name;
    while (std::getline(names, name, ',')) {
      if (name.empty()) continue;
      const core::ExportFile* f = core::ExportFileNamed(name);
      if (f == nullptr) return Usage(err, "no export named '" + name + "'");
      if (access && f->accessTable == nullptr) return Usage(err, std::string(f->name) + " have no Access table");
      request.checked.push_back(f->id);
    }
    if (request.checked.empty()) return Usage(err, "--only names no export");
  } else {
    for (const core::ExportFile& f : core::ExportFiles()) {
      if (!access || f.accessTable != nullptr) request.checked.push_back(f.id);
    }
  }

  std::error_code ec;
  if (!std::filesystem::is_directory(request.folder, ec)) {
    err << "quillstone-cli: export: " << request.folder.string() << ": no such folder\n";
    return kExitError;
  }
  CliWorld world;
  if (!world.Open("export", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  request.callLetters = world.callLetters;

  StreamPrompter prompter("export", err);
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
  return report.complete ? kExitDone : kExitError;
}

}  // namespace

CommandEntry ExportCommand() { return {"export", kUsage, RunExport}; }

}  // namespace qst::cli
