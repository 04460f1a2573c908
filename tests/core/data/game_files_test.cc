/*
 * Tests how the set of twelve game files is opened, closed and described, and how the race and
 * class name lists are filled from it. OpenGameFiles takes the folder and call letters from the
 * settings, tries the files in table order and asks the operator whether to go on after a failure.
 * Files have to be closed before another set takes over the same folder, which the conversion test
 * does twice. The rest covers file names, record maps, list rebuilding and small text functions.
 */
#include "core/data/game_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/data/name_lists.h"
#include "core/data/scripted_prompter.h"
#include "core/data/status_text.h"
#include "support/demo_world.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

TEST(OpenGameFiles, AFolderWithoutGameFilesAsksTwelveTimes) {
  test::TempDir dir;
  btrieve::RecordManager rm;
  GameFileSet files(rm);
  FixedSettings settings;
  settings.Set("Settings", "DatCallLetters", "cc");
  settings.Set("Settings", "WGPath", dir.path().string() + "/");
  ScriptedPrompter p;
  // Answers Yes to each question, so loading goes on past every failure and all twelve files are
  // tried. The result is still false, because continuing does not make the set complete.
  p.setFallback(Answer::Yes);
  EXPECT_FALSE(OpenGameFiles(files, settings, p));
  ASSERT_EQ(p.shown().size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    const auto& info = GameFileTable()[i];
    // A file name is "w", the two call letters and the suffix from the table, so "cc" gives names
    // that begin with wcc.
    const std::string path = dir.path().string() + "/wcc" + info.suffix;
    EXPECT_EQ(p.shown()[i].text, std::string("Form_Load, BOPEN, ") + info.entity + ", Error: " + path +
                                     "\r\n\r\n" + StatusText(12) + "\r\n\r\n" + path +
                                     ": no such file\r\n\r\nContinue Loading?");
    EXPECT_EQ(p.shown()[i].buttons, Buttons::YesNo);
    EXPECT_FALSE(files.files()[i].open);
  }
  // The advice to look at the settings comes with the status text, which the loop has already
  // compared in full.
  EXPECT_NE(p.shown()[0].text.find("Go to File --> Settings"), std::string::npos);
}

TEST(OpenGameFiles, AnsweringNoStopsAndLeavesTheRestClosed) {
  test::OpenDemoWorld world;
  // Take the spell file away: the race and class files open, the spell file
  // fails, "No" stops there.
  std::filesystem::remove(world.dir / "WCCSPEL2.DB");
  btrieve::RecordManager rm;
  GameFileSet files(rm);
  ScriptedPrompter p;
  // A single answer is enough, since loading must not ask again after No.
  p.queueAnswer(Answer::No);
  EXPECT_FALSE(OpenGameFiles(files, world.settings, p));
  EXPECT_EQ(p.shown().size(), 1u);
  EXPECT_TRUE(files.file(GameFileId::Race).open);
  EXPECT_TRUE(files.file(GameFileId::Class).open);
  // Index 2 is the spell file, the one that failed. The files after it were never tried, although
  // their stores exist.
  for (std::size_t i = 2; i < 12; ++i) EXPECT_FALSE(files.files()[i].open) << i;
  // Operations on a closed file give "File Not Open".
  EXPECT_EQ(files.file(GameFileId::Room).Call(btrieve::op::kGetFirst), btrieve::status::kFileNotOpen);
  // The race list is already filled even though loading stopped later: more than one entry means
  // more than the "None" at the front.
  EXPECT_GT(files.raceList.size(), 1u);
  CloseGameFiles(files, p);
  EXPECT_EQ(p.shown().size(), 1u);  // closing what was open reports nothing
}

TEST(OpenGameFiles, OpensAWorldAndFillsTheNameLists) {
  test::OpenDemoWorld world;
  EXPECT_TRUE(world.prompter.shown().empty());
  for (const auto& f : world.files->files()) EXPECT_TRUE(f.open) << f.Entity;
  auto& races = world.files->raceList;
  // The list is indexed by race number, with "None" at position 0, so race 1 is at index 1.
  ASSERT_EQ(races.size(), 7u);  // None + six races
  // Names have the full 29 characters of their field: "None" and 25 spaces here. A name from a
  // record keeps its NUL, as "Human" shows below, so it has to be cut before it is displayed.
  EXPECT_EQ(races[0].name, "None" + std::string(25, ' '));
  EXPECT_EQ(races[1].number, 1);
  EXPECT_EQ(races[1].name.substr(0, 6), std::string("Human\0", 6));
  EXPECT_EQ(world.files->classList.size(), 9u);
}

