// The small demo world for the bulk tools' tests, with helpers that put
// chosen rows into it and read them back, a progress that records what it
// was told, and the host a tool runs with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/tools/tool_run.h"
#include "support/intercepting_record_manager.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"

namespace qst::core::test {

namespace bt = qst::btrieve;

// Whether `name` is a backup folder's name: YYYYMMDD-HHMMSS-<operation>.
inline bool IsBackupFolderName(const std::string& name, const std::string& operation) {
  if (name.size() != 16 + operation.size() || name.compare(16, std::string::npos, operation) != 0) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const bool dash = i == 8 || i == 15;
    if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

using ::qst::test::RecordingProgress;

class ToolWorld {
 public:
  ToolWorld() {
    std::string message;
    if (WriteDemoWorld(dir.path(), "cc", DemoSize::Small, message) != 0) ADD_FAILURE() << message;
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", dir.path().string() + "/");
  }
  ~ToolWorld() { Close(); }

  void Open() {
    files = std::make_unique<GameFileSet>(manager);
    ASSERT_TRUE(OpenGameFiles(*files, settings, prompter));
    prompter.clear();
  }
  void Close() {
    if (files) CloseGameFiles(*files, prompter, false);
    files.reset();
  }
  GameFile& file(GameFileId id) { return files->file(id); }
  std::filesystem::path store(GameFileId id) const {
    return dir / bt::DbNameFor("wcc" + std::string(InfoOf(id).suffix));
  }

  // Inserts a row made from the zeroed shared record after `fill` set it.
  template <typename Record, typename Fill>
  void Insert(GameFileId id, Record& record, Fill fill) {
    GameFile& f = file(id);
    record = Record{};
    std::fill(f.data.begin(), f.data.end(), 0);
    fill(record);
    f.FromRecord();
    ASSERT_EQ(f.Call(bt::op::kInsert), 0) << f.Path;
  }
  // Reads a numbered row into the shared record; false when it is missing.
  bool Read(GameFileId id, std::int32_t number) {
    GameFile& f = file(id);
    if (f.GetEqual(number) != 0) return false;
    f.ToRecord();
    return true;
  }
  // The row bytes of a numbered row, or empty.
  std::vector<std::uint8_t> RowBytes(GameFileId id, std::int32_t number) {
    GameFile& f = file(id);
    if (f.GetEqual(number) != 0) return {};
    return f.data;
  }
  // Every row of a file, in key order.
  std::vector<std::vector<std::uint8_t>> AllRows(GameFileId id) {
    std::vector<std::vector<std::uint8_t>> rows;
    GameFile& f = file(id);
    for (bt::Status s = f.Call(bt::op::kGetFirst); s == 0; s = f.Call(bt::op::kGetNext)) rows.push_back(f.data);
    return rows;
  }
  long Count(GameFileId id) { return static_cast<long>(AllRows(id).size()); }
  // Every row of every game file: what "as it was" is checked against.
  using Dump = std::map<GameFileId, std::vector<std::vector<std::uint8_t>>>;
  Dump DumpAll() {
    Dump rows;
    for (const auto& info : GameFileTable()) rows[info.id] = AllRows(info.id);
    return rows;
  }
  // What a run told the operator: its messages, without the questions asked.
  std::vector<std::string> Told() const {
    std::vector<std::string> out;
    for (const auto& shown : prompter.shown()) {
      if (shown.kind == ScriptedPrompter::Shown::Kind::Message) out.push_back(shown.text);
    }
    return out;
  }
  // Changes the numbered row through the shared record.
  template <typename Record, typename F>
  void Change(GameFileId id, Record& record, std::int32_t number, F change) {
    ASSERT_TRUE(Read(id, number)) << number;
    change(record);
    file(id).FromRecord();
    ASSERT_EQ(file(id).Call(bt::op::kUpdate), 0);
  }

  qst::test::TempDir dir;
  // Passes every call through unless a test sets its hooks.
  qst::test::InterceptingRecordManager manager;
  ScriptedPrompter prompter;
  RecordingProgress progress;
  FixedSettings settings;
  std::unique_ptr<GameFileSet> files;
  std::vector<bool> busy;  // each call of the host's busy
  int windowsClosed = 0;
  ToolHost host{prompter, progress, false, [this] { ++windowsClosed; }, [this](bool b) { busy.push_back(b); }};
};

}  // namespace qst::core::test
