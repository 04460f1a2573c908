// The text export, the Access export and the update-file compiler as jobs
// whose outputs are replaced whole or not at all: over a store with a
// damaged page, when the operator cancels partway, and the temporary files
// a run that died left behind.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/export/database_export.h"
#include "core/update/update_file.h"
#include "support/child_process.h"
#include "support/store_damage.h"
#include "support/failing_record_manager.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;

// The small demo world in `world`, opened as the program opens its game
// files, and an empty folder `out` for the exports.
class DemoJobWorld {
 public:
  DemoJobWorld() : world(dir / "world"), out(dir / "out") {
    fs::create_directories(out);
    std::string message;
    if (WriteDemoWorld(world, "cc", DemoSize::Small, message) != 0) throw std::runtime_error(message);
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", world.string() + "/");
    Open();
  }
  ~DemoJobWorld() { Close(); }

  void Open() {
    files = std::make_unique<GameFileSet>(manager);
    EXPECT_TRUE(OpenGameFiles(*files, settings, prompter)) << testing::PrintToString(prompter.texts());
    prompter.clear();
  }
  void Close() {
    if (files) CloseGameFiles(*files, prompter, false);
    files.reset();
  }

  test::TempDir dir;
  fs::path world;
  fs::path out;
  test::FailingRecordManager manager;
  ScriptedPrompter prompter;
  FixedSettings settings;
  std::unique_ptr<GameFileSet> files;
};

struct JobEnd {
  bool done = false;       // the job's outputs are in place
  bool cancelled = false;  // the job says it was cancelled
};

struct Job {
  const char* name;
  std::function<JobEnd(DemoJobWorld&, Progress&)> run;
  // The folder the job writes its outputs and temporary files in.
  std::function<fs::path(const DemoJobWorld&)> folder;
  // The job's last words when cancelled.
  std::function<std::string(const DemoJobWorld&)> cancelledText;
};

std::vector<GameFileId> Checked(bool accessOnly) {
  std::vector<GameFileId> ids;
  for (const ExportFile& f : ExportFiles()) {
    if (!accessOnly || f.accessTable != nullptr) ids.push_back(f.id);
  }
  return ids;
}

std::vector<Job> Jobs() {
  const auto out = [](const DemoJobWorld& w) { return w.out; };
  return {
      {"text export",
       [](DemoJobWorld& w, Progress& p) {
         const ExportReport r = ExportTextFiles(*w.files, {w.out, "cc", Checked(false)}, w.prompter, p);
         return JobEnd{r.complete, r.cancelled};
       },
       out, [](const DemoJobWorld&) { return std::string("Export cancelled; no file was replaced."); }},
      {"Access export",
       [](DemoJobWorld& w, Progress& p) {
         const ExportReport r = ExportAccessDatabase(*w.files, {w.out, "cc", Checked(true)}, w.prompter, p);
         return JobEnd{r.complete, r.cancelled};
       },
       out,
       [](const DemoJobWorld& w) {
         return "Export cancelled; " + (w.out / "QST-DataExport.mdb").string() + " was not replaced.";
       }},
      {"compiler",
       [](DemoJobWorld& w, Progress& p) {
         const CompileResult r = CompileUpdateFile(*w.files, w.settings, w.prompter, p, {false, {}});
         return JobEnd{r.compiled, r.cancelled};
       },
       [](const DemoJobWorld& w) { return w.world; },
       [](const DemoJobWorld& w) {
         return "Compiling was cancelled. The update file was not compiled; the previous " +
                (w.world / "WCCUPDA2.DB").string() + " is left as it was.";
       }},
  };
}

// Every file in a folder with its bytes (temporary files included).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = test::ReadAll(e.path());
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// The same files with the same bytes: names first, then the files whose
// bytes differ (rather than two walls of bytes).
void ExpectSameFiles(const std::map<std::string, std::string>& before,
                     const std::map<std::string, std::string>& after) {
  ASSERT_EQ(Names(after), Names(before));
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
}

// A page of the monster store overwritten with random bytes: each job stops
// at the failing read, says which store failed and why, and leaves the
// outputs of its earlier run byte for byte as they were.
TEST(StoppedJobs, ADamagedStoreLeavesTheEarlierOutputsAsTheyWere) {
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.name);
    DemoJobWorld w;
    test::RecordingProgress progress;
    ASSERT_TRUE(job.run(w, progress).done) << testing::PrintToString(w.prompter.texts());
    w.Close();
    const fs::path monsters = w.world / "WCCKNMS2.DB";
    test::OverwriteMiddlePage(monsters);
    w.Open();
    ASSERT_TRUE(w.files->file(GameFileId::Monster).open) << "the damage lies past the store's header";
    const auto before = Snapshot(job.folder(w));

    const JobEnd end = job.run(w, progress);
    EXPECT_FALSE(end.done);
    EXPECT_FALSE(end.cancelled);
    ExpectSameFiles(before, Snapshot(job.folder(w)));  // nothing replaced, no temporary file left
    // The message names the store as it is on disk, with the record
    // manager's words for the failure.
    const std::vector<std::string> texts = w.prompter.texts();
    std::vector<std::string> naming;
    for (const std::string& t : texts) {
      if (t.find("WCCKNMS2.DB: read failed: ") != std::string::npos &&
          t.find("stopped at " + monsters.string()) != std::string::npos) {
        naming.push_back(t);
      }
    }
    EXPECT_EQ(naming.size(), 1u) << testing::PrintToString(texts);
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts.back(), "Export Complete.");
    EXPECT_NE(texts.back(), "Update file compiled successfully.");
  }
}

