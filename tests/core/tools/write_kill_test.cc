// The small writes (an editor's save of one row, an insert, settings.ini,
// the ability table) and the conversion of a .DAT, each run over and over in
// a child process that is killed with SIGKILL at a random moment: whatever
// moment it lands on, every file afterwards opens and holds its old or its
// new content, never a mixture, and no other row has changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "btrieve/converter.h"
#include "btrieve/dat_reader.h"
#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "btrieve/key_value.h"
#include "cli/world.h"
#include "core/abilities/ability_file.h"
#include "core/demo/demo_world.h"
#include "core/settings/settings_store.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;
namespace bt = btrieve;

constexpr int kKills = 12;

// Runs `job` in a child process; the job calls `ready` once it is set up and
// then writes until it is killed. The parent lets it write for `delay` and
// kills it. True when the child was killed while writing (not ended or
// failed on its own).
bool KillWhileWriting(std::chrono::microseconds delay, const qst::test::ChildProcess::Body& job) {
  qst::test::ChildProcess child;
  if (!child.Start(job)) return false;
  std::this_thread::sleep_for(delay);
  return child.Kill();
}

std::chrono::microseconds RandomDelay(std::mt19937& random) {
  return std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random));
}

// Every row of a store in key 0 order, opened for writing as the program
// opens it (so that an interrupted write is rolled back first).
std::vector<bt::RecordBytes> Rows(const fs::path& store) {
  std::shared_ptr<bt::DbFile> file;
  std::string message;
  EXPECT_EQ(bt::DbFile::Open(store, false, file, message), bt::status::kSuccess) << message;
  std::vector<bt::RecordBytes> rows;
  if (!file) return rows;
  bt::DbFile::RowBatch batch;
  EXPECT_EQ(file->Query(0, bt::Seek::First, bt::KeyValue{}, 0, 1000000, batch), bt::status::kSuccess)
      << file->message();
  for (std::size_t i = 0; i < batch.size; ++i) rows.push_back(batch[i].data);
  return rows;
}

class WriteKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    ASSERT_EQ(WriteDemoWorld(dir_.path(), "cc", DemoSize::Small, message), 0) << message;
  }
  fs::path Store(GameFileId id) const {
    return dir_ / bt::DbNameFor(std::string("wcc") + InfoOf(id).suffix);
  }
  void OpenWorld(cli::CliWorld& w) const {
    std::ostringstream err;
    if (!w.Open("test", dir_.path().string(), std::nullopt, err)) _exit(1);
  }

  qst::test::TempDir dir_;
  std::mt19937 random_{20261215};
};

// An editor's save: the row read by its key, changed and updated in place,
// as every editor saves; the row is always wholly one of its versions.
TEST_F(WriteKillTest, AnEditorSaveKilledLeavesTheRowOldOrNew) {
  const fs::path store = Store(GameFileId::Monster);
  const std::vector<bt::RecordBytes> before = Rows(store);
  ASSERT_GT(before.size(), 2u);
  const bt::FileSpec spec = GameFileSpec(GameFileId::Monster);
  // The two versions the child saves in turn: every byte outside the keys
  // set to one value, so that a row mixing two saves shows.
  auto version = [&](std::uint8_t fill) {
    bt::RecordBytes row = before[1];
    bt::RecordBytes keys(row.size(), 0);
    for (const auto& key : spec.keys) {
      for (const auto& seg : key.segments) std::fill_n(keys.begin() + seg.offset, seg.length, 1);
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (keys[i] == 0) row[i] = fill;
    }
    return row;
  };
  const bt::RecordBytes a = version(0x5A), b = version(0xA5);
  std::string key0;
  bt::ExtractKeyBytes(spec.keys[0], before[1].data(), before[1].size(), key0);

  for (int k = 0; k < kKills; ++k) {
    ASSERT_TRUE(KillWhileWriting(RandomDelay(random_), [&](const std::function<void()>& ready) {
      cli::CliWorld w;
      OpenWorld(w);
      GameFile& f = w.files.file(GameFileId::Monster);
      ready();
      for (int i = 0;; ++i) {
        if (f.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key0.data()), key0.size()) !=
            bt::status::kSuccess) {
          _exit(5);
        }
        const bt::RecordBytes& next = i % 2 == 0 ? a : b;
        std::copy(next.begin(), next.end(), f.data.begin());
        if (f.Call(bt::op::kUpdate) != bt::status::kSuccess) _exit(6);
      }
    })) << "kill " << k;
    const std::vector<bt::RecordBytes> after = Rows(store);
    ASSERT_EQ(after.size(), before.size()) << "kill " << k;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (i == 1) {
        EXPECT_TRUE(after[i] == before[i] || after[i] == a || after[i] == b) << "kill " << k;
      } else {
        EXPECT_EQ(after[i], before[i]) << "kill " << k << ", row " << i;
      }
    }
  }
}

