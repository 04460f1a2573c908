// quillstone-cli compile WORLD [--call-letters CC]: builds the world's update
// file through the same compiler as the Tools menu, without the question,
// and prints the records written per source file and in total.
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/update/update_file.h"

namespace qst::cli {

namespace {

constexpr const char* kUsage =
    "  compile WORLD [--call-letters CC]\n"
    "                                 build the update file w<CC>upda2.dat from the world's files;\n"
    "                                 the records per source file and the total\n";

int RunCompile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "compile", error, kUsage);
  if (parsed->positional.size() != 1) return RefuseWithUsage(err, "compile", "give one world folder", kUsage);
  CliWorld world;
  if (!world.Open("compile", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  // Failures go to stderr; a question after one (stop?) is answered Yes, so
  // a failing run ends there and leaves the previous update file in place.
  StreamPrompter prompter("compile", err);
  prompter.setFallback(core::Answer::Yes);
  TerminalProgress progress;
  core::CompileOptions options;
  options.confirm = false;
  const core::CompileResult result = core::CompileUpdateFile(world.files, world.settings, prompter, progress, options);
  if (!result.compiled) return kExitError;
  const auto& sources = core::UpdateSources();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    out << "w" << core::CallLetters(world.callLetters) << sources[i].suffix << "\t" << result.records[i] << "\n";
  }
  out << "total\t" << result.total << "\n";
  out << "update file: " << result.store.string() << "\n";
  return kExitDone;
}

}  // namespace

CommandEntry CompileCommand() { return {"compile", kUsage, RunCompile}; }

}  // namespace qst::cli
