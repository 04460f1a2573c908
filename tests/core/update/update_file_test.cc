/*
 * Compiles update files from small worlds in temporary folders and checks the questions, messages,
 * progress and stored records that result. SmallWorld turns rows made by Row into stores and opens
 * them through a record manager that can be told to fail. A test queues its answers and failures
 * before it calls CompileUpdateFile, then compares the prompter's texts with what it expects.
 * ReadUpdateFile reads the result back through a record manager of its own, and BuildFiles shows
 * whether a half-built store was left behind. The last tests run a compile as another user and
 * walk a whole generated world.
 */
#include "core/update/update_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "btrieve/little_endian.h"
#include "core/data/scripted_prompter.h"
#include "core/data/status_text.h"
#include "core/demo/demo_world.h"
#include "support/btrieve_handle.h"
#include "support/child_process.h"
#include "support/failing_record_manager.h"
#include "support/demo_world.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {

namespace bt = qst::btrieve;
namespace fs = std::filesystem;
using Rows = std::vector<bt::RecordBytes>;

class RecordingProgress : public Progress {
 public:
  // The values the bar took, without immediate repeats, so a test can list just the moves.
  std::vector<int> values;
  // Every text set on a panel, by panel number and in the order set; repeats are kept here.
  std::map<int, std::vector<std::string>> panels;
  std::string title, label;

  void setTitle(const std::string& t) override { title = t; }
  void setLabel(const std::string& t) override { label = t; }
  void setValue(int v) override {
    if (values.empty() || values.back() != v) values.push_back(v);
  }
  void setPanel(int panel, const std::string& text) override { panels[panel].push_back(text); }
  void pump() override {}
};

// A world of twelve stores holding exactly the rows given (the others empty),
// opened as the program opens its game files.
struct SmallWorld {
  // Each game file gets a store, empty when the map has no rows for it, so that opening the whole
  // set succeeds. Messages shown while opening are dropped, so a test sees only those of its own
  // run.
  explicit SmallWorld(const std::map<GameFileId, Rows>& rows) {
    for (const auto& info : GameFileTable()) {
      Rows r = rows.count(info.id) != 0 ? rows.at(info.id) : Rows{};
      std::string why;
      const fs::path path = dir / bt::DbNameFor(std::string("wcc") + info.suffix);
      if (bt::DbFile::Create(path, GameFileSpec(info.id), 2, why, &r) != 0) ADD_FAILURE() << why;
    }
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", dir.path().string() + "/");
    EXPECT_TRUE(OpenGameFiles(files, settings, prompter));
    prompter.clear();
  }
  // The files are closed here, while the manager and the folder they use still exist.
  ~SmallWorld() { CloseGameFiles(files, prompter, false); }

  // The store's name on disk; the same update file is opened elsewhere in these tests as
  // wccupda2.dat.
  fs::path updateStore() const { return dir / "WCCUPDA2.DB"; }

  // Members are destroyed in reverse order: the file set goes before the manager it was built on,
  // and the folder goes last. Keep `dir` first and `manager` ahead of `files`.
  test::TempDir dir;
  test::FailingRecordManager manager;
  GameFileSet files{manager};
  FixedSettings settings;
  ScriptedPrompter prompter;
};

// A row of `length` bytes: key 0 as the file lays it out, then bytes that
// differ from row to row, ending in a non-zero byte.
bt::RecordBytes Row(GameFileId id, std::int32_t number, std::size_t length) {
  bt::RecordBytes row(length);
  // Byte i is (7 * i + number) modulo 256: in row 2, byte 16 is 112 + 2 = 114. Rows with different
  // numbers so differ, and a mixed-up or shifted row shows.
  for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(number));
  // A non-zero last byte marks where the row ends, which tells it apart from the zero padding
  // behind it.
  row.back() = 0xEE;
  if (id == GameFileId::Textblock) {
    // A textblock has its number at offset 16, and its first two bytes are cleared. The other
    // files carry the number at the very start.
    std::memset(row.data(), 0, 2);
    bt::StoreU32(row.data() + 16, static_cast<std::uint32_t>(number));
  } else if (id == GameFileId::Race) {
    // A race number takes two bytes, where the other files' numbers take four.
    bt::StoreU16(row.data(), static_cast<std::uint16_t>(number));
  } else {
    bt::StoreU32(row.data(), static_cast<std::uint32_t>(number));
  }
  return row;
}

