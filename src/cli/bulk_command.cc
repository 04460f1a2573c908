// quillstone-cli bulk WORLD OPERATION [N] [--cap C]: one of the monster and
// item commands of the Tools menu, run on a world without its questions.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/tools/bulk_operations.h"

namespace qst::cli {
namespace {

constexpr const char* kUsage =
    "  bulk WORLD OPERATION [N] [--cap C] [--no-backup] [--call-letters CC]\n"
    "                                 change every monster or item: divide-exp N, multiply-exp N\n"
    "                                 (N from 2 to 20, 2 when left out; --cap C for multiply-exp),\n"
    "                                 reset-kill-times, no-item-limits, no-level-restrictions;\n"
    "                                 a copy of the file goes to WORLD/backups first\n";

int Bulk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--cap"}, {"--no-backup"}, error);
  if (!parsed) return RefuseWithUsage(err, "bulk", error, kUsage);
  if (parsed->positional.size() < 2 || parsed->positional.size() > 3) {
    return RefuseWithUsage(err, "bulk", "give the world folder and the operation", kUsage);
  }
  const auto op = core::BulkOperationNamed(parsed->positional[1]);
  if (!op) {
    return Refuse(err, "bulk",
                  "unknown operation '" + parsed->positional[1] +
                      "' (divide-exp, multiply-exp, reset-kill-times, no-item-limits, no-level-restrictions)");
  }
  const bool factor = *op == core::BulkOperation::DivideExp || *op == core::BulkOperation::MultiplyExp;
  if (parsed->positional.size() == 3 && !factor) {
    return Refuse(err, "bulk", parsed->positional[1] + " takes no number ('" + parsed->positional[2] + "')");
  }
  if (parsed->value("--cap") && *op != core::BulkOperation::MultiplyExp) {
    return Refuse(err, "bulk", "--cap goes with multiply-exp only");
  }
  // The numbers as the window's boxes would read them, once each is whole
  // and in range: the factor from 2 to 20, the cap of unsigned experience
  // (0, no cap, when left out).
  std::int64_t n = 2;
  if (parsed->positional.size() == 3) {
    const auto given = WholeNumber("N", parsed->positional[2], 2, 20, error);
    if (!given) return Refuse(err, "bulk", error);
    n = *given;
  }
  std::int64_t cap = 0;
  if (const auto given = parsed->value("--cap")) {
    const auto read = WholeNumber("--cap", *given, 1, std::numeric_limits<std::uint32_t>::max(), error);
    if (!read) return Refuse(err, "bulk", error);
    cap = *read;
  }
  CliWorld world;
  if (!world.Open("bulk", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;

  // The answers the window's questions would get: the number, the cap, Yes.
  StreamPrompter prompter("bulk", err);
  if (factor) prompter.queueInput(std::to_string(n));
  if (*op == core::BulkOperation::MultiplyExp) prompter.queueInput(std::to_string(cap));
  prompter.queueAnswer(core::Answer::Yes);
  TerminalProgress progress;
  core::ToolHost host{prompter, progress, !parsed->has("--no-backup"), {}, {}};
  const core::ToolOutcome outcome = core::RunBulkOperation(*op, world.files, host);
  return ReportRun(outcome, "bulk", "rows", out, err);
}

}  // namespace

CommandEntry BulkCommand() { return {"bulk", kUsage, Bulk}; }

}  // namespace qst::cli
