// Every job of the command line over a world whose Monsters store is damaged
// the ways a disk damages files: each stops with exit 2 (verify: 1) and a
// message naming the store as it is on disk, and changes nothing: the other
// game files, the earlier outputs and the backups folder stay as they were.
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
};

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"CutByOneByte", [](const fs::path& db) { test::CutShort(db); }},
      // The table page holding monster 5's row: every walk of the monsters reads it.
      {"ATablePageOfRandomBytes", [](const fs::path& db) { test::OverwritePage(db, test::LeafPageOfRow(db, 5)); }},
      {"AnEmptyFile", [](const fs::path& db) { fs::resize_file(db, 0); }},
      {"AFolderInItsPlace",
       [](const fs::path& db) {
         fs::remove(db);
         fs::create_directory(db);
       }},
  };
  return damages;
}

struct Job {
  const char* name;
  std::vector<std::string> args;  // "W" is the world, "OUT" the output folder
  int exit = 2;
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

class DamagedWorld : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedWorld, EveryJobStopsNamingTheStoreAndChangesNothing) {
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.name);
    test::TempDir dir;
    const fs::path world = dir.path() / "world", out = dir.path() / "out";
    std::string message;
    ASSERT_EQ(core::WriteDemoWorld(world, "cc", core::DemoSize::Small, message), 0) << message;
    // Earlier outputs that a failed export or compile must leave alone.
    ASSERT_EQ(test::RunCliCaptured({"export", world.string(), out.string()}).code, 0);
    ASSERT_EQ(test::RunCliCaptured({"export", world.string(), out.string(), "--access"}).code, 0);
    ASSERT_EQ(test::RunCliCaptured({"compile", world.string()}).code, 0);
    GetParam().apply(world / "WCCKNMS2.DB");
    const auto before = Snapshot(dir.path());

    std::vector<std::string> args;
    for (const auto& a : job.args) {
      if (a == "W") {
        args.push_back(world.string());
      } else if (a == "OUT") {
        args.push_back(out.string());
      } else if (a.starts_with("W/")) {
        args.push_back((world / a.substr(2)).string());
      } else {
        args.push_back(a);
      }
    }
    const auto r = test::RunCliCaptured(args);
    EXPECT_EQ(r.code, job.exit) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("WCCKNMS2.DB"), std::string::npos) << r.out << r.err;
    if (job.exit == 2) {
      EXPECT_EQ(r.out.find("Complete"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedWorld, ::testing::ValuesIn(Damages()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qst::cli
