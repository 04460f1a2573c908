// quillstone-cli verify WORLD [--call-letters CC]: whether every store of the
// world is whole. One line per fault, "FILE: fault", naming the file as it is
// on disk. Exits 0 when every store is whole, 1 when one is damaged, 2 when a
// file could not be checked or the command line is wrong.
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/check/world_verify.h"
#include "core/data/game_files.h"
#include "core/data/world_folder.h"

namespace qst::cli {
namespace {

constexpr const char* kUsage =
    "  verify WORLD [--call-letters CC]\n"
    "                                 whether every store of the world is whole: SQLite's\n"
    "                                 integrity check and each key index against its rows;\n"
    "                                 one line per fault, exit 1 when a store is damaged\n";

int Verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
    out << "usage:\n" << kUsage;
    return kExitDone;
  }
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error);
  if (!parsed || parsed->positional.size() != 1) {
    err << "quillstone-cli: verify: " << (parsed ? "give the world folder, and nothing else" : error) << "\nusage:\n"
        << kUsage;
    return kExitError;
  }
  const std::string& folder = parsed->positional[0];
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    err << "quillstone-cli: verify: " << folder << ": no such folder\n";
    return kExitError;
  }
  std::string letters;
  if (const auto given = parsed->value("--call-letters")) {
    letters = *given;
  } else {
    const auto sets = core::CallLettersInFolder(folder);
    if (sets.size() != 1) {
      err << "quillstone-cli: verify: " << folder << ": "
          << (sets.empty() ? "no game files here; give the folder that holds them"
                           : "several sets of game files; choose one with --call-letters")
          << "\n";
      return kExitError;
    }
    letters = sets.front();
  }

  TerminalProgress progress;
  // A run cut off while it saved several files is finished first, as any
  // open of the world does, so that the files are judged as they stand.
  for (const std::string& line : core::FinishCutOffRuns(folder)) err << "quillstone-cli: verify: " << line << "\n";
  const core::WorldVerdict verdict = core::VerifyWorld(folder, letters, progress);
  for (const auto& f : verdict.faults) out << f.file << ": " << f.fault << "\n";
  for (const auto& e : verdict.errors) err << "quillstone-cli: verify: " << e.file << ": " << e.fault << "\n";
  if (!verdict.errors.empty()) return kExitError;
  if (!verdict.faults.empty()) return kExitFaults;
  out << "every store is whole (" << verdict.checked << " files)\n";
  return kExitDone;
}

}  // namespace

CommandEntry VerifyCommand() { return {"verify", kUsage, Verify}; }

}  // namespace qst::cli