// A game file that has only its .DAT is converted on opening, and the
// conversion reports its file and how far it is; opening stores that exist
// reports nothing.
TEST(OpenGameFiles, AConversionOnOpeningReportsItsProgress) {
  test::OpenDemoWorld world;
  // The demo world has the stores open, so it lets go of them before a second record manager opens
  // the folder.
  CloseGameFiles(*world.files, world.prompter, false);
  btrieve::RecordManager rm;
  {
    GameFileSet files(rm);
    ScriptedPrompter p;
    test::RecordingProgress quiet;
    // All stores exist at this point, so the progress object must hear nothing at all, not even a
    // title.
    ASSERT_TRUE(OpenGameFiles(files, world.settings, p, &quiet));
    EXPECT_TRUE(quiet.title.empty());
    EXPECT_TRUE(quiet.values.empty());
    CloseGameFiles(files, p);
  }
  // With the store gone, the .dat copied in next is all that is left of the message file, and that
  // is what starts a conversion.
  std::filesystem::remove(world.dir / "WCCMSG2.DB");
  std::filesystem::copy_file(test::Fixture("VARIABLE.DAT"), world.dir / "wccmsg2.dat");
  GameFileSet files(rm);
  ScriptedPrompter p;
  test::RecordingProgress heard;
  ASSERT_TRUE(OpenGameFiles(files, world.settings, p, &heard)) << rm.lastMessage();
  // The new store may be named in either case, as the test only needs it to be there.
  EXPECT_TRUE(std::filesystem::exists(world.dir / "wccmsg2.db") || std::filesystem::exists(world.dir / "WCCMSG2.DB"));
  EXPECT_EQ(heard.title, "Converting game files");
  EXPECT_EQ(heard.labels, std::vector<std::string>{"Converting wccmsg2.dat"});
  ASSERT_FALSE(heard.values.empty());
  EXPECT_EQ(heard.values.front(), 0);
  EXPECT_EQ(heard.values.back(), 100);
  // Progress may pause but must not run backwards on its way from 0 to 100.
  EXPECT_TRUE(std::is_sorted(heard.values.begin(), heard.values.end()));
  EXPECT_NE(heard.panels[1].find(" records"), std::string::npos);
  CloseGameFiles(files, p);
}

TEST(GameFileNames, CallLettersAndPaths) {
  // Call letters always come out as two characters: short ones are padded with spaces and long
  // ones are cut. A single "c" therefore gives a path with a space in it, "wc mp002.dat".
  EXPECT_EQ(CallLetters("c"), "c ");
  EXPECT_EQ(CallLetters("abc"), "ab");
  EXPECT_EQ(CallLetters(""), "  ");
  EXPECT_EQ(GameFilePath("/bbs/", "c", "mp002.dat"), "/bbs/wc mp002.dat");
  EXPECT_EQ(GameFilePath("c:\\games\\", "cc", "race2.dat"), "c:\\games\\wccrace2.dat");
  ASSERT_NE(InfoForFileName("WCCMP002.DB"), nullptr);
  EXPECT_EQ(InfoForFileName("WCCMP002.DB")->id, GameFileId::Room);
  // The lookup ignores case and accepts other call letters: in "wxyknms2.dat" the letters are "xy"
  // and the suffix knms2.dat decides. A name that does not fit the pattern gives a null pointer,
  // which callers must test for.
  EXPECT_EQ(InfoForFileName("wxyknms2.dat")->id, GameFileId::Monster);
  EXPECT_EQ(InfoForFileName("MBBSEMU.DB"), nullptr);
}

