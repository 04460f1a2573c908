/*
 * Checks how a store's .DB name is derived from the path a caller gives, and how the files are
 * then found on disk in another letter case, using small files in a temporary folder.
 */
#include "btrieve/file_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace qst::btrieve {
namespace {

TEST(FileNames, DbNameIsTheUpperCasedStem) {
  const std::pair<const char*, const char*> cases[] = {
      {"/games/wccmp002.dat", "WCCMP002.DB"}, {"wcc race2.DAT", "WCC RACE2.DB"},
      {"x/MBBSEMU.DB", "MBBSEMU.DB"},         {"x/mbbsemu.db", "MBBSEMU.DB"},
      {"noext", "NOEXT.DB"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(DbNameFor(path), name) << path;
}

TEST(FileNames, LocatesFilesWithoutRegardToCase) {
  test::TempDir dir;
  std::ofstream(dir / "WCCMP002.DAT") << "x";
  std::ofstream(dir / "wccmp002.db") << "x";
  // The request spells neither file as it stands on disk in full: the data file is upper case, and
  // the store is lower case although DbNameFor gives WCCMP002.DB.
  const auto where = LocateStore(dir / "wccmp002.dat");
  EXPECT_TRUE(where.datExists);
  EXPECT_EQ(where.dat.filename(), "WCCMP002.DAT");
  EXPECT_TRUE(where.dbExists);
  EXPECT_EQ(where.db.filename(), "wccmp002.db");

  const auto missing = LocateStore(dir / "wccrace2.dat");
  EXPECT_FALSE(missing.datExists);
  EXPECT_FALSE(missing.dbExists);
  // With no match on disk, db falls back to the derived upper-case name in the same folder.
  EXPECT_EQ(missing.db, dir / "WCCRACE2.DB");

  // An exact spelling wins over another one.
  std::ofstream(dir / "wccmp002.dat") << "y";
  EXPECT_EQ(FindInFolder(dir.path(), "wccmp002.dat")->filename(), "wccmp002.dat");
  // Both files match this spelling only by ignoring case, so this pins which one is chosen.
  EXPECT_EQ(FindInFolder(dir.path(), "WccMp002.Dat")->filename(), "WCCMP002.DAT");
  EXPECT_FALSE(FindInFolder(dir / "missing", "x.dat").has_value());
}

}  // namespace
}  // namespace qst::btrieve