// Every record of an update file, in key order.
std::vector<UpdateRecord> ReadUpdateFile(const fs::path& path) {
  // A manager of its own keeps failures armed on a world's manager out of this reading. A file
  // that does not open gives an empty list, which the callers' checks of the count or the
  // sequences then catch.
  bt::RecordManager rm;
  test::Handle h(rm);
  std::vector<UpdateRecord> out;
  if (h.Open(path) != 0) return out;
  for (bt::Status s = h.Call(bt::op::kGetFirst); s == 0; s = h.Call(bt::op::kGetNext)) {
    EXPECT_EQ(h.length, kUpdateRecordLength);
    out.push_back(DecodeUpdateRecord(h.data.data()));
  }
  return out;
}

std::vector<std::int32_t> Sequences(const std::vector<UpdateRecord>& records) {
  std::vector<std::int32_t> out;
  for (const auto& r : records) out.push_back(r.Sequence);
  return out;
}

// The files in a folder that hold an update file being built, or its
// journal.
std::vector<std::string> BuildFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // Any journal in the folder counts, whichever store it belongs to, so an empty result also
    // means that no store has a write left unfinished.
    if (name.find("UPDA2.NEW") != std::string::npos || name.find("-journal") != std::string::npos) {
      names.push_back(name);
    }
  }
  // A folder is listed in no fixed order. Sorted, a store comes before its own journal, since the
  // journal's name is the longer one with the same start.
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kQuestion =
    "This will close all open forms and compile a wccupda2.dat, are you sure?\r\n\r\n"
    "NOTE: This will also take anywhere from 1-10 minutes.";

