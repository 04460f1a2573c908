#include "core/tools/tool_run.h"

#include "core/data/status_text.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

bt::Status Control(GameFileSet& files, std::uint16_t operation) {
  std::uint16_t length = 0;
  return files.manager().Call(operation, nullptr, nullptr, &length, nullptr, 0, 0);
}

}  // namespace

long& ToolOutcome::rowsOf(const std::string& fileName) {
  for (auto& [name, rows] : changed) {
    if (name == fileName) return rows;
  }
  return changed.emplace_back(fileName, 0).second;
}

std::string ShownFileName(const GameFile& file) {
  const auto slash = file.Path.find_last_of("/\\");
  return slash == std::string::npos ? file.Path : file.Path.substr(slash + 1);
}

RunTransaction::~RunTransaction() {
  if (open_) Control(files_, bt::op::kEndTransaction);
}

bool RunTransaction::begin() {
  const bt::Status s = Control(files_, bt::op::kBeginTransaction);
  open_ = s == bt::status::kSuccess;
  if (!open_) prompter_.message("Begin transaction, Error: " + StatusText(s));
  return open_;
}

bool RunTransaction::end() {
  if (!open_) return true;
  open_ = false;
  const bt::Status s = Control(files_, bt::op::kEndTransaction);
  if (s == bt::status::kSuccess) return true;
  prompter_.message("End transaction, Error: " + StatusText(s) +
                    "\r\n\r\nThe rows written in this run were not kept.");
  return false;
}

}  // namespace qst::core
