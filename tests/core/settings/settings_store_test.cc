#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/data/scripted_prompter.h"
#include "core/settings/program_folder.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qst::core {
namespace {
namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;

// Only a name to the store: the tests that use it need no such folder on disk, and see it come
// back as the value of ExportPath when that key is missing.
constexpr const char* kProgramFolder = "/opt/quillstone";

// The text with every LF turned into CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  // A CR that is already there is not looked for, so the text must come in with bare LF: "a\n"
  // gives "a\r\n", but "a\r\n" would give "a\r\r\n".
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Binary mode keeps CR, NUL and high bytes as given. The ASSERT leaves this helper and not the
// calling test, which runs on after a failed write with the failure recorded. Unlike the store,
// this overwrites an existing file in place.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// The order of a directory listing is unspecified, so callers compare the names with a list of one
// or look at the count alone.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

const std::string kDefaultFile = Crlf(
    "[Settings]\n"
    "AutoCompile=0\n"
    "DatCallLetters=cc\n"
    "WGPath=c:\\progra~1\\galact~1\\worldg~1\\\n"
    "ShowAbilityEditWarning=1\n"
    "\n"
    "[Options]\n"
    "ExportPath=c:\\\n"
    "MiniMapDontAskAnything=0\n"
    "MiniMapAutoSame=0\n"
    "MiniMapAutoNext=0\n"
    "MiniMapAutoCreate=0\n"
    "MiniMapAutoNew=0\n"
    "MiniMapAutoExisting=0\n"
    "MiniMapNextNewRoom=0\n"
    "\n"
    "[Windows]\n"
    "BankTop=0\nBankLeft=0\n"
    "RaceTop=0\nRaceLeft=0\n"
    "ClassTop=0\nClassLeft=0\n"
    "SpellTop=0\nSpellLeft=0\n"
    "MonsterTop=0\nMonsterLeft=0\n"
    "ItemTop=0\nItemLeft=0\n"
    "ShopTop=0\nShopLeft=0\n"
    "RoomTop=0\nRoomLeft=0\n"
    "MiniMapTop=0\nMiniMapLeft=0\n"
    "MessageTop=0\nMessageLeft=0\n"
    "TextTop=675\nTextLeft=255\n"
    "UserTop=0\nUserLeft=0\n"
    "ActionTop=0\nActionLeft=0\n"
    "AbEdTop=0\nAbEdLeft=0\n"
    "PreviewTop=0\nPreviewLeft=0\nPreviewWidth=9720\nPreviewHeight=5565\n"
    "HelpGeneralTop=0\nHelpGeneralLeft=0\nHelpGeneralWidth=7560\nHelpGeneralHeight=8310\n"
    "HelpMessagesTop=0\nHelpMessagesLeft=0\nHelpMessagesWidth=7560\nHelpMessagesHeight=8310\n"
    "HelpMonstersTop=0\nHelpMonstersLeft=0\nHelpMonstersWidth=7560\nHelpMonstersHeight=8310\n"
    "HelpRoomsTop=0\nHelpRoomsLeft=0\nHelpRoomsWidth=7560\nHelpRoomsHeight=8310\n"
    "HelpTextblocksTop=0\nHelpTextblocksLeft=0\nHelpTextblocksWidth=7935\nHelpTextblocksHeight=8220\n");

TEST(SettingsStore, DefaultFileHoldsEveryKeyInOrder) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  SettingsStore store(file, kProgramFolder);
  // Building a store creates no file; the write that follows does.
  EXPECT_FALSE(store.Exists());
  ASSERT_TRUE(store.WriteDefaultSettings());
  EXPECT_TRUE(store.Exists());
  EXPECT_EQ(ReadAll(file), kDefaultFile);
  EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), SettingsStore::kDefaultWgPath);
  EXPECT_EQ(store.ReadSetting("Windows", "TextTop"), "675");

  // Over an existing file, the old contents go first.
  WriteBytes(file, "[Extra]\r\nKey=1\r\n[Settings]\r\nAutoCompile=1\r\nWGPath=d:\\bbs\\\r\n");
  // The file now holds an extra section and changed values, so an exact match with the default
  // text shows that nothing is merged from the old contents.
  ASSERT_TRUE(store.WriteDefaultSettings());
  EXPECT_EQ(ReadAll(file), kDefaultFile);
}