TEST(UpdateFileName, IsBuiltFromTheHostFolderAndTheCallLetters) {
  struct Case {
    const char* folder;
    const char* letters;
    const char* path;
  };
  // The letters always fill two places: "c" is padded with a space to "wc upda2.dat", and "abc" is
  // cut to "ab", giving "wabupda2.dat". The folder is put in front as it stands, with its own
  // separator.
  const Case cases[] = {
      {"c:\\games\\", "cc", "c:\\games\\wccupda2.dat"},
      {"/srv/wg/", "XY", "/srv/wg/wXYupda2.dat"},
      {"/srv/wg/", "c", "/srv/wg/wc upda2.dat"},
      {"/srv/wg/", "abc", "/srv/wg/wabupda2.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateFilePath(c.folder, c.letters), c.path);
  const std::vector<std::uint8_t> layout = {
      0xF0, 0x07, 0x00, 0x10, 1, 0x60, 0, 0, 0, 0, 0x00, 0x12, 0, 0, 0, 0,
      1,    0,    4,    0,    0x00, 0x01, 0, 0, 0, 0, 15, 0, 0, 0, 0, 0};
  EXPECT_EQ(UpdateFileLayout(), layout);
}

// Three messages and two textblocks: records 1 to 5, the messages first;
// every empty source still moves the bar by its step.
TEST(CompileUpdateFile, NumbersTheRecordsAcrossTheSourcesInOrder) {
  const Rows messages = {Row(GameFileId::Message, 1, 256), Row(GameFileId::Message, 2, 256),
                         Row(GameFileId::Message, 7, 256)};
  const Rows textblocks = {Row(GameFileId::Textblock, 3, 2024), Row(GameFileId::Textblock, 9, 2024)};
  SmallWorld world({{GameFileId::Textblock, textblocks}, {GameFileId::Message, messages}});
  world.prompter.queueAnswer(Answer::Yes);
  RecordingProgress progress;
  // One list for all the hooks, so that the order between them is checked and not just that each
  // was called.
  std::vector<std::string> shell;
  CompileOptions options;
  options.shell.closeChildWindows = [&] { shell.push_back("close windows"); };
  options.shell.enableMainWindow = [&](bool on) { shell.push_back(on ? "enable" : "disable"); };
  options.shell.showProgress = [&] { shell.push_back("show progress"); };
  options.shell.closeProgress = [&] { shell.push_back("close progress"); };

  const CompileResult result = CompileUpdateFile(world.files, world.settings, world.prompter, progress, options);
  EXPECT_TRUE(result.compiled);
  EXPECT_EQ(result.total, 5u);
  EXPECT_EQ(result.records[0], 3u);
  EXPECT_EQ(result.records[1], 2u);
  EXPECT_EQ(result.store, world.updateStore());

  ASSERT_EQ(world.prompter.shown().size(), 2u);
  EXPECT_EQ(world.prompter.shown()[0].text, kQuestion);
  EXPECT_EQ(world.prompter.shown()[0].title, "Compile an update file?");
  EXPECT_EQ(world.prompter.shown()[0].buttons, Buttons::YesNo);
  EXPECT_EQ(world.prompter.shown()[1].text, "Update file compiled successfully.");
  EXPECT_EQ(world.prompter.shown()[1].icon, Icon::Information);
  // The main window is enabled again before the progress window closes.
  EXPECT_EQ(shell, (std::vector<std::string>{"close windows", "disable", "show progress", "enable",
                                             "close progress"}));
  EXPECT_EQ(progress.title, "Compiling Update File");
  EXPECT_EQ(progress.label, "Compiling Update File...");
  // The steps are uneven: from 1 the bar goes up by 10, 10, 2, 3, 5, 10, 5, 10 and 5 to reach 61,
  // and then jumps to 100.
  EXPECT_EQ(progress.values, (std::vector<int>{1, 11, 21, 23, 26, 31, 41, 46, 56, 61, 100}));
  const std::vector<std::string> files = {"", "wccmsg2.dat", "wcctext2.dat", "wccrace2.dat", "wccclas2.dat",
                                          "wccspel2.dat", "wccitem2.dat", "wccshop2.dat", "wccknms2.dat",
                                          "wccmp002.dat", "wccacts2.dat"};
  EXPECT_EQ(progress.panels[1], files);
  // The panel shows one more than the rows stored so far from the current source: 2, 3, 4 for the
  // three messages, then 2 and 3 for the two textblocks, as the count starts again with each
  // source.
  EXPECT_EQ(progress.panels[2], (std::vector<std::string>{"", "2", "3", "4", "2", "3"}));

  const auto records = ReadUpdateFile(world.dir / "wccupda2.dat");
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(Sequences(records), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& source = i < 3 ? messages[i] : textblocks[i - 3];
    // The record type belongs to the source and does not follow the compile order: messages come
    // first and yet have type 8.
    EXPECT_EQ(records[i].RecordType, i < 3 ? 8 : 9);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), records[i].Data.begin())) << i;
    // A textblock of 2024 bytes fills the data part, so this range is empty for it; a message of
    // 256 bytes leaves 1768 zeros.
    EXPECT_TRUE(std::all_of(records[i].Data.begin() + static_cast<std::ptrdiff_t>(source.size()),
                            records[i].Data.end(), [](std::uint8_t b) { return b == 0; }))
        << i;
  }
  EXPECT_EQ(BuildFiles(world.dir.path()), std::vector<std::string>{}) << "the built store took its place";
}