// Inserts of new rows one after another: afterwards the file holds its old
// rows and a run of whole new rows, in the order they were inserted.
TEST_F(WriteKillTest, InsertsKilledLeaveTheOldRowsAndWholeNewOnes) {
  const fs::path store = Store(GameFileId::Message);
  const std::vector<bt::RecordBytes> before = Rows(store);
  ASSERT_FALSE(before.empty());
  const bt::FileSpec spec = GameFileSpec(GameFileId::Message);
  ASSERT_EQ(spec.keys[0].segments.size(), 1u);
  const auto offset = spec.keys[0].segments[0].offset;
  // New row n: key 0 (a 32-bit number) 100000 + n, every other byte n.
  auto newRow = [&](std::int32_t n) {
    bt::RecordBytes row(before[0].size(), static_cast<std::uint8_t>(n));
    const std::int32_t number = 100000 + n;
    std::memcpy(row.data() + offset, &number, sizeof number);
    return row;
  };
  std::int32_t inserted = 0;
  for (int k = 0; k < kKills; ++k) {
    ASSERT_TRUE(KillWhileWriting(RandomDelay(random_), [&](const std::function<void()>& ready) {
      cli::CliWorld w;
      OpenWorld(w);
      GameFile& f = w.files.file(GameFileId::Message);
      ready();
      for (std::int32_t n = inserted;; ++n) {
        const bt::RecordBytes row = newRow(n);
        std::copy(row.begin(), row.end(), f.data.begin());
        if (f.Call(bt::op::kInsert) != bt::status::kSuccess) _exit(6);
      }
    })) << "kill " << k;
    const std::vector<bt::RecordBytes> after = Rows(store);
    ASSERT_GE(after.size(), before.size() + inserted) << "kill " << k;
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "kill " << k << ", row " << i;
    for (std::size_t i = before.size(); i < after.size(); ++i) {
      EXPECT_EQ(after[i], newRow(static_cast<std::int32_t>(i - before.size()))) << "kill " << k << ", row " << i;
    }
    inserted = static_cast<std::int32_t>(after.size() - before.size());
  }
  EXPECT_GT(inserted, 0);
}

