// Every job of the command line over a world whose Monsters store (Rooms, for
// the map picture) is damaged the ways a disk damages files: each stops with
// exit 2 (verify: 1) and a message naming the store as it is on disk, and
// changes nothing: the other game files, the earlier outputs and the backups
// folder stay as they were. The same for a backup whose copy is damaged,
// beside the jobs that read a backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/demo/demo_world.h"
#include "support/cli_run.h"
#include "support/store_damage.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

struct Damage {
  const char* name;
  std::function<void(const fs::path& store)> apply;
  // Words of the message that tell this damage, where the jobs name it.
  std::string words;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"CutByOneByte", [](const fs::path& db) { test::CutShort(db); }, "the file is cut short"},
      // The table page holding the store's first rows: every walk reads it.
      {"ATablePageOfRandomBytes", [](const fs::path& db) { test::OverwritePage(db, test::LeafPageOfRow(db, 5)); },
       "database disk image is malformed"},
      {"ATablePageOfZeros", [](const fs::path& db) { test::ZeroPage(db, test::LeafPageOfRow(db, 5)); },
       "database disk image is malformed"},
      // The page of the last rows: the store opens and its walks fail partway.
      {"ThePageOfItsLastRows",
       [](const fs::path& db) { test::OverwritePage(db, test::LeafPageOfRow(db, test::LastRowId(db))); },
       "database disk image is malformed"},
      {"AnEmptyKeyTable", [](const fs::path& db) { test::ExecOnStore(db, "DELETE FROM keys_t"); },
       "keys_t holds no key definition"},
      {"AShortRow", [](const fs::path& db) { test::ExecOnStore(db, "UPDATE data_t SET data = x'0100' WHERE id = 5"); },
       "row 5: its record is 2 bytes long"},
      {"AnEmptyFile", [](const fs::path& db) { fs::resize_file(db, 0); }, "the file is empty"},
      {"AFolderInItsPlace",
       [](const fs::path& db) {
         fs::remove(db);
         fs::create_directory(db);
       },
       "is a folder"},
  };
  return damages;
}

struct Job {
  const char* name;
  // "W" is the world, "COPY" a whole copy of it made before the damage,
  // "OUT" the output folder (holding a text export), "W/..." and "OUT/..."
  // files in them.
  std::vector<std::string> args;
  int exit = 2;
  const char* store = "WCCKNMS2.DB";  // the store damaged
};

const std::vector<Job>& Jobs() {
  static const std::vector<Job> jobs = {
      {"bulk", {"bulk", "W", "divide-exp", "2"}},
      {"delete", {"delete", "W", "Monsters", "Items"}},
      {"text export", {"export", "W", "OUT"}},
      {"Access export", {"export", "W", "OUT", "--access"}},
      {"compile", {"compile", "W"}},
      {"check", {"check", "W"}},
      {"dump", {"dump", "W/WCCKNMS2.DB"}},
      {"verify", {"verify", "W"}, 1},
      {"import", {"import", "W", "OUT"}},
      {"diff", {"diff", "W", "COPY"}},
      {"restore-rows", {"restore-rows", "W", "COPY", "Monsters", "5"}},
      {"refs", {"refs", "W", "Monsters", "5"}},
      {"map-image", {"map-image", "W", "1", "OUT/map.svg"}, 2, "WCCMP002.DB"},
  };
  return jobs;
}

// Every file under `root` with its bytes; folders as names alone.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_directory() ? std::string("<folder>") : test::ReadAll(entry.path());
  }
  return files;
}

// A demo world ("world") with a text export and an Access export ("out"),
// its update file compiled and a whole copy of its game files ("copy"): made
// once, copied for each job.
const fs::path& Template() {
  static test::TempDir dir;
  static const fs::path made = [] {
    const fs::path world = dir / "world", out = dir / "out";
    std::string message;
    if (core::WriteDemoWorld(world, "cc", core::DemoSize::Small, message) != 0) ADD_FAILURE() << message;
    fs::copy(world, dir / "copy");
    // Earlier outputs that a failed export or compile must leave alone.
    EXPECT_EQ(test::RunCliCaptured({"export", world.string(), out.string()}).code, 0);
    EXPECT_EQ(test::RunCliCaptured({"export", world.string(), out.string(), "--access"}).code, 0);
    EXPECT_EQ(test::RunCliCaptured({"compile", world.string()}).code, 0);
    return dir.path();
  }();
  return made;
}