// Each case runs on the file written with LF and with CR LF line ends; a file
// that is written is always written with CR LF.
TEST(SettingsStore, ReadSettingCreatesMissingKeysWithTheirValue) {
  struct Case {
    const char* name;
    const char* before;  // null: no file
    const char* section;
    const char* key;
    // Expected from both reads: the first, which may have to store the value, and the second,
    // which finds it in the file.
    const char* returned;
    const char* after;  // null: the file is left as it was
  };
  // The default goes by section and by the ending of the key, in either case: Width and Height
  // give 8000 in [Windows], while Top and unknown keys give 0. The expected files also fix the
  // layout. A new key goes after the last key of its section, ahead of a closing comment or the
  // blank line before the next section. A section that follows other text gets a blank line before
  // it, which is why "; kept" gains one below it. A key with an empty or blank value is filled in
  // where it stands.
  const Case cases[] = {
      {"missing Windows width", "[Windows]\nHelpRoomsTop=15\n", "Windows", "HelpRoomsWidth", "8000",
       "[Windows]\nHelpRoomsTop=15\nHelpRoomsWidth=8000\n"},
      {"Windows endings without regard to case", "[Windows]\n", "Windows", "previewHEIGHT", "8000",
       "[Windows]\npreviewHEIGHT=8000\n"},
      {"missing Windows top", "[Windows]\nBankTop=30\n", "Windows", "RaceTOP", "0",
       "[Windows]\nBankTop=30\nRaceTOP=0\n"},
      {"Windows key of no known ending", "[Windows]\n", "Windows", "Zoom", "0", "[Windows]\nZoom=0\n"},
      {"other Options key, in its section", "[Options]\nExportPath=c:\\\n\n[Windows]\nBankTop=3\n", "Options",
       "Colour", "0", "[Options]\nExportPath=c:\\\nColour=0\n\n[Windows]\nBankTop=3\n"},
      {"MiniMap option", "[Options]\n", "Options", "MiniMapAutoSame", "0", "[Options]\nMiniMapAutoSame=0\n"},
      {"copy before bulk changes", "[Options]\n", "Options", "BackupBeforeBulk", "1",
       "[Options]\nBackupBeforeBulk=1\n"},
      {"ExportPath", "[Options]\nMiniMapAutoNew=1\n", "Options", "ExportPath", kProgramFolder,
       "[Options]\nMiniMapAutoNew=1\nExportPath=/opt/quillstone\n"},
      {"empty WGPath, rewritten in place", "[Settings]\nAutoCompile=1\nWGPath=\nDatCallLetters=xy\n", "Settings",
       "WGPath", "c:\\progra~1\\galact~1\\worldg~1\\",
       "[Settings]\nAutoCompile=1\nWGPath=c:\\progra~1\\galact~1\\worldg~1\\\nDatCallLetters=xy\n"},
      {"blank value counts as empty", "[Settings]\nAutoCompile=   \n", "Settings", "AutoCompile", "0",
       "[Settings]\nAutoCompile=0\n"},
      {"no file: call letters", nullptr, "Settings", "DatCallLetters", "cc", "[Settings]\nDatCallLetters=cc\n"},
      {"ability note", "", "Settings", "ShowAbilityEditWarning", "1", "[Settings]\nShowAbilityEditWarning=1\n"},
      {"other Settings key", "[Settings]\n", "Settings", "Unknown", "0", "[Settings]\nUnknown=0\n"},
      {"new section at the end", "[Settings]\nAutoCompile=1\n", "Extra", "Thing", "0",
       "[Settings]\nAutoCompile=1\n\n[Extra]\nThing=0\n"},
      {"names without regard to case", "[windows]\nracetop=120\n", "Windows", "RaceTop", "120", nullptr},
      {"missing key joins the section as spelt", "[windows]\nracetop=120\n", "WINDOWS", "PreviewWidth", "8000",
       "[windows]\nracetop=120\nPreviewWidth=8000\n"},
      {"blanks around name and value", "[ Settings ]\n DatCallLetters =  ab  \n", "Settings", "DatCallLetters",
       "ab", nullptr},
      {"quote marks around the value", "[Settings]\nWGPath=\"d:\\bbs\\\"\n", "Settings", "WGPath", "d:\\bbs\\",
       nullptr},
      {"comments stay", "; kept\n[Windows]\nBankTop=4\n", "Windows", "BankLeft", "0",
       "; kept\n\n[Windows]\nBankTop=4\nBankLeft=0\n"},
      {"a comment after the last key stays last", "[Windows]\nBankTop=4\n; last\n", "Windows", "BankLeft", "0",
       "[Windows]\nBankTop=4\nBankLeft=0\n; last\n"},
  };
  for (const Case& c : cases) {
    for (const bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
      TempDir dir;
      const fs::path file = dir / "settings.ini";
      std::string before;
      if (c.before != nullptr) {
        // With no file the expected old contents stay empty; every such case has an expected new
        // file, so that empty string is not compared.
        before = crlf ? Crlf(c.before) : std::string(c.before);
        WriteBytes(file, before);
      }
      SettingsStore store(file, kProgramFolder);
      EXPECT_EQ(store.ReadSetting(c.section, c.key), c.returned);
      // A read that finds its value must not touch the file, so an LF file keeps its LF here; one
      // that had to add a key rewrites the whole file with CR LF.
      EXPECT_EQ(ReadAll(file), c.after != nullptr ? Crlf(c.after) : before);
      // Read again: now present, nothing more is written.
      const std::string written = ReadAll(file);
      EXPECT_EQ(store.ReadSetting(c.section, c.key), c.returned);
      EXPECT_EQ(ReadAll(file), written);
    }
  }
}

TEST(SettingsStore, ReadSettingReturnsAtMost254Characters) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  // This is 250 + 9 = 259 characters, so the cut at 254 falls inside the tail and the value read
  // must end in "bcde". The distinct letters would show a cut that is off by one.
  const std::string longValue = std::string(250, 'a') + "bcdefghij";
  WriteBytes(file, "[Options]\r\nExportPath=" + longValue + "\r\n");
  SettingsStore store(file, kProgramFolder);
  EXPECT_EQ(store.ReadSetting("Options", "ExportPath"), longValue.substr(0, 254));
  // A program folder longer than that is stored whole and read back cut.
  const std::string deep = "/" + std::string(300, 'q');
  // The folder name has 301 characters. The read creates the key with all 301 in the file, but
  // returns the slash and 253 letters.
  SettingsStore deepStore(dir / "deep.ini", deep);
  EXPECT_EQ(deepStore.ReadSetting("Options", "ExportPath"), deep.substr(0, 254));
  EXPECT_EQ(ReadAll(dir / "deep.ini"), "[Options]\r\nExportPath=" + deep + "\r\n");
}

