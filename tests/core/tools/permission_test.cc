// Stores that the user may not write, as a user other than root: a delete
// and a restore both fail, say why naming the file, and change nothing. The
// commands run in a child process that has become the user nobody (65534);
// skipped when the tests do not run as root.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "core/demo/demo_world.h"
#include "support/child_process.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Runs a command line as the user nobody in a child process.
qst::test::CliResult RunAsNobody(const std::vector<std::string>& args) {
  // The pipe carries the child's reply to the parent: the exit code in decimal, a line break, then
  // the error text as it came. A reply of "2\nDELETE ..." so comes back as code 2 and the text
  // after the first line break.
  int fds[2];
  if (::pipe(fds) != 0) return {-1, "", "no pipe"};
  qst::test::ChildProcess child;
  const bool started = child.Start([&](const std::function<void()>& ready) {
    ::close(fds[0]);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups, so groups go first and the user last. Leftover root groups could still grant access.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(3);
    ready();
    const auto r = qst::test::RunCliCaptured(args);
    const std::string reply = std::to_string(r.code) + "\n" + r.err;
    // A write to a pipe may take only part of the data, so the loop goes on from where the last
    // one ended.
    for (std::size_t done = 0; done < reply.size();) {
      const auto n = ::write(fds[1], reply.data() + done, reply.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    // Leaves at once, so the child does not run on into the parent's test code.
    _exit(0);
  });
  ::close(fds[1]);
  std::string reply;
  char buffer[4096];
  // Reads to the end before waiting: a reply larger than the pipe holds would block the child
  // while the parent waited for it. The end comes only because the parent has closed its own
  // writing end.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  const int status = child.Wait();
  const auto newline = reply.find('\n');
  if (!started || status != 0 || newline == std::string::npos) {
    return {-1, "", "the child did not run (exit " + std::to_string(status) + ")"};
  }
  return {std::stoi(reply.substr(0, newline)), "", reply.substr(newline + 1)};
}

// Maps file names to contents, so a file added, removed or altered makes two maps differ.
// Subfolders are left out, and with them whatever a command adds under "backups".
std::map<std::string, std::string> Bytes(const fs::path& world) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(world)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = qst::test::ReadAll(e.path());
  }
  return files;
}

// Touches the folder and the plain files directly in it; subfolders keep the modes they have.
void SetModes(const fs::path& world, fs::perms folder, fs::perms files) {
  for (const auto& e : fs::directory_iterator(world)) {
    if (e.is_regular_file()) fs::permissions(e.path(), files);
  }
  fs::permissions(world, folder);
}

struct Case {
  const char* name;
  fs::perms folder, files;
  bool restore;                    // a restore of the copy, or a delete
  std::vector<std::string> extra;  // the delete's files and options
  std::vector<std::string> words;  // in what the command says
};

// Googletest finds this overload by the type's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadOnlyStores : public ::testing::TestWithParam<Case> {};

constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// The execute bits let another user pass through the folder and reach its files: the modes are
// 0555 here, 0444 for kReadOnly and 0666 for kOpenFiles.
constexpr auto kReadOnlyFolder = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
constexpr auto kOpen = fs::perms::all;
constexpr auto kOpenFiles = kReadOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

TEST_P(ReadOnlyStores, TheJobFailsSaysWhyAndChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a command as another user";
  const Case& c = GetParam();
  qst::test::TempDir dir;
  // The user nobody must be able to pass through the parent folder to reach the world; root can
  // still create files in it.
  fs::permissions(dir.path(), kReadOnlyFolder);
  const fs::path world = dir / "world";
  fs::create_directory(world);
  std::string message;
  ASSERT_EQ(WriteDemoWorld(world, "cc", DemoSize::Small, message), 0) << message;
  // A copy of three files, made as root; the files changed since.
  const auto made = qst::test::RunCliCaptured({"delete", world.string(), "Items", "Monsters", "Rooms"});
  ASSERT_EQ(made.code, 0) << made.err;
  const auto at = made.out.find("backup: ");
  ASSERT_NE(at, std::string::npos) << made.out;
  // The marker "backup: " is 8 characters long, so the path starts at `at + 8` and runs to the end
  // of that line.
  const std::string backup = made.out.substr(at + 8, made.out.find('\n', at) - at - 8);
  // Opened to everyone, and left so by SetModes, so that the refusal under test comes from the
  // stores or their folder and not from the backup folder.
  fs::permissions(world / "backups", kOpen);

  // Taken after root's delete, so a restore that replaced even one store would show as a
  // difference.
  const auto before = Bytes(world);
  SetModes(world, c.folder, c.files);
  std::vector<std::string> args = {c.restore ? "restore" : "delete", world.string()};
  if (c.restore) args.push_back(backup);
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const auto r = RunAsNobody(args);
  SetModes(world, kOpen, kOpenFiles);

  EXPECT_EQ(r.code, 2) << r.err;
  for (const auto& words : c.words) EXPECT_NE(r.err.find(words), std::string::npos) << words << "\n" << r.err;
  // Compared inside EXPECT_TRUE so that a failure does not print whole stores.
  EXPECT_TRUE(Bytes(world) == before) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    AsNobody, ReadOnlyStores,
    ::testing::Values(
        Case{"DeleteFromReadOnlyFiles", kOpen, kReadOnly, false, {"Messages", "Items"},
             {"DELETE Messages, Error: Access To File Denied (46)", "WCCMSG2.DB: ", "WCCITEM2.DB: as it was"}},
        Case{"DeleteInAReadOnlyFolder", kReadOnlyFolder, kOpenFiles, false, {"Messages"},
             {"DELETE Messages, Error: ", "WCCMSG2.DB: ", "Nothing was changed."}},
        Case{"DeleteWithoutCopyInAReadOnlyFolder", kReadOnlyFolder, kOpenFiles, false, {"Messages", "--no-backup"},
             {"DELETE Messages, Error: ", "WCCMSG2.DB: ", "Nothing was changed."}},
        Case{"RestoreOverReadOnlyFiles", kOpen, kReadOnly, true, {},
             {"WCCITEM2.DB: cannot be replaced, the file may not be written: Permission denied",
              "Nothing was replaced"}},
        Case{"RestoreIntoAReadOnlyFolder", kReadOnlyFolder, kOpenFiles, true, {},
             {"WCCITEM2.DB: cannot be replaced, its folder", "may not be written: Permission denied"}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qst::core
