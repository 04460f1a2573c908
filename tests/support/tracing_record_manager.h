// A record manager that notes every call in order, as "begin", "end",
// "abort" or the operation and the store it went to ("get-equal WCCUSER2.DB",
// "update WCCUSER2.DB"), and that can make an end transaction fail as a
// commit that cannot be made does: what the transaction wrote is undone and
// the status returned. Every other call passes through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/record_manager.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "support/temp_dir.h"

namespace qst::test {

class TracingRecordManager : public btrieve::RecordManager {
 public:
  // An end transaction undoes the transaction and gives `status`: the next
  // one, or the one after `skip` more that succeed.
  void FailNextEnd(btrieve::Status status, int skip = 0) {
    failEnd_ = status;
    skipEnds_ = skip;
  }

  // The calls noted since the last Clear.
  const std::vector<std::string>& trace() const { return trace_; }
  void Clear() { trace_.clear(); }

  // The calls made between a begin and its end or abort, each such run of
  // calls from its "begin" to its "end" or "abort".
  std::vector<std::string> InsideTransactions() const {
    std::vector<std::string> inside;
    bool open = false;
    for (const std::string& call : trace_) {
      if (call == "begin") open = true;
      if (open) inside.push_back(call);
      if (call == "end" || call == "abort") open = false;
    }
    return inside;
  }

  // The inserts, updates and deletes made outside every transaction.
  std::vector<std::string> WritesOutside() const {
    std::vector<std::string> outside;
    bool open = false;
    for (const std::string& call : trace_) {
      if (call == "begin") open = true;
      if (call == "end" || call == "abort") open = false;
      if (!open && (call.starts_with("insert") || call.starts_with("update") || call.starts_with("delete"))) {
        outside.push_back(call);
      }
    }
    return outside;
  }

  // The name of the store a game file is open on ("WCCUSER2.DB").
  std::string StoreOf(core::GameFile& file) const {
    const btrieve::DbFile* store = FileOf(file.positionBlock.data());
    return store != nullptr ? store->path().filename().string() : std::string();
  }

  btrieve::Status Call(std::uint16_t operation, void* block, void* data, std::uint16_t* length, void* key,
                       std::uint8_t keyLength, std::int8_t keyNumber) override {
    trace_.push_back(Name(operation, block));
    if (operation == btrieve::op::kEndTransaction && failEnd_ != 0 && skipEnds_-- == 0) {
      const btrieve::Status status = failEnd_;
      failEnd_ = 0;
      RecordManager::Call(btrieve::op::kAbortTransaction, nullptr, nullptr, length, nullptr, 0, 0);
      return status;
    }
    return RecordManager::Call(operation, block, data, length, key, keyLength, keyNumber);
  }

 private:
  std::string Name(std::uint16_t operation, const void* block) const {
    namespace op = btrieve::op;
    switch (operation) {
      case op::kBeginTransaction: return "begin";
      case op::kEndTransaction: return "end";
      case op::kAbortTransaction: return "abort";
      default: break;
    }
    std::string name;
    switch (operation) {
      case op::kInsert: name = "insert"; break;
      case op::kUpdate: name = "update"; break;
      case op::kDelete: name = "delete"; break;
      case op::kGetEqual: name = "get-equal"; break;
      case op::kGetNext: name = "get-next"; break;
      case op::kGetPrevious: name = "get-previous"; break;
      case op::kGetFirst: name = "get-first"; break;
      case op::kGetLast: name = "get-last"; break;
      default: name = "op " + std::to_string(operation); break;
    }
    const btrieve::DbFile* file = block != nullptr ? FileOf(block) : nullptr;
    return file != nullptr ? name + " " + file->path().filename().string() : name;
  }

  std::vector<std::string> trace_;
  btrieve::Status failEnd_ = 0;
  int skipEnds_ = 0;
};

// A small demo world opened through a tracing record manager.
struct TracedDemoWorld {
  TracedDemoWorld() {
    std::string message;
    if (core::WriteDemoWorld(dir.path(), "cc", core::DemoSize::Small, message) != 0) throw std::runtime_error(message);
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", dir.path().string() + "/");
    files = std::make_unique<core::GameFileSet>(manager);
    if (!core::OpenGameFiles(*files, settings, prompter)) throw std::runtime_error("the demo world did not open");
    manager.Clear();
  }
  ~TracedDemoWorld() { core::CloseGameFiles(*files, prompter, false); }
  TracedDemoWorld(const TracedDemoWorld&) = delete;
  TracedDemoWorld& operator=(const TracedDemoWorld&) = delete;

  TempDir dir;
  TracingRecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;
};

}  // namespace qst::test