// settings.ini rewritten over and over: it always reads back whole, with
// every key it had and the changed key at one of its values.
TEST_F(WriteKillTest, SettingsKilledWhileBeingWrittenReadBackWhole) {
  const fs::path file = dir_ / "settings.ini";
  {
    SettingsStore settings(file, dir_.path());
    ASSERT_TRUE(settings.WriteDefaultSettings());
  }
  const std::string defaults = qst::test::ReadAll(file);
  // Every key gets a value of its own, which a file rewritten in place and
  // cut short would lose (a lost key reads back as its default).
  std::vector<std::string> values;
  {
    SettingsStore settings(file, dir_.path());
    for (const auto& d : DefaultSettings()) {
      values.push_back("kept-" + std::to_string(values.size()));
      ASSERT_TRUE(settings.WriteSetting(d.section, d.key, values.back())) << d.key;
    }
  }
  const std::string first(200, 'a'), second(200, 'b');
  // A kill may come before the child's first write is done: the file then
  // still holds the value read after the kill before.
  std::string before = SettingsStore(file, dir_.path()).ReadSetting("Settings", "ExportPath");
  for (int k = 0; k < kKills; ++k) {
    ASSERT_TRUE(KillWhileWriting(RandomDelay(random_), [&](const std::function<void()>& ready) {
      SettingsStore settings(file, dir_.path());
      ready();
      for (int i = 0;; ++i) {
        if (!settings.WriteSetting("Settings", "ExportPath", i % 2 == 0 ? first : second)) _exit(6);
      }
    })) << "kill " << k;
    SettingsStore settings(file, dir_.path());
    const std::string value = settings.ReadSetting("Settings", "ExportPath");
    EXPECT_TRUE(value == first || value == second || value == before) << "kill " << k << ": " << value;
    before = value;
    for (std::size_t i = 0; i < DefaultSettings().size(); ++i) {
      const auto& d = DefaultSettings()[i];
      EXPECT_EQ(settings.ReadSetting(d.section, d.key), values[i]) << "kill " << k << ", " << d.key;
    }
  }
  EXPECT_NE(qst::test::ReadAll(file), defaults);
}

// The ability table written over and over: it always loads, and holds the
// table of one write, never parts of two.
TEST_F(WriteKillTest, TheAbilityTableKilledWhileBeingWrittenLoadsWhole) {
  const fs::path file = dir_ / kAbilityFileName;
  const AbilityTable original = AbilityTable::Defaults();
  std::string error;
  ASSERT_TRUE(SaveAbilityFile(file, original, error)) << error;
  AbilityTable changed = original;
  for (auto& row : changed.rows()) row.Name = "Changed " + row.Name;
  for (int k = 0; k < kKills; ++k) {
    ASSERT_TRUE(KillWhileWriting(RandomDelay(random_), [&](const std::function<void()>& ready) {
      ready();
      std::string why;
      for (int i = 0;; ++i) {
        if (!SaveAbilityFile(file, i % 2 == 0 ? changed : original, why)) _exit(6);
      }
    })) << "kill " << k;
    AbilityTable loaded;
    ASSERT_TRUE(LoadAbilityFile(file, loaded, error)) << "kill " << k << ": " << error;
    EXPECT_TRUE(loaded.rows() == original.rows() || loaded.rows() == changed.rows()) << "kill " << k;
  }
}

// A .DAT converted over and over into its store: the store under its real
// name always opens and holds every record of the .DAT, and so does each
// store moved aside by a later conversion.
TEST_F(WriteKillTest, AConversionKilledLeavesTheStoreWholeOrAbsent) {
  const fs::path dat = qst::test::CopyFixture("GALTELA.DAT", dir_, "GALTELA.DAT");
  const fs::path store = dir_ / "GALTELA.DB";
  const bt::DatReadResult read = bt::ReadDatFile(dat);
  ASSERT_EQ(read.status, bt::status::kSuccess) << read.message;
  std::string message;
  bt::Conversion done;
  ASSERT_EQ(bt::ConvertDat(dat, dir_ / "REFERENCE.DB", done, message), bt::status::kSuccess) << message;
  const std::vector<bt::RecordBytes> reference = Rows(dir_ / "REFERENCE.DB");
  ASSERT_EQ(reference.size(), done.records);
  ASSERT_GT(done.records, 0u);
  for (int k = 0; k < kKills; ++k) {
    ASSERT_TRUE(KillWhileWriting(RandomDelay(random_), [&](const std::function<void()>& ready) {
      ready();
      for (;;) {
        bt::Conversion conversion;
        std::string why;
        if (bt::ConvertDat(dat, store, conversion, why) != bt::status::kSuccess) _exit(6);
      }
    })) << "kill " << k;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      if (name == "GALTELA.DB" || name.starts_with("GALTELA.DB.replaced-")) {
        if (name.ends_with("-journal")) continue;
        EXPECT_EQ(Rows(e.path()), reference) << "kill " << k << ", " << name;
      }
    }
  }
}

}  // namespace
}  // namespace qst::core