TEST(SettingsStore, WriteSettingGoesToTheFileAtOnce) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  SettingsStore writer(file, kProgramFolder);
  // A second store on the same path sees what the first wrote only if the value has reached the
  // file, so no call to save or reload stands between the write and the read.
  SettingsStore reader(file, kProgramFolder);

  ASSERT_TRUE(writer.WriteSetting("Settings", "WGPath", "d:\\wg\\"));
  EXPECT_EQ(reader.ReadSetting("Settings", "WGPath"), "d:\\wg\\");
  ASSERT_TRUE(writer.WriteSetting("Windows", "RaceTop", "1200"));
  // [Windows] exists by now, yet this key must join [Settings] further up and not the end of the
  // file.
  ASSERT_TRUE(writer.WriteSetting("Settings", "AutoCompile", "1"));
  // Same key in other case: the value changes where it stands, the file's
  // spelling of the names stays.
  ASSERT_TRUE(writer.WriteSetting("SETTINGS", "wgpath", "e:\\host\\"));
  // Blanks around a value are written as given and not read back.
  ASSERT_TRUE(writer.WriteSetting("Windows", "RaceLeft", " 45 "));
  // One exact comparison covers the sequence so far: WGPath keeps its place and spelling though it
  // was last written as wgpath in SETTINGS, AutoCompile follows it, and the blanks around 45 are
  // in the file.
  EXPECT_EQ(ReadAll(file), Crlf("[Settings]\nWGPath=e:\\host\\\nAutoCompile=1\n\n"
                                "[Windows]\nRaceTop=1200\nRaceLeft= 45 \n"));
  EXPECT_EQ(reader.ReadSetting("Settings", "WGPath"), "e:\\host\\");
  EXPECT_EQ(reader.ReadSetting("Windows", "RaceLeft"), "45");

  // Nothing is kept in memory: a change made behind the store's back is read.
  WriteBytes(file, "[Settings]\nWGPath=f:\\\n");
  EXPECT_EQ(writer.ReadSetting("Settings", "WGPath"), "f:\\");
  // Writing into an LF file keeps the other keys and writes CR LF.
  ASSERT_TRUE(writer.WriteSetting("Settings", "DatCallLetters", "zz"));
  EXPECT_EQ(ReadAll(file), "[Settings]\r\nWGPath=f:\\\r\nDatCallLetters=zz\r\n");
}

TEST(SettingsStore, WriteSettingRefusesWhatALineCannotHold) {
  struct Case {
    const char* section;
    const char* key;
    // A std::string and not a plain pointer, because one value holds a NUL that would otherwise
    // end it.
    std::string value;
  };
  // Written out as a line, each of these would be read back as something else. The first value
  // would add a line AutoCompile=1 of its own, "WG=Path" would become the key WG with the value
  // "Path=1", a leading ";" makes a comment and a leading "[" a section, and "]" would end the
  // section name after "Set". The NUL value needs its length of 4, or it would stop after "c:".
  const Case cases[] = {
      {"Settings", "WGPath", "c:\\\r\nAutoCompile=1"},
      {"Settings", "WGPath", "c:\\\nx"},
      {"Settings", "WGPath", std::string("c:\0d", 4)},
      {"Set]tings", "WGPath", "1"},
      {"Settings", "WG=Path", "1"},
      {"Settings", "", "1"},
      {"Settings", ";WGPath", "1"},
      {"Settings", "[WGPath", "1"},
  };
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  WriteBytes(file, "[Settings]\r\nWGPath=c:\\\r\n");
  SettingsStore store(file, kProgramFolder);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_FALSE(store.WriteSetting(c.section, c.key, c.value));
    // A refusal must leave the file byte for byte alone, which also lets all cases share one file
    // and one store.
    EXPECT_EQ(ReadAll(file), "[Settings]\r\nWGPath=c:\\\r\n");
  }
}

// The file is replaced through a temporary file beside it: nothing else is
// left in the folder, the file keeps its permissions, and a link to the file
// stays a link.
TEST(SettingsStore, WritesReplaceTheFileWhole) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  SettingsStore store(file, kProgramFolder);
  ASSERT_TRUE(store.WriteDefaultSettings());
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
  // replacement that did not take over the old mode would show there.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(store.WriteSetting("Windows", "BankTop", "90"));
  EXPECT_EQ(store.ReadSetting("Windows", "BankTop"), "90");
  // Checked before the link is made, since the link adds a second name to the folder.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const fs::path link = dir / "link.ini";
  fs::create_symlink(file, link);
  SettingsStore linked(link, kProgramFolder);
  ASSERT_TRUE(linked.WriteSetting("Windows", "BankLeft", "60"));
  EXPECT_TRUE(fs::is_symlink(link));
  // Read through the real path: had the write replaced the link with a file of its own, the link
  // would be gone and this store would still see 0.
  EXPECT_EQ(store.ReadSetting("Windows", "BankLeft"), "60");
}