// Cancel partway: the job stops at the next row, replaces nothing, leaves no
// temporary file and says it was cancelled.
TEST(StoppedJobs, CancelPartwayReplacesNothing) {
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.name);
    DemoJobWorld w;
    test::RecordingProgress first;
    ASSERT_TRUE(job.run(w, first).done);
    ASSERT_GT(first.pumps, 60) << "the whole run lets events run after every row";
    w.prompter.clear();
    const auto before = Snapshot(job.folder(w));

    test::RecordingProgress progress;
    progress.cancelAfterPumps = 50;
    const JobEnd end = job.run(w, progress);
    EXPECT_FALSE(end.done);
    EXPECT_TRUE(end.cancelled);
    EXPECT_LE(progress.pumps, 51) << "stops at the next row";
    ExpectSameFiles(before, Snapshot(job.folder(w)));
    EXPECT_EQ(w.prompter.texts(), std::vector<std::string>{job.cancelledText(w)});
  }
}

// The process number of a child that has ended, or of one that runs until
// the test ends.
class Maker {
 public:
  explicit Maker(const fs::path& pidFile, bool staysAlive) {
    const bool started = child_.Start([&](const std::function<void()>& ready) {
      std::ofstream(pidFile) << ::getpid();
      ready();
      if (staysAlive) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that crashed
        for (;;) ::pause();
      }
    });
    EXPECT_TRUE(started);
    if (!staysAlive) child_.Wait();
    std::ifstream(pidFile) >> pid_;
  }
  std::string pid() const { return std::to_string(pid_); }

 private:
  test::ChildProcess child_;
  long pid_ = 0;
};

std::string WithPid(std::string pattern, const std::string& pid) {
  for (std::size_t at = pattern.find('#'); at != std::string::npos; at = pattern.find('#', at)) {
    pattern.replace(at, 1, pid);
    at += pid.size();
  }
  return pattern;
}

// The temporary files of a run that died are removed by the next run of the
// same job; those of a run still going, and other files of the dead run's
// (another job's, or names that only look alike), stay.
TEST(StoppedJobs, TheNextRunRemovesTheTemporaryFilesOfADeadRun) {
  const struct {
    const char* job;
    std::vector<std::string> removed;  // '#' for the dead maker's number
    std::vector<std::string> running;  // '#' for the live maker's number
    std::vector<std::string> others;   // '#' for the dead maker's number
    const char* own;                   // '#' for this process's number; none for the compiler,
                                       // whose own build has that name
  } cases[] = {
      {"text export",
       {".QST-Monsters.txt.#.0.tmp", ".QST-Items.txt.#.12.tmp", ".QST-Bankbooks.txt.#.3.tmp"},
       {".QST-Monsters.txt.#.1.tmp"},
       {".QST-DataExport.mdb.#.0.tmp", ".QST-Notes.txt.#.0.tmp", ".QST-Items.txt.#.tmp", "QST-Items.txt.#.0.tmp",
        ".QST-Items.txt.#.0.tmp.old", ".QST-Items.txt.#.x.tmp"},
       ".QST-Monsters.txt.#.999999.tmp"},
      {"Access export",
       {".QST-DataExport.mdb.#.0.tmp", ".QST-DataExport.mdb.#.7.tmp"},
       {".QST-DataExport.mdb.#.0.tmp"},
       {".QST-Items.txt.#.0.tmp", ".QST-DataExport.mdb.#..tmp", "QST-DataExport.mdb.#.0.tmp"},
       ".QST-DataExport.mdb.#.999999.tmp"},
      {"compiler",
       {"WCCUPDA2.NEW.#.DB", "WCCUPDA2.NEW.#.DB-journal", "wzzupda2.new.#.db", "WCCUPDA2.NEW.DB",
        "WCCUPDA2.NEW.DB-journal"},
       {"WCCUPDA2.NEW.#.DB", "WCCUPDA2.NEW.#.DB-journal"},
       {"WCCUPDA2.OLD.#.DB", "WCCUPDA2.NEW.#x.DB", "WCCUPDA2.#.DB", "WCCMSG2.NEW.#.DB", ".QST-Items.txt.#.0.tmp"},
       nullptr},
  };
  const std::vector<Job> jobs = Jobs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const Job* job = nullptr;
    for (const Job& j : jobs) {
      if (std::string(j.name) == c.job) job = &j;
    }
    ASSERT_NE(job, nullptr);
    DemoJobWorld w;
    const Maker dead(w.dir / "dead.pid", false);
    const Maker live(w.dir / "live.pid", true);
    const fs::path folder = job->folder(w);
    const auto make = [&](const std::vector<std::string>& names, const Maker& maker) {
      std::vector<fs::path> paths;
      for (const std::string& name : names) {
        paths.push_back(folder / WithPid(name, maker.pid()));
        std::ofstream(paths.back()) << "left";
      }
      return paths;
    };
    const std::vector<fs::path> removed = make(c.removed, dead);
    const std::vector<fs::path> running = make(c.running, live);
    const std::vector<fs::path> others = make(c.others, dead);
    // This process's own temporary files are its business.
    const fs::path own = c.own != nullptr ? folder / WithPid(c.own, std::to_string(::getpid())) : fs::path();
    if (!own.empty()) std::ofstream(own) << "mine";

    test::RecordingProgress progress;
    EXPECT_TRUE(job->run(w, progress).done) << testing::PrintToString(w.prompter.texts());
    for (const fs::path& p : removed) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : running) EXPECT_TRUE(fs::exists(p)) << p;
    for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(own.empty() || fs::exists(own)) << own;
  }
}

}  // namespace
}  // namespace qst::core
