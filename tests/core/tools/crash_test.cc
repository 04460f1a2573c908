// A bulk run killed partway leaves its file as it was before the run; the
// jobs that write whole files (the update-file compiler, the text and Access
// exports), killed partway, leave every earlier file exactly as it was and
// nothing half-written under a real name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>

#include "btrieve/file_names.h"
#include "cli/world.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/export/database_export.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/database_deleter.h"
#include "core/tools/mass_room_edit.h"
#include "core/update/update_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;

// Tells the parent when the run has done `rows` rows, then waits there to be
// killed.
class SignallingProgress : public Progress {
 public:
  SignallingProgress(const std::function<void()>& ready, int rows) : ready_(ready), rows_(rows) {}
  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int) override {}
  void setPanel(int, const std::string&) override {}
  void pump() override {
    if (++pumps_ != rows_) return;
    ready_();
    for (;;) pause();
  }

 private:
  const std::function<void()>& ready_;
  int rows_;
  int pumps_ = 0;
};

// Runs `job` on the world in `dir` in a child process, with a progress that
// stops it after `killAt` pumps, and kills it there with SIGKILL. Whether it
// got that far; otherwise `exitStatus` says how it ended.
bool KillPartway(const fs::path& dir, int killAt, const std::function<void(cli::CliWorld&, Progress&)>& job,
                 int& exitStatus) {
  qst::test::ChildProcess child;
  const bool started = child.Start([&](const std::function<void()>& ready) {
    std::ostringstream err;
    cli::CliWorld w;
    if (!w.Open("test", dir.string(), std::nullopt, err)) _exit(1);
    SignallingProgress progress(ready, killAt);
    job(w, progress);  // returning ends the child: the job ended before it was killed
  });
  const bool killed = child.Kill();
  exitStatus = child.exitStatus();
  return started && killed;
}

struct Case {
  const char* name;
  GameFileId file;
  int killAt;   // rows done when the run is killed
  bool spills;  // whether changed pages reach the file itself before the end
  std::function<void(GameFileSet&, ToolHost&)> run;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CrashTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    world_ = new qst::test::TempDir;
    std::string message;
    ASSERT_EQ(WriteDemoWorld(world_->path(), "cc", DemoSize::Full, message), 0) << message;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  static qst::test::TempDir* world_;
};

qst::test::TempDir* CrashTest::world_ = nullptr;