// A row shorter than the data part is followed by zero bytes: a race row of
// 126 bytes leaves 1898 zeros behind it, whatever the buffer held before.
TEST(CompileUpdateFile, PadsShortRowsWithZeroBytes) {
  const Rows races = {Row(GameFileId::Race, 1, 126), Row(GameFileId::Race, 2, 126)};
  const Rows spells = {Row(GameFileId::Spell, 1, 260)};
  // The textblock is compiled first and fills the whole data part, so the shorter rows after it
  // would show its bytes if the buffer were not cleared.
  const Rows textblocks = {Row(GameFileId::Textblock, 1, 2024)};
  SmallWorld world({{GameFileId::Race, races}, {GameFileId::Spell, spells}, {GameFileId::Textblock, textblocks}});
  RecordingProgress progress;
  // With false as the first option the compile does not put its question, so no answer is queued.
  const CompileResult result =
      CompileUpdateFile(world.files, world.settings, world.prompter, progress, {false, {}});
  ASSERT_TRUE(result.compiled);
  const auto records = ReadUpdateFile(world.dir / "wccupda2.dat");
  ASSERT_EQ(records.size(), 4u);
  struct Expect {
    std::int32_t type;
    const bt::RecordBytes& row;
  };
  const Expect expected[] = {{9, textblocks[0]}, {1, races[0]}, {1, races[1]}, {6, spells[0]}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].RecordType, expected[i].type);
    const auto& row = expected[i].row;
    EXPECT_TRUE(std::equal(row.begin(), row.end(), records[i].Data.begin())) << i;
    // Rows may hold zeros of their own, so those are counted and the padding is added: 2024 - 126
    // = 1898 for a race and 2024 - 260 = 1764 for the spell.
    EXPECT_EQ(std::count(records[i].Data.begin(), records[i].Data.end(), 0),
              std::count(row.begin(), row.end(), 0) + static_cast<std::ptrdiff_t>(kUpdateDataLength - row.size()))
        << i;
  }
  // The two sides of the border: the last byte of the race row and the first byte of padding.
  EXPECT_EQ(records[1].Data[125], 0xEE);
  EXPECT_EQ(records[1].Data[126], 0);
}

// Anything but Yes at the question changes nothing and closes no window.
TEST(CompileUpdateFile, NoAtTheQuestionLeavesTheUpdateFileUntouched) {
  SmallWorld world({{GameFileId::Message, {Row(GameFileId::Message, 1, 256)}}});
  RecordingProgress progress;
  // A first compile gives the refused one a file to leave alone.
  ASSERT_TRUE(CompileUpdateFile(world.files, world.settings, world.prompter, progress, {false, {}}).compiled);
  const std::string before = test::ReadAll(world.updateStore());
  // The time is kept as well as the bytes, since compiling the same rows again could write equal
  // contents.
  const auto stamp = fs::last_write_time(world.updateStore());
  world.prompter.clear();
  bool closed = false;
  CompileOptions options;
  options.shell.closeChildWindows = [&] { closed = true; };
  world.prompter.queueAnswer(Answer::No);
  const CompileResult result = CompileUpdateFile(world.files, world.settings, world.prompter, progress, options);
  EXPECT_FALSE(result.asked);
  EXPECT_FALSE(result.compiled);
  EXPECT_EQ(world.prompter.texts(), std::vector<std::string>{kQuestion});
  EXPECT_FALSE(closed);
  EXPECT_EQ(test::ReadAll(world.updateStore()), before);
  EXPECT_EQ(fs::last_write_time(world.updateStore()), stamp);
}