TEST(GameFileMaps, EveryMapFitsItsBuffer) {
  btrieve::RecordManager rm;
  GameFileSet files(rm);
  // For each file, the number of map entries and the row length in bytes, so a room is 249 entries
  // over 1508 bytes. A field added, dropped or resized by mistake changes one of the two. No store
  // has to be open for this.
  const std::pair<GameFileId, std::pair<std::size_t, std::uint16_t>> expected[] = {
      {GameFileId::Race, {45, 126}},      {GameFileId::Class, {38, 104}},   {GameFileId::Spell, {72, 260}},
      {GameFileId::Monster, {183, 756}},  {GameFileId::Item, {186, 1070}},  {GameFileId::Shop, {135, 476}},
      {GameFileId::Room, {249, 1508}},    {GameFileId::Message, {12, 242}}, {GameFileId::Textblock, {18, 2024}},
      {GameFileId::User, {713, 1970}},    {GameFileId::Action, {43, 904}},  {GameFileId::Bank, {4, 40}}};
  for (const auto& [id, shape] : expected) {
    const GameFile& f = files.file(id);
    EXPECT_EQ(f.map.size(), shape.first) << f.Entity;
    EXPECT_EQ(f.map.rowLength(), shape.second) << f.Entity;
    // The buffer may be larger than the row but never smaller, or moving a record in or out would
    // run past its end.
    EXPECT_LE(f.map.rowLength(), f.BufferLength) << f.Entity;
  }
}

TEST(NameLists, GapsAreEmptyEntriesAndFailuresEndTheRebuild) {
  test::OpenDemoWorld world;
  auto& race = world.files->file(GameFileId::Race);
  // Leave races 1, 2 and 5.
  for (std::int32_t n : {3, 4, 6}) {
    // The get-equal makes the race the current record, and the delete then removes that one.
    ASSERT_EQ(race.GetEqual(n), 0);
    ASSERT_EQ(race.Call(btrieve::op::kDelete), 0);
  }
  LoadRaceArray(*world.files, world.prompter);
  const auto& list = world.files->raceList;
  // The size follows the highest number left, not the count: races 1, 2 and 5 need indexes 0 to 5.
  // The gap at 3 has number 0 and a name of 29 NULs, so an index still equals its race number.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[3].number, 0);
  EXPECT_EQ(list[3].name, std::string(29, '\0'));
  EXPECT_EQ(list[5].number, 5);
  // Reaching the end after some races is the normal way for the rebuild to finish, so it is not
  // reported.
  EXPECT_TRUE(world.prompter.shown().empty());

  // An empty file: the first read fails with end of file, which is shown.
  for (std::int32_t n : {1, 2, 5}) {
    ASSERT_EQ(race.GetEqual(n), 0);
    ASSERT_EQ(race.Call(btrieve::op::kDelete), 0);
  }
  LoadRaceArray(*world.files, world.prompter);
  // Only "None" remains. The old entries are gone, so a failed rebuild does not leave stale names
  // behind.
  EXPECT_EQ(world.files->raceList.size(), 1u);
  EXPECT_EQ(world.prompter.texts(),
            std::vector<std::string>{"LoadRaceArray, BGETFIRST, Race, Error: " + StatusText(9)});
}

TEST(TextFunctions, DirectionsRemoveCharAndTextBeforeNul) {
  EXPECT_EQ(DirectionName(0, true), "north");
  EXPECT_EQ(DirectionName(5, false), "NW");
  EXPECT_EQ(DirectionName(9, true), "down");
  // Directions run from 0 to 9, and a number on either side gives an empty text instead of an
  // error.
  EXPECT_EQ(DirectionName(10, true), "");
  EXPECT_EQ(DirectionName(-1, false), "");
  EXPECT_EQ(RemoveChar("a-b-c", '-'), "abc");
  EXPECT_EQ(RemoveChar("abc", '-'), "abc");
  // The length is given to the string constructor because a plain literal would end at the NUL.
  EXPECT_EQ(TextBeforeNul(std::string("ab\0cd", 5), 5), "ab");
  // The number limits how far the NUL is searched for, not how much text is returned. Without a
  // NUL the whole text comes back, and in the last case the NUL lies beyond the first 3
  // characters, so the text is unchanged.
  EXPECT_EQ(TextBeforeNul("abcdef", 3), "abcdef");
  EXPECT_EQ(TextBeforeNul(std::string("abcd\0e", 6), 3), std::string("abcd\0e", 6));
}

}  // namespace
}  // namespace qst::core