// A write puts a new file in place by renaming: a reader holding the old
// file, and a hard link to it, still see the old bytes whole.
TEST(SettingsStore, AWriteNeverChangesTheOldFileUnderItsReaders) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  SettingsStore store(file, kProgramFolder);
  ASSERT_TRUE(store.WriteDefaultSettings());
  const std::string before = ReadAll(file);
  // Both names share one file on disk, so a write in place would show up under held.ini as well; a
  // rename moves just the name settings.ini to the new file.
  fs::create_hard_link(file, dir / "held.ini");
  // Opened before the write and read to its end after it, so the stream must go on giving the old
  // bytes while the name already leads to the new ones.
  std::ifstream held(file, std::ios::binary);
  ASSERT_TRUE(held.is_open());
  // Longer than the 0 it replaces, so an overwrite in place would change the length and shift all
  // that follows.
  ASSERT_TRUE(store.WriteSetting("Windows", "RoomTop", "1234567"));
  const std::string heldBytes((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
  EXPECT_EQ(heldBytes, before);
  EXPECT_EQ(ReadAll(dir / "held.ini"), before);
  EXPECT_NE(ReadAll(file), before);
  EXPECT_EQ(store.ReadSetting("Windows", "RoomTop"), "1234567");
}

TEST(SettingsStore, UnwritableFileGivesTheValueWithoutStoringIt) {
  struct Case {
    const char* name;
    bool fileReadOnly;
    bool folderReadOnly;
    bool folderIsAFile;
  };
  // Three ways for a write to fail. The first leaves a file that can still be read; the other two
  // leave no settings file, so all values come from the defaults.
  const Case cases[] = {
      {"read-only file", true, false, false},
      {"read-only folder", false, true, false},
      {"folder that is a file", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::path folder = dir / "home";
    if (c.folderIsAFile) {
      WriteBytes(folder, "plain file");
    } else {
      fs::create_directory(folder);
    }
    const fs::path file = folder / "settings.ini";
    const std::string before = "[Settings]\r\nAutoCompile=1\r\n";
    if (c.fileReadOnly) {
      WriteBytes(file, before);
      // Replacing a file by rename needs write permission on the folder, not on the file. The
      // refusals expected here therefore depend on the store heeding the mode of the file itself.
      fs::permissions(file, fs::perms::owner_read);
    }
    // Mode bits do not stop root, so in a run as root this case holds only if the store looks at
    // the bits and does not wait for the system to refuse.
    if (c.folderReadOnly) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    SettingsStore store(file, kProgramFolder);
    EXPECT_EQ(store.ReadSetting("Windows", "PreviewWidth"), "8000");
    EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), SettingsStore::kDefaultWgPath);
    EXPECT_EQ(store.ReadSetting("Options", "ExportPath"), kProgramFolder);
    EXPECT_FALSE(store.WriteSetting("Settings", "AutoCompile", "0"));
    EXPECT_FALSE(store.WriteDefaultSettings());
    if (c.fileReadOnly) {
      // The stored 1 comes back, not the default 0 and not the 0 just refused: a file that cannot
      // be written is still read.
      EXPECT_EQ(store.ReadSetting("Settings", "AutoCompile"), "1");
      EXPECT_EQ(ReadAll(file), before);
    } else {
      EXPECT_FALSE(store.Exists());
    }
    if (!c.folderIsAFile) {
      // One entry or none: a failed write leaves no temporary file behind. A plain file in place
      // of the folder cannot be listed, so that case is passed over.
      EXPECT_EQ(FolderEntries(folder).size(), c.fileReadOnly ? 1u : 0u);
      fs::permissions(folder, fs::perms::owner_all);
    }
  }
}

// The default file with `from` replaced by `to` once.
std::string DefaultFileWith(const std::string& from, const std::string& to) {
  std::string text = kDefaultFile;
  const std::size_t at = text.find(from);
  // EXPECT and not ASSERT, which needs a function returning void. If the text is not found, the
  // failure is recorded and replace then throws std::out_of_range because npos lies past the end.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// `text` with each `from` replaced by its `to` once.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// The files beside settings.ini that hold a damaged one.
std::vector<fs::path> KeptAside(const fs::path& folder) {
  // The whole name must match, so settings.ini itself is not counted and neither is a name with
  // anything after the digits. The last group allows a number that tells apart files whose names
  // would otherwise be equal.
  static const std::regex kName(R"(settings\.ini\.damaged-\d{8}-\d{6}(-\d+)?)");
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (std::regex_match(entry.path().filename().string(), kName)) kept.push_back(entry.path());
  }
  return kept;
}