// A failed insert: its message and the stop question. No goes on and leaves
// that Sequence unused; Yes stops, and the update file of the last run stays
// as it was (the new one is thrown away). A source read that fails stops the
// run without a question, naming the store and the cause.
TEST(CompileUpdateFile, FailuresAskToStopAndAStoppedRunKeepsThePreviousFile) {
  const Rows messages = {Row(GameFileId::Message, 1, 256), Row(GameFileId::Message, 2, 256),
                         Row(GameFileId::Message, 3, 256)};
  SmallWorld world({{GameFileId::Message, messages}, {GameFileId::Action, {Row(GameFileId::Action, 1, 1010)}}});
  RecordingProgress progress;
  ASSERT_TRUE(CompileUpdateFile(world.files, world.settings, world.prompter, progress, {false, {}}).compiled);
  const std::string previous = test::ReadAll(world.updateStore());

  const std::string insertError = "Update Insert Error: " + StatusText(bt::status::kDiskFull);
  const std::string stop = "Do you want to stop the process?";
  const std::string kept = "The update file was not compiled; the previous " + world.updateStore().string() +
                           " is left as it was.";
  const std::string stopped = "\r\n\r\nThe compile stopped at " + world.dir.path().string();
  struct Case {
    const char* what;
    // Which inserts of the run fail, counted from 1 across the sources. The world holds three
    // messages and one action, so failing {2} leaves sequences 1, 3 and 4, and failing {1, 3}
    // leaves 2 and 4.
    std::vector<int> failInserts;
    // Which read of the message store fails. Read 1 is the BGETFIRST, so 3 strikes a BGETNEXT
    // after two rows have been read.
    int failMessageRead;  // 0: none
    bool closeRooms;
    std::vector<Answer> answers;
    bool compiled;
    std::vector<std::string> texts;
    // Left empty for a run that does not compile, where the whole file is compared with the
    // previous one instead.
    std::vector<std::int32_t> sequences;  // of the update file afterwards
  };
  const std::vector<Case> cases = {
      {"No after a failed insert", {2}, 0, false, {Answer::No}, true,
       {insertError, stop, "Update file compiled successfully."}, {1, 3, 4}},
      {"No after two", {1, 3}, 0, false, {Answer::No, Answer::No}, true,
       {insertError, stop, insertError, stop, "Update file compiled successfully."}, {2, 4}},
      {"Yes after a failed insert", {2}, 0, false, {Answer::Yes}, false, {insertError, stop, kept}, {}},
      {"a read that fails partway", {}, 3, false, {}, false,
       {"Compile update file, BGETNEXT, Message, Error: " + StatusText(bt::status::kIoError) + stopped +
            "/WCCMSG2.DB.",
        kept},
       {}},
      {"a source that is not open", {}, 0, true, {}, false,
       {"Compile update file, BGETFIRST, Room, Error: " +
            StatusText(bt::status::kFileNotOpen, "the position block names no open file") + stopped +
            "/WCCMP002.DB.",
        kept},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the first run's file.
    ASSERT_TRUE(fs::exists(world.updateStore()));
    {
      // A case that compiles replaces the update file, so the first run's bytes are put back each
      // time. The inner block closes the stream, and so writes everything out, before the compile
      // starts.
      std::ofstream out(world.updateStore(), std::ios::binary | std::ios::trunc);
      out << previous;
    }
    // Both failures are set again for every case, also to none, so that one case's failures do not
    // carry over to the next.
    world.manager.FailInserts(c.failInserts);
    world.manager.FailRead("MSG2", c.failMessageRead, bt::status::kIoError);
    GameFile& rooms = world.files.file(GameFileId::Room);
    // The rooms are not opened again afterwards, so a case that closes them must stay last in the
    // list.
    if (c.closeRooms && rooms.open) {
      ASSERT_EQ(rooms.Call(bt::op::kClose), 0);
      rooms.open = false;
    }
    world.prompter.clear();
    for (Answer a : c.answers) world.prompter.queueAnswer(a);
    const CompileResult result =
        CompileUpdateFile(world.files, world.settings, world.prompter, progress, {false, {}});
    EXPECT_EQ(result.compiled, c.compiled);
    EXPECT_EQ(world.prompter.texts(), c.texts);
    if (c.compiled) {
      EXPECT_EQ(Sequences(ReadUpdateFile(world.dir / "wccupda2.dat")), c.sequences);
    } else {
      // Byte equality shows that neither the failed insert nor the rows already read reached the
      // earlier file.
      EXPECT_EQ(test::ReadAll(world.updateStore()), previous);
    }
    EXPECT_EQ(BuildFiles(world.dir.path()), std::vector<std::string>{});
  }
}

// The store being built carries the number of the process that builds it,
// and the messages of a run name the update file's store as it is on disk:
// a folder standing where the store goes is named with the system's words.
TEST(CompileUpdateFile, TheBuildCarriesTheProcessNumberAndMessagesNameTheStoreOnDisk) {
  SmallWorld world({{GameFileId::Message, {Row(GameFileId::Message, 1, 256), Row(GameFileId::Message, 2, 256)}}});
  std::vector<std::string> building;
  // The hook runs at the second read of the messages, when the first row has been handled and the
  // store being built is still in the folder. End of file then ends the source after one row
  // without an error, so the run goes on to put its store in place.
  world.manager.FailRead("MSG2", 2, bt::status::kEndOfFile, [&] { building = BuildFiles(world.dir.path()); });
  // A file cannot be renamed over a folder, so the last step of the compile fails after all the
  // records are built.
  fs::create_directory(world.updateStore());
  RecordingProgress progress;
  const CompileResult result = CompileUpdateFile(world.files, world.settings, world.prompter, progress, {false, {}});
  EXPECT_FALSE(result.compiled);
  // The closing message speaks of no update file, not of a previous one left as it was: a folder
  // in that place is not an earlier update file.
  EXPECT_EQ(world.prompter.texts(),
            (std::vector<std::string>{"The compiled update file could not take the place of " +
                                          world.updateStore().string() + ": Is a directory",
                                      "The update file was not compiled; no update file was written."}));
  EXPECT_TRUE(fs::is_directory(world.updateStore()));
  EXPECT_EQ(BuildFiles(world.dir.path()), std::vector<std::string>{});
  const std::string build = "WCCUPDA2.NEW." + std::to_string(::getpid()) + ".DB";
  ASSERT_FALSE(building.empty());
  // The sorted list puts the store itself first; the other names may only add to it, as its
  // journal does.
  EXPECT_EQ(building.front(), build);
  for (const std::string& name : building) EXPECT_TRUE(name.starts_with(build)) << name;
}

// A host folder that does not take new files: the create fails naming the
// update file's store, with the record manager's words and the system's
// ("Permission denied"), and the earlier update file stays. Run as another
// user when the tests run as root, who may write anywhere.
TEST(CompileUpdateFile, AFolderThatCannotBeWrittenIsNamedWithTheCause) {
  SmallWorld world({{GameFileId::Message, {Row(GameFileId::Message, 1, 256)}}});
  RecordingProgress progress;
  ASSERT_TRUE(CompileUpdateFile(world.files, world.settings, world.prompter, progress, {false, {}}).compiled);
  const std::string previous = test::ReadAll(world.updateStore());
  // The parent lets go of the stores before the child opens them again with a manager of its own.
  CloseGameFiles(world.files, world.prompter, false);

  // The child cannot write into the world's folder, so its messages go through a second folder
  // that every user may write to.
  test::TempDir results;
  ASSERT_EQ(::chmod(results.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(world.dir.path().c_str(), 0555), 0);
  const fs::path textsFile = results / "texts";
  test::ChildProcess child;
  ASSERT_TRUE(child.Start([&](const std::function<void()>& ready) {
    // Only root can and need change user; for anyone else the 0555 mode already forbids new files.
    if (::geteuid() == 0 && ::setuid(65534) != 0) _exit(3);
    bt::RecordManager manager;
    GameFileSet files(manager);
    ScriptedPrompter prompter;
    if (!OpenGameFiles(files, world.settings, prompter)) _exit(4);
    prompter.clear();
    SilentProgress silent;
    CompileUpdateFile(files, world.settings, prompter, silent, {false, {}});
    std::ofstream out(textsFile, std::ios::binary);
    // The messages contain line breaks, so a zero byte ends each one instead; the parent splits on
    // the same byte.
    for (const std::string& t : prompter.texts()) out << t << '\0';
    // Closed by hand so that the texts are on disk before the child reports and ends.
    out.close();
    CloseGameFiles(files, prompter, false);
    ready();
  }));
  // The child's body ends by returning, which gives 2 here. A 3 would mean that the change of user
  // failed, and a 4 that the stores did not open.
  EXPECT_EQ(child.Wait(), 2);
  ::chmod(world.dir.path().c_str(), 0700);

  std::vector<std::string> texts;
  std::istringstream all(test::ReadAll(textsFile));
  for (std::string t; std::getline(all, t, '\0');) texts.push_back(t);
  // Stops the test here on a wrong count, since both texts are indexed below.
  ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
  // The first message is checked in three parts, as the words between them are the record
  // manager's: the final store's name at the start, the name of the store being built, and the
  // folder with the system's cause.
  const std::string created = "Create update file " + world.updateStore().string() + ", Error: ";
  EXPECT_TRUE(texts[0].starts_with(created)) << texts[0];
  EXPECT_NE(texts[0].find("WCCUPDA2.NEW."), std::string::npos) << "the record manager's words: " << texts[0];
  EXPECT_NE(texts[0].find(world.dir.path().string() + ": Permission denied"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[1], "The update file was not compiled; the previous " + world.updateStore().string() +
                          " is left as it was.");
  EXPECT_EQ(test::ReadAll(world.updateStore()), previous);
  EXPECT_EQ(BuildFiles(world.dir.path()), std::vector<std::string>{});
}

// The update file of a generated world, walked with the record manager:
// every row of the ten sources in key order, byte for byte, numbered 1 up.
TEST(CompileUpdateFile, HoldsEverySourceRowOfAGeneratedWorld) {
  test::OpenDemoWorld world;
  RecordingProgress progress;
  const CompileResult result =
      CompileUpdateFile(*world.files, world.settings, world.prompter, progress, {false, {}});
  ASSERT_TRUE(result.compiled) << ::testing::PrintToString(world.prompter.texts());
  const auto records = ReadUpdateFile(result.path);

  // Both counters run on across the sources: `at` is the index into the update file and `sequence`
  // the number expected there, so record 0 must carry 1.
  std::size_t at = 0;
  std::int32_t sequence = 1;
  for (std::size_t i = 0; i < UpdateSources().size(); ++i) {
    const UpdateSource& source = UpdateSources()[i];
    SCOPED_TRACE(source.suffix);
    bt::RecordManager rm;
    test::Handle h(rm);
    ASSERT_EQ(h.Open(world.dir.path() / ("wcc" + std::string(source.suffix)), bt::mode::kReadOnly), 0);
    std::size_t rows = 0;
    // The step moves the source's row count and the position in the update file together, once per
    // row read.
    for (bt::Status s = h.Call(bt::op::kGetFirst); s == 0; s = h.Call(bt::op::kGetNext), ++rows, ++at) {
      // Checked before the indexing below, so an update file with too few records fails the test
      // instead of being read past its end.
      ASSERT_LT(at, records.size());
      const UpdateRecord& r = records[at];
      EXPECT_EQ(r.Sequence, sequence++);
      EXPECT_EQ(r.RecordType, source.recordType);
      // The row must have the full length the game file's table gives, as the comparison below
      // covers just the bytes read.
      ASSERT_EQ(h.length, InfoOf(source.file).bufferLength);
      ASSERT_TRUE(std::equal(h.data.begin(), h.data.begin() + h.length, r.Data.begin())) << rows;
      ASSERT_TRUE(std::all_of(r.Data.begin() + h.length, r.Data.end(), [](std::uint8_t b) { return b == 0; }));
    }
    // An empty source would pass the loop without a single comparison, so each must have at least
    // one row.
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(result.records[i], rows);
  }
  // No record may be left over after the last source; the loop alone would not notice extra ones
  // at the end.
  EXPECT_EQ(at, records.size());
  EXPECT_EQ(result.total, records.size());

  // The store is the one the host emulator reads for wccupda2.dat.
  std::shared_ptr<bt::DbFile> store;
  std::string why;
  // Opened by its name on disk and read-only, to look at the store's own version and layout rather
  // than at its records.
  ASSERT_EQ(bt::DbFile::Open(world.dir / "WCCUPDA2.DB", true, store, why), 0) << why;
  EXPECT_EQ(store->schemaVersion(), 2);
  EXPECT_EQ(store->spec().recordLength, kUpdateRecordLength);
  EXPECT_TRUE(store->spec().keys.at(0).autoIncrement());
}

}  // namespace
}  // namespace qst::core
