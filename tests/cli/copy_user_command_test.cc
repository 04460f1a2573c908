#include <gtest/gtest.h>

#include <sstream>

#include "btrieve/db_file.h"
#include "cli/commands.h"
#include "core/data/conversions.h"
#include "core/demo/demo_world.h"
#include "core/editors/user_copy.h"
#include "core/records/records.h"
#include "support/btrieve_handle.h"
#include "support/cli_run.h"
#include "support/demo_world.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace bt = qst::btrieve;

// The user of a BBS account as the file holds it now, if there is one.
std::optional<core::UserRecord> StoredUser(core::GameFileSet& files, const std::string& name) {
  core::GameFile& f = files.file(core::GameFileId::User);
  const std::string key = *core::UserKeyFor(name);
  if (f.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size()) != 0) {
    return std::nullopt;
  }
  f.ToRecord();
  return files.User;
}

TEST(CliCopyUser, CopiesToAnExistingOrANewAccountOrWritesNothing) {
  struct Case {
    std::vector<std::string> args;  // after the world folder
    int code;
    std::string target;
    std::string firstName;  // of the target afterwards; empty: no target
    std::string errStart;
  };
  const Case cases[] = {
      {{"Player 3", "Player 4"}, 0, "Player 4", "Name4", ""},
      {{"Player 3", "Brand New", "--first-name", "Fresh Face"}, 0, "Brand New", "FreshFace", ""},
      {{"Player 3", "Nobody Yet"}, 2, "Nobody Yet", "", "quillstone-cli: copy-user: Nobody Yet is a new account"},
      {{"No Such", "Player 4"}, 2, "Player 4", "Name4", "quillstone-cli: copy-user: Error, BGETQUAL: "},
      {{"Player 3", std::string(31, 'x')}, 2, std::string(30, 'x'), "", "quillstone-cli: copy-user: TO '" + std::string(31, 'x') + "': a BBS name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    test::OpenDemoWorld world;
    std::vector<std::string> args = {"copy-user", world.dir.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(args, out, err), c.code) << err.str();
    EXPECT_EQ(err.str().rfind(c.errStart, 0), 0u) << err.str();
    const auto target = StoredUser(*world.files, c.target);
    ASSERT_EQ(target.has_value(), !c.firstName.empty());
    if (!target) continue;
    EXPECT_EQ(core::TextOf(target->FirstName), c.firstName);
    if (c.code == 0) {
      // The character is the copied one's.
      const auto source = StoredUser(*world.files, "Player 3");
      EXPECT_EQ(target->Level, source->Level);
      EXPECT_EQ(target->Item, source->Item);
      EXPECT_EQ(core::TextOf(target->LastName), core::TextOf(source->LastName));
    }
  }
}

// A user file whose key reads names without regard to case (an upper-case
// collating sequence, as host files may have): two spellings of one name are
// one account, and copying it onto itself is refused like the same spelling.
TEST(CliCopyUser, TwoNamesOfOneAccountAreRefusedAsTheSame) {
  test::TempDir dir;
  std::string message;
  ASSERT_EQ(core::WriteDemoWorld(dir.path(), "cc", core::DemoSize::Small, message), 0) << message;
  const auto users = dir / "WCCUSER2.DB";
  std::vector<bt::RecordBytes> rows;
  {
    bt::RecordManager manager;
    test::Handle file(manager);
    ASSERT_EQ(file.Open(users), bt::status::kSuccess);
    for (auto op = bt::op::kGetFirst; file.Call(op) == bt::status::kSuccess; op = bt::op::kGetNext) {
      rows.emplace_back(file.data.begin(), file.data.begin() + file.length);
    }
    file.Close();
  }
  ASSERT_EQ(rows.size(), 10u);
  bt::FileSpec spec = core::GameFileSpec(core::GameFileId::User);
  bt::Acs upper{"UPPER", {}};
  for (int b = 0; b < 256; ++b) upper.table[b] = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  spec.keys[0].segments[0].attributes |= bt::attr::kAcs;
  spec.keys[0].segments[0].acs = upper;
  ASSERT_EQ(bt::DbFile::Create(users, spec, bt::DbFile::kNewFileSchema, message, &rows), 0) << message;

  const std::string before = test::ReadAll(users);
  const auto same = test::RunCliCaptured({"copy-user", dir.path().string(), "Player 3", "PLAYER 3"});
  EXPECT_EQ(same.code, 2);
  EXPECT_EQ(same.err, "quillstone-cli: copy-user: TO 'PLAYER 3': the same account as FROM 'Player 3'\n");
  EXPECT_EQ(test::ReadAll(users), before);
  // The key does read names so: another spelling finds its own account.
  const auto other = test::RunCliCaptured({"copy-user", dir.path().string(), "Player 3", "PLAYER 4"});
  EXPECT_EQ(other.code, 0) << other.err;
  EXPECT_EQ(other.out, "copied Player 3 to the existing account PLAYER 4\n");
}

}  // namespace
}  // namespace qst::cli