// A file that cannot be read whole is never rewritten: it is renamed aside
// byte for byte, a default file takes its place, the operator is told once
// (naming both files and the fault), and later reads and writes, in this run
// and the next, leave the kept file as it is.
TEST(SettingsStore, ADamagedFileIsKeptAsideAndToldOnce) {
  std::string garbage;
  for (int i = 0; i < 600; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;
    const char* wgPath;  // read at once: a clean line of the file, or the default
    const char* lost;    // the lines the message names as lost
  };
  const Case cases[] = {
      {"NUL inside a value", DefaultFileWith("DatCallLetters=cc", std::string("DatCallLetters=c\0c", 18)),
       "it holds a NUL byte on line 3", SettingsStore::kDefaultWgPath, "line 3"},
      {"garbage bytes", garbage, "it holds a NUL byte on line 3", SettingsStore::kDefaultWgPath, nullptr},
      {"garbage text", "\x81\x92qx\xff\r\n\x01\x02 junk \x7f\r\n", "line 1 is neither a section, a key nor a comment",
       SettingsStore::kDefaultWgPath, "line 1, line 2"},
      {"cut inside a key name", kDefaultFile.substr(0, kDefaultFile.find("MiniMapAutoNext") + 9),
       "line 11 is neither a section, a key nor a comment",
       SettingsStore::kDefaultWgPath, "line 11"},
      {"cut inside a section name", kDefaultFile.substr(0, kDefaultFile.find("[Windows]") + 4),
       "line 17 starts a section name but does not end it",
       SettingsStore::kDefaultWgPath, "line 17"},
      {"a line without \"=\"", "; kept\n[Windows]\nnot a key\nBankTop=4\n",
       "line 3 is neither a section, a key nor a comment",
       SettingsStore::kDefaultWgPath, "line 3"},
      {"a key given twice", "[Settings]\r\nWGPath=d:\\\r\nwgpath=e:\\\r\n",
       "line 3 gives the key wgpath of [Settings] a second time", "d:\\",
       "line 3 (wgpath of [Settings])"},
      {"a section given twice", "[Settings]\r\nWGPath=d:\\\r\n[Windows]\r\nBankTop=1\r\n[SETTINGS]\r\nAutoCompile=1\r\n",
       "line 5 starts the section [SETTINGS] a second time", "d:\\", nullptr},
      {"text after a section name", "[Settings] x\r\nWGPath=d:\\\r\n", "line 1 has text after its section name",
       SettingsStore::kDefaultWgPath, "line 1, line 2 (WGPath of [Settings])"},
      {"a value without a key", "[Settings]\r\n=d:\\\r\n", "line 2 has no key name before its \"=\"",
       SettingsStore::kDefaultWgPath, "line 2"},
      {"an empty section name", "[ ]\r\nWGPath=d:\\\r\n", "line 1 names no section", SettingsStore::kDefaultWgPath,
       "line 1, line 2 (WGPath)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    WriteBytes(file, c.bytes);
    ScriptedPrompter prompter;
    SettingsStore store(file, kProgramFolder);
    store.SetPrompter(&prompter);

    EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), c.wgPath);
    EXPECT_EQ(store.ReadSetting("Settings", "DatCallLetters"), "cc");
    EXPECT_EQ(store.ReadSetting("Windows", "TextTop"), "675");
    ASSERT_TRUE(store.WriteSetting("Settings", "WGPath", "d:\\host\\"));
    EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), "d:\\host\\");

    const std::vector<fs::path> kept = KeptAside(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), c.bytes);
    EXPECT_EQ(SettingsFault(ReadAll(file)), "");
    ASSERT_EQ(prompter.shown().size(), 1u);
    const ScriptedPrompter::Shown& told = prompter.shown()[0];
    const std::string head = "The settings file " + file.string() + " could not be read whole: " + c.fault +
                             ".\r\n\r\nIt has been kept unchanged as " + kept[0].string() + ", and a new settings file ";
    EXPECT_EQ(told.text.substr(0, head.size()), head);
    if (c.lost != nullptr) {
      EXPECT_TRUE(told.text.ends_with(std::string("\r\n\r\nLost: ") + c.lost + ".")) << told.text;
    }
    EXPECT_EQ(told.icon, Icon::Exclamation);

    // The next run reads and writes the new file; the kept one stays.
    SettingsStore next(file, kProgramFolder);
    next.SetPrompter(&prompter);
    ASSERT_TRUE(next.WriteSetting("Windows", "BankTop", "30"));
    EXPECT_EQ(next.ReadSetting("Settings", "WGPath"), "d:\\host\\");
    EXPECT_EQ(KeptAside(dir.path()), kept);
    EXPECT_EQ(ReadAll(kept[0]), c.bytes);
    EXPECT_EQ(prompter.shown().size(), 1u);
  }
}

// What a damaged file holds that reads cleanly goes on in the new file, over
// the defaults (the host folder and call letters above all); the lines that
// do not are named. Keys of a section whose line cannot be read, a key's
// second line and lines of no kind are lost; a section given twice is one.
TEST(SettingsStore, ADamagedFileCarriesOverEveryKeyThatReadsCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string after;  // the new file
    std::string told;   // the message after the name of the kept file
  };
  const Case cases[] = {
      {"keys around a NUL, a stray line and a broken section",
       std::string("[Settings]\r\nAutoCompile=1\r\nDatCallLetters=c") + '\0' +
           "c\r\nWGPath=d:\\wg\\\r\n[Windows]\r\nRaceTop=90\r\nstray words\r\nRaceLeft=7\r\n[Broken\r\nGone=1\r\n"
           "[Extra]\r\nMine=yes\r\n",
       Replaced(kDefaultFile, {{"AutoCompile=0", "AutoCompile=1"},
                               {"WGPath=c:\\progra~1\\galact~1\\worldg~1\\", "WGPath=d:\\wg\\"},
                               {"RaceTop=0", "RaceTop=90"},
                               {"RaceLeft=0", "RaceLeft=7"}}) +
           "\r\n[Extra]\r\nMine=yes\r\n",
       ", and a new settings file takes its place with the 5 settings that read cleanly and the defaults for the "
       "rest.\r\n\r\nLost: line 3, line 7, line 9, line 10 (Gone)."},
      {"lone CR line ends, a key given twice", "[Settings]\rWGPath=d:\\cr\\\rwgpath=e:\\\rDatCallLetters=zz\r",
       Replaced(kDefaultFile, {{"DatCallLetters=cc", "DatCallLetters=zz"},
                               {"WGPath=c:\\progra~1\\galact~1\\worldg~1\\", "WGPath=d:\\cr\\"}}),
       ", and a new settings file takes its place with the 2 settings that read cleanly and the defaults for the "
       "rest.\r\n\r\nLost: line 3 (wgpath of [Settings])."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    WriteBytes(file, c.bytes);
    ScriptedPrompter prompter;
    SettingsStore store(file, kProgramFolder);
    store.SetPrompter(&prompter);
    store.ReadSetting("Settings", "AutoCompile");
    const std::vector<fs::path> kept = KeptAside(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), c.bytes);
    ASSERT_EQ(prompter.texts().size(), 1u);
    EXPECT_EQ(prompter.texts()[0].substr(prompter.texts()[0].find(kept[0].string()) + kept[0].string().size()), c.told);
    EXPECT_EQ(ReadAll(file), c.after);
  }
}

