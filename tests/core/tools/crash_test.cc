// A bulk run killed partway leaves its file as it was before the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "btrieve/file_names.h"
#include "cli/world.h"
#include "core/demo/demo_world.h"
#include "core/tools/bulk_operations.h"
#include "core/tools/database_deleter.h"
#include "core/tools/mass_room_edit.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;

// Tells the parent through a pipe when the run has done `rows` rows, then
// waits there to be killed.
class SignallingProgress : public Progress {
 public:
  SignallingProgress(int fd, int rows) : fd_(fd), rows_(rows) {}
  void setTitle(const std::string&) override {}
  void setLabel(const std::string&) override {}
  void setValue(int) override {}
  void setPanel(int, const std::string&) override {}
  void pump() override {
    if (++pumps_ != rows_) return;
    const char c = 'x';
    if (write(fd_, &c, 1) != 1) _exit(4);
    for (;;) pause();
  }

 private:
  int fd_;
  int rows_;
  int pumps_ = 0;
};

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

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    std::ostringstream err;
    cli::CliWorld w;
    if (!w.Open("test", dir.path().string(), std::nullopt, err)) _exit(1);
    ScriptedPrompter prompter;
    prompter.queueAnswer(Answer::Yes);
    SignallingProgress progress(fds[1], c.killAt);
    ToolHost host{prompter, progress, false, {}, {}};
    c.run(w.files, host);
    _exit(2);  // the run ended before it was killed
  }
  close(fds[1]);
  char got = 0;
  const auto n = read(fds[0], &got, 1);
  close(fds[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(n, 1) << "the run did not get that far; it exited with " << WEXITSTATUS(status);
  ASSERT_TRUE(WIFSIGNALED(status));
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

}  // namespace
}  // namespace qst::core