TEST_P(CrashTest, ARunKilledPartwayLeavesItsFileAsBefore) {
  const Case& c = GetParam();
  qst::test::TempDir dir;
  for (const auto& e : fs::directory_iterator(world_->path())) fs::copy_file(e.path(), dir / e.path().filename().string());
  const fs::path store = dir / btrieve::DbNameFor(std::string("wcc") + InfoOf(c.file).suffix);
  const std::string before = qst::test::ReadAll(store);

  int exitStatus = 0;
  ASSERT_TRUE(KillPartway(
      dir.path(), c.killAt,
      [&c](cli::CliWorld& w, Progress& progress) {
        ScriptedPrompter prompter;
        prompter.queueAnswer(Answer::Yes);
        ToolHost host{prompter, progress, false, {}, {}};
        c.run(w.files, host);
      },
      exitStatus))
      << "the run did not get that far; it exited with " << exitStatus;
  // Killed inside its transaction, with changed pages already in the file.
  EXPECT_TRUE(fs::exists(fs::path(store.string() + "-journal")));
  if (c.spills) {
    EXPECT_FALSE(qst::test::ReadAll(store) == before);
  }

  {
    // The next program to open the world finds it as it was.
    std::ostringstream err;
    cli::CliWorld w;
    ASSERT_TRUE(w.Open("test", dir.path().string(), std::nullopt, err)) << err.str();
    EXPECT_EQ(w.files.file(c.file).Call(btrieve::op::kGetFirst), 0);
  }
  // A journal whose changes reached the file has been played back and removed;
  // one whose changes never did is left, as SQLite leaves it, harmless.
  if (c.spills) {
    EXPECT_FALSE(fs::exists(fs::path(store.string() + "-journal")));
  }
  EXPECT_TRUE(qst::test::ReadAll(store) == before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTool, CrashTest,
    ::testing::Values(
        Case{"DeleteAllRooms", GameFileId::Room, 12000, true,
             [](GameFileSet& files, ToolHost& host) {
               DeleterForm form{};
               ChoiceOf(form, DeleterFile::Rooms).checked = true;
               RunDatabaseDeleter(files, host, form);
             }},
        Case{"DivideExp", GameFileId::Monster, 700, false,
             [](GameFileSet& files, ToolHost& host) {
               // The factor asked is the one proposed, 2.
               RunBulkOperation(BulkOperation::DivideExp, files, host);
             }},
        Case{"MassRoomEdit", GameFileId::Room, 3000, true,
             [](GameFileSet& files, ToolHost& host) {
               RoomRecord scratch{};
               const auto groups = MassRoomGroups(scratch);
               MassRoomForm form = MassRoomForm::Initial(groups);
               form.checkAll(true);
               form.map = "1";
               form.fromRoom = "1";
               form.toRoom = "5000";
               RunMassRoomEdit(files, host, form);
             }}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

using Job = std::function<void(cli::CliWorld&, const fs::path& out, Prompter&, Progress&)>;

// Every regular file below `dir` (the world and the output folder) with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = qst::test::ReadAll(e.path());
  }
  return files;
}

struct JobCase {
  const char* name;
  int killAt;
  const char* output;  // a file the first whole run writes
  Job job;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class CrashPathTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(CrashPathTest, AJobKilledPartwayLeavesTheEarlierFilesWhole) {
  const JobCase& c = GetParam();
  qst::test::TempDir dir;
  std::string message;
  ASSERT_EQ(WriteDemoWorld(dir.path(), "cc", DemoSize::Small, message), 0) << message;
  const fs::path out = dir / "out";
  fs::create_directories(out);

  // A first whole run leaves the files that the killed run would replace.
  {
    std::ostringstream err;
    cli::CliWorld w;
    ASSERT_TRUE(w.Open("test", dir.path().string(), std::nullopt, err)) << err.str();
    ScriptedPrompter prompter;
    prompter.setFallback(Answer::Yes);
    SilentProgress progress;
    c.job(w, out, prompter, progress);
  }
  const auto before = Files(dir.path());
  ASSERT_TRUE(before.count(c.output)) << c.output << " was not written by a whole run";

  int exitStatus = 0;
  ASSERT_TRUE(KillPartway(
      dir.path(), c.killAt,
      [&c, &out](cli::CliWorld& w, Progress& progress) {
        ScriptedPrompter prompter;
        prompter.setFallback(Answer::Yes);
        c.job(w, out, prompter, progress);
      },
      exitStatus))
      << "the job did not get that far; it exited with " << exitStatus;

  // Every file that was there is there with its bytes; what the killed job
  // left besides is under a name of its own, never a real one.
  const auto after = Files(dir.path());
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name)) continue;
    const std::string leaf = fs::path(name).filename().string();
    EXPECT_TRUE(leaf.front() == '.' || leaf.find(".NEW") != std::string::npos || leaf.find("-journal") != std::string::npos)
        << name << " appeared under a real name";
  }
  // The world opens again.
  std::ostringstream err;
  cli::CliWorld w;
  EXPECT_TRUE(w.Open("test", dir.path().string(), std::nullopt, err)) << err.str();
}

std::vector<GameFileId> AllOf(bool access) {
  std::vector<GameFileId> ids;
  for (const ExportFile& f : ExportFiles()) {
    if (!access || f.accessTable != nullptr) ids.push_back(f.id);
  }
  return ids;
}

INSTANTIATE_TEST_SUITE_P(
    EveryJob, CrashPathTest,
    ::testing::Values(
        JobCase{"Compile", 40, "WCCUPDA2.DB",
             [](cli::CliWorld& w, const fs::path&, Prompter& prompter, Progress& progress) {
               CompileOptions options;
               options.confirm = false;
               CompileUpdateFile(w.files, w.settings, prompter, progress, options);
             }},
        JobCase{"TextExport", 30, "out/QST-Items.txt",
             [](cli::CliWorld& w, const fs::path& out, Prompter& prompter, Progress& progress) {
               ExportTextFiles(w.files, ExportRequest{out, w.callLetters, AllOf(false)}, prompter, progress);
             }},
        JobCase{"AccessExport", 30, "out/QST-DataExport.mdb",
             [](cli::CliWorld& w, const fs::path& out, Prompter& prompter, Progress& progress) {
               ExportAccessDatabase(w.files, ExportRequest{out, w.callLetters, AllOf(true)}, prompter, progress);
             }}),
    [](const ::testing::TestParamInfo<JobCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qst::core