// Two damaged files kept aside one after the other (within one second,
// as a program started twice in a row finds them) are both kept, each byte
// for byte, under names of their own.
TEST(SettingsStore, TwoDamagedFilesInARowAreBothKept) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  const std::string first = "[Settings]\r\nWGPath=d:\\one\\\r\nnot a key\r\n";
  const std::string second = "[Settings]\r\nWGPath=d:\\two\\\r\n[broken\r\n";
  for (const std::string& bytes : {first, second}) {
    WriteBytes(file, bytes);
    SettingsStore store(file, kProgramFolder);
    EXPECT_NE(store.ReadSetting("Settings", "WGPath"), SettingsStore::kDefaultWgPath);
  }
  std::vector<std::string> kept;
  for (const fs::path& path : KeptAside(dir.path())) kept.push_back(ReadAll(path));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{first, second}));
  EXPECT_EQ(SettingsStore(file, kProgramFolder).ReadSetting("Settings", "WGPath"), "d:\\two\\");
}

// A settings file this user may write but not read is never replaced by a
// read or a write of a key: the value read is the default, the write fails,
// and the file keeps its bytes with nothing beside it.
TEST(SettingsStore, AFileThatCanBeWrittenButNotReadIsNeverReplaced) {
  TempDir dir;
  const fs::path folder = dir / "home";
  fs::create_directory(folder);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(folder, fs::perms::all);
  const fs::path file = folder / "settings.ini";
  const std::string bytes = "[Settings]\r\nWGPath=d:\\mine\\\r\n";
  WriteBytes(file, bytes);
  const auto run = [&]() -> int {
    SettingsStore store(file, kProgramFolder);
    ScriptedPrompter prompter;
    store.SetPrompter(&prompter);
    if (store.ReadSetting("Settings", "WGPath") != SettingsStore::kDefaultWgPath) return 4;
    if (store.ReadSetting("Windows", "RaceTop") != "0") return 5;
    if (store.WriteSetting("Settings", "WGPath", "e:\\other\\")) return 6;
    return 0;
  };
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    fs::permissions(file, fs::perms::owner_write);
    test::ChildProcess child;
    ASSERT_TRUE(child.Start([&](const std::function<void()>& ready) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
      ready();
      _exit(run());
    }));
    EXPECT_EQ(child.Wait(), 0);
  } else {
    fs::permissions(file, fs::perms::owner_write);
    EXPECT_EQ(run(), 0);
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.ini"});
}

// Every read reads the file: another program's change is seen at the next
// read, even one of the same length written within the same instant.
TEST(SettingsStore, AChangeByAnotherProgramIsReadAtTheNextRead) {
  TempDir dir;
  const fs::path file = dir / "settings.ini";
  WriteBytes(file, "[Settings]\r\nWGPath=d:\\aaa\\\r\n");
  SettingsStore store(file, kProgramFolder);
  EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), "d:\\aaa\\");
  const auto time = fs::last_write_time(file);
  WriteBytes(file, "[Settings]\r\nWGPath=d:\\bbb\\\r\n");
  fs::last_write_time(file, time);
  EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), "d:\\bbb\\");
  WriteBytes(file, "[Settings]\r\nWGPath=d:\\bbb\\\r\nWGPath=d:\\ccc\\\r\n");
  EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), "d:\\bbb\\");  // read from the damaged file's clean line
  EXPECT_EQ(KeptAside(dir.path()).size(), 1u);
}