std::vector<std::string> Args(const std::vector<std::string>& given, const std::map<std::string, fs::path>& folders) {
  std::vector<std::string> args;
  for (const auto& a : given) {
    const auto slash = a.find('/');
    const auto folder = folders.find(a.substr(0, slash));
    if (folder == folders.end()) {
      args.push_back(a);
    } else {
      args.push_back(slash == std::string::npos ? folder->second.string() : (folder->second / a.substr(slash + 1)).string());
    }
  }
  return args;
}

class DamagedWorld : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedWorld, EveryJobStopsNamingTheStoreAndChangesNothing) {
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.name);
    test::TempDir dir;
    fs::copy(Template(), dir.path(), fs::copy_options::recursive);
    const fs::path world = dir / "world";
    GetParam().apply(world / job.store);
    const auto before = Snapshot(dir.path());

    const auto r = test::RunCliCaptured(Args(job.args, {{"W", world}, {"COPY", dir / "copy"}, {"OUT", dir / "out"}}));
    EXPECT_EQ(r.code, job.exit) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(job.store), std::string::npos) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(GetParam().words), std::string::npos) << r.out << r.err;
    if (job.exit == 2) {
      EXPECT_EQ(r.out.find("Complete"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedWorld, ::testing::ValuesIn(Damages()),
                         [](const auto& param) { return std::string(param.param.name); });

// A backup that a bulk run made, whose copy of the Monsters store was damaged
// since (its size kept, so that the backup still looks complete): the jobs
// that read it fail naming the copy and write nothing to the world, where a
// whole copy would have put monster 5 back.
class DamagedBackup : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedBackup, EveryJobReadingItStopsNamingTheCopyAndChangesNothing) {
  const std::vector<Job> jobs = {
      {"diff", {"diff", "W", "B"}},
      {"restore-rows", {"restore-rows", "W", "B", "Monsters", "5"}},
      {"dump", {"dump", "B/WCCKNMS2.DB"}},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    test::TempDir dir;
    const fs::path world = dir / "world";
    std::string message;
    ASSERT_EQ(core::WriteDemoWorld(world, "cc", core::DemoSize::Small, message), 0) << message;
    ASSERT_EQ(test::RunCliCaptured({"bulk", world.string(), "divide-exp", "2"}).code, 0);
    std::vector<fs::path> backups;
    for (const auto& name : test::BackupsIn(world)) backups.push_back(world / "backups" / name);
    ASSERT_EQ(backups.size(), 1u);
    const fs::path backup = backups.front();
    ASSERT_TRUE(fs::exists(backup / "WCCKNMS2.DB"));
    const auto size = fs::file_size(backup / "WCCKNMS2.DB");
    GetParam().apply(backup / "WCCKNMS2.DB");
    ASSERT_EQ(fs::file_size(backup / "WCCKNMS2.DB"), size);
    const auto before = Snapshot(dir.path());

    const auto r = test::RunCliCaptured(Args(job.args, {{"W", world}, {"B", backup}}));
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("WCCKNMS2.DB"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().words), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Restore complete"), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

// The damages that keep the copy's size, as a damaged backup of its own is.
std::vector<Damage> SizeKeepingDamages() {
  std::vector<Damage> kept;
  for (const Damage& d : Damages()) {
    const std::string name = d.name;
    if (name != "CutByOneByte" && name != "AnEmptyFile" && name != "AFolderInItsPlace") kept.push_back(d);
  }
  return kept;
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedBackup, ::testing::ValuesIn(SizeKeepingDamages()),
                         [](const auto& param) { return std::string(param.param.name); });

// Another world with a folder where one of its stores should be: comparing
// with it is an error naming the folder, not a comparison without that file.
TEST(DamagedBackup, AFolderInTheOtherWorldIsAnError) {
  test::TempDir dir;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(dir / "world", "cc", core::DemoSize::Small, message), 0) << message;
  fs::copy(dir / "world", dir / "other");
  fs::remove(dir / "other" / "WCCKNMS2.DB");
  fs::create_directory(dir / "other" / "WCCKNMS2.DB");
  const auto r = test::RunCliCaptured({"diff", (dir / "world").string(), (dir / "other").string()});
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("WCCKNMS2.DB: is a folder, where a record-manager store should be"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace qst::cli
