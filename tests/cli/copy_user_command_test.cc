#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "core/data/conversions.h"
#include "core/editors/user_copy.h"
#include "core/records/records.h"
#include "support/demo_world.h"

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

}  // namespace
}  // namespace qst::cli