// Bytes that are no fault of the file: every key is kept, and a write
// changes nothing but its own key.
TEST(SettingsStore, WholeFilesKeepEveryByteOfTheirOtherKeys) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;  // once Windows/BankTop is written as 5
  };
  const Case cases[] = {
      {"code page 437 and bytes that are no UTF-8",
       "[Options]\r\nExportPath=c:\\\x81\xff\xfe\xc3(\\\r\n[Windows]\r\nBankTop=0\r\n",
       "[Options]\r\nExportPath=c:\\\x81\xff\xfe\xc3(\\\r\n\r\n[Windows]\r\nBankTop=5\r\n"},
      {"cut inside the last value", kDefaultFile.substr(0, kDefaultFile.find("worldg~1")),
       "[Settings]\r\nAutoCompile=0\r\nDatCallLetters=cc\r\nWGPath=c:\\progra~1\\galact~1\\\r\n\r\n"
       "[Windows]\r\nBankTop=5\r\n"},
      {"a UTF-8 mark before the first line", "\xEF\xBB\xBF[Windows]\r\nBankTop=1\r\nBankLeft=2\r\n",
       "[Windows]\r\nBankTop=5\r\nBankLeft=2\r\n"},
      {"keys before the first section", "Loose=1\r\n[Windows]\r\nBankTop=1\r\n",
       "Loose=1\r\n\r\n[Windows]\r\nBankTop=5\r\n"},
      {"lone CR line ends", "[Settings]\rWGPath=d:\\x\\\rDatCallLetters=zz\r\r[Windows]\rBankTop=1\rBankLeft=2",
       "[Settings]\r\nWGPath=d:\\x\\\r\nDatCallLetters=zz\r\n\r\n[Windows]\r\nBankTop=5\r\nBankLeft=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    WriteBytes(file, c.before);
    ScriptedPrompter prompter;
    SettingsStore store(file, kProgramFolder);
    store.SetPrompter(&prompter);
    ASSERT_TRUE(store.WriteSetting("Windows", "BankTop", "5"));
    EXPECT_EQ(ReadAll(file), c.after);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_TRUE(KeptAside(dir.path()).empty());
  }
}

// A damaged file in a folder marked read-only cannot be kept aside: it is
// left as it is, never written, the program goes on with the defaults, and
// the operator is told once however often the settings are read.
TEST(SettingsStore, ADamagedFileThatCannotBeMovedIsLeftAndToldOnce) {
  TempDir dir;
  const fs::path folder = dir / "home";
  fs::create_directory(folder);
  const fs::path file = folder / "settings.ini";
  const std::string bytes = DefaultFileWith("DatCallLetters=cc", std::string("DatCallLetters=c\0c", 18));
  WriteBytes(file, bytes);
  // Read and search rights remain, so the file can be opened and its damage seen, but not renamed
  // or replaced.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  ScriptedPrompter prompter;
  SettingsStore store(file, kProgramFolder);
  store.SetPrompter(&prompter);
  // Nine calls in three rounds meet the same damaged file, and one message is expected from them
  // all.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(store.ReadSetting("Settings", "WGPath"), SettingsStore::kDefaultWgPath);
    EXPECT_EQ(store.ReadSetting("Windows", "PreviewWidth"), "8000");
    EXPECT_FALSE(store.WriteSetting("Windows", "BankTop", "1"));
  }
  // An ordinary user could not delete the file inside without write permission on its folder.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(prompter.texts(),
            std::vector<std::string>{"The settings file " + file.string() +
                                     " could not be read whole: it holds a NUL byte on line 3.\r\n\r\n"
                                     "It could not be kept aside under another name (the folder is read-only), "
                                     "so it is left as it is and nothing is written to it; the program goes on "
                                     "with the default settings."});
}

// A settings file this user may write but not read is never emptied unseen:
// the default file goes in its place only once the old one is kept aside.
TEST(SettingsStore, AnUnreadableFileIsKeptAsideBeforeTheDefaultsReplaceIt) {
  // Giving the file to another user and then becoming that user both need root, and root itself
  // could read the file whatever its mode.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a part as another user";
  TempDir dir;
  const fs::path folder = dir / "home";
  fs::create_directory(folder);
  // The other user needs search permission on this outer folder to reach the inner one, which is
  // opened to all so that the store can rename and create files there.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(folder, fs::perms::all);
  const fs::path file = folder / "settings.ini";
  const std::string bytes = "[Settings]\r\nWGPath=d:\\mine\\\r\n";
  WriteBytes(file, bytes);
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  // The owner, who is now the child's user, may write but not read. A store that simply opened the
  // file for writing would succeed and lose the contents.
  fs::permissions(file, fs::perms::owner_write);
  test::ChildProcess child;
  ASSERT_TRUE(child.Start([&](const std::function<void()>& ready) {
    // The group goes first: once the root user id is given up, the process may no longer change
    // its group. The exit codes tell the failures apart: 3 for the change of user, 4 for a file
    // that counts as existing, 5 for defaults not written or a number of messages other than one.
    // _exit runs no destructors or exit handlers, so the child does not clean up what belongs to
    // the test.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    ready();
    SettingsStore store(file, kProgramFolder);
    ScriptedPrompter prompter;
    store.SetPrompter(&prompter);
    if (store.Exists()) _exit(4);  // cannot be opened for reading
    const bool written = store.WriteDefaultSettings();
    _exit(written && prompter.texts().size() == 1 ? 0 : 5);
  }));
  EXPECT_EQ(child.Wait(), 0);
  const std::vector<fs::path> kept = KeptAside(folder);
  ASSERT_EQ(kept.size(), 1u);
  // The parent still runs as root and can therefore read the kept file in spite of its mode.
  EXPECT_EQ(ReadAll(kept[0]), bytes);
  EXPECT_EQ(ReadAll(file), kDefaultFile);
}

TEST(SettingsStore, TheFaultNamesTheLineThatHoldsIt) {
  // An empty result means that no fault was found; an empty file counts as whole.
  EXPECT_EQ(SettingsFault(""), "");
  EXPECT_EQ(SettingsFault(kDefaultFile), "");
  EXPECT_EQ(SettingsFault(std::string("\0", 1)), "it holds a NUL byte on line 1");
  EXPECT_EQ(SettingsFault(std::string("a=1\r\nb=2\r\n\0", 11)), "it holds a NUL byte on line 3");
  EXPECT_EQ(SettingsFault(std::string("a=1\rb=2\nc=\0", 11)), "it holds a NUL byte on line 3");
  EXPECT_EQ(SettingsFault("[A]\n\n\n  ; note\nk=1\n\nx\n"), "line 7 is neither a section, a key nor a comment");
  EXPECT_EQ(SettingsFault("[A]\nk=1\n[B]\nk=1\n"), "");  // one key in two sections
}

// Sets or clears environment variables for one test and puts them back.
class EnvironmentScope {
 public:
  EnvironmentScope() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer. An unset variable
      // is saved as nullopt, apart from one that is set but empty.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvironmentScope() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  // No value removes the variable, while an empty string sets it to empty. Nothing is recorded
  // here, so a name outside kNames would not be put back.
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  static constexpr const char* kNames[] = {"QUILLSTONE_HOME", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ProgramFolder, FirstOfOptionVariablePortableFolderAndConfigurationFolder) {
  TempDir dir;
  const fs::path option = dir / "option";
  const fs::path variable = dir / "variable";
  // A portable install keeps its settings beside the executable (or says so
  // with a marker file); an installed one, writable or not, never does.
  const fs::path exe = dir / "bin";
  fs::create_directory(exe);
  WriteBytes(exe / "settings.ini", "[Settings]\r\n");
  const fs::path marked = dir / "marked";
  fs::create_directory(marked);
  WriteBytes(marked / "portable", "");
  const fs::path installed = dir / "usr-bin";  // writable, as it is for root
  fs::create_directory(installed);
  WriteBytes(dir / "plain", "x");
  // Its parent is a plain file, so not even root can create this folder; mode bits would not
  // ensure that.
  const fs::path unwritableExe = dir / "plain" / "bin";  // under a file: never writable
  const fs::path xdg = dir / "xdg";
  const fs::path home = dir / "user";

  struct Case {
    const char* name;
    std::optional<fs::path> option;
    std::optional<std::string> variable;
    fs::path executableFolder;
    std::optional<std::string> xdg;
    fs::path expected;
    // Whether ProgramFolder is expected to make the folder itself, which it does for the
    // configuration folder alone.
    bool created;
  };
  // Each row takes away the source that won before it or makes it unusable, so the next in line
  // must win. An empty option or variable counts as not given, and a relative XDG_CONFIG_HOME
  // falls through to the home folder.
  const Case cases[] = {
      {"option first", option, variable.string(), exe, xdg.string(), option, false},
      {"then the variable", std::nullopt, variable.string(), exe, xdg.string(), variable, false},
      {"empty option and variable are not given", fs::path(), "", exe, xdg.string(), exe, false},
      {"then a portable executable folder", std::nullopt, std::nullopt, exe, xdg.string(), exe, false},
      {"marked portable", std::nullopt, std::nullopt, marked, xdg.string(), marked, false},
      {"an installed program, even writable", std::nullopt, std::nullopt, installed, xdg.string(),
       xdg / "quillstone", true},
      {"then XDG_CONFIG_HOME", std::nullopt, std::nullopt, unwritableExe, xdg.string(), xdg / "quillstone",
       true},
      {"or ~/.config", std::nullopt, std::nullopt, unwritableExe, std::nullopt, home / ".config" / "quillstone",
       true},
      {"relative XDG_CONFIG_HOME is ignored", std::nullopt, std::nullopt, unwritableExe, "relative",
       home / ".config" / "quillstone", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One scope for each case, so that the variables of one case do not reach the next.
    EnvironmentScope scope;
    EnvironmentScope::Set("QUILLSTONE_HOME", c.variable);
    EnvironmentScope::Set("XDG_CONFIG_HOME", c.xdg);
    EnvironmentScope::Set("HOME", home.string());
    std::error_code ec;
    // A folder made by an earlier case would make the creation check below pass by itself, so both
    // possible parents are removed first.
    fs::remove_all(xdg, ec);
    fs::remove_all(home, ec);
    const fs::path folder = ProgramFolder(c.option, c.executableFolder);
    EXPECT_EQ(folder, c.expected);
    // The two portable folders were set up above and exist in any case. The option and variable
    // folders were never made, so they must still be absent: those paths are returned without
    // being created.
    EXPECT_EQ(fs::is_directory(folder), c.created || folder == exe || folder == marked);
  }
}

TEST(ProgramFolder, RelativeHomeIsMadeAbsoluteAndSettingsLiveInIt) {
  EnvironmentScope scope;
  EnvironmentScope::Set("QUILLSTONE_HOME", std::string("from-env"));
  // The variable is set as well, so this also shows the option winning. The next check leaves the
  // option out and gets the variable, again joined to the current folder.
  EXPECT_EQ(ProgramFolder(fs::path("from-option"), "/nonexistent"), fs::current_path() / "from-option");
  EXPECT_EQ(ProgramFolder(std::nullopt, "/nonexistent"), fs::current_path() / "from-env");
  EXPECT_EQ(SettingsPath("/srv/quillstone"), fs::path("/srv/quillstone/settings.ini"));
}

}  // namespace
}  // namespace qst::core
