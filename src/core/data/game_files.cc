/*
 * Binds each game file to its table entry, position block, buffers and shared record, and takes
 * the whole set through opening and closing. The file table drives nearly everything: its order is
 * the order of opening and closing, and its suffixes both build paths and recognise file names.
 * Opening first finishes interrupted runs, then starts the history, and only then opens the files
 * one by one through the record manager. Record calls go through the file's own data and key
 * buffers, so each call overwrites what the previous one left there.
 */
#include "core/data/game_files.h"

#include "core/history/history.h"

#include "btrieve/commit_record.h"
#include "core/tools/backup.h"
#include "core/records/key_bytes.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/data/record_ref.h"
#include "core/data/cp437.h"
#include "btrieve/change_journal.h"
#include "core/data/name_lists.h"
#include "core/data/prompter.h"
#include "core/data/status_text.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";

}  // namespace

// InfoOf indexes this table by the numeric value of GameFileId, so the rows must stay in the order
// of the enum. The record pointers in the GameFileSet constructor rely on the same order.
const std::array<GameFileInfo, kGameFileCount>& GameFileTable() {
  static const std::array<GameFileInfo, kGameFileCount> table = {{
      {GameFileId::Race, "Race", "race2.dat", 126, "Form_Unload, BCLOSE, Race, Error: "},
      {GameFileId::Class, "Class", "clas2.dat", 156, "Form_Unload, BCLOSE, Class, Error: "},
      {GameFileId::Spell, "Spell", "spel2.dat", 260, "Form_Unload, BCLOSE, Spell, Error: "},
      {GameFileId::Monster, "Monster", "knms2.dat", 756, "Form_Load, BCLOSE, Monster, Error: "},
      {GameFileId::Item, "Item", "item2.dat", 1948, "Form_Load, BCLOSE, Item, Error: "},
      {GameFileId::Shop, "Shop", "shop2.dat", 504, "Form_Load, BCLOSE, Shop, Error: "},
      {GameFileId::Room, "Room", "mp002.dat", 1512, "Form_Load, BCLOSE, Room, Error: "},
      {GameFileId::Message, "Message", "msg2.dat", 256, "Form_Load, BCLOSE, Message, Error: "},
      {GameFileId::Textblock, "Textblock", "text2.dat", 2024, "Form_Load, BCLOSE, Textblock, Error: "},
      {GameFileId::User, "User", "user2.dat", 2028, "Form_Load, BCLOSE, User, Error: "},
      {GameFileId::Action, "Action", "acts2.dat", 1010, "Form_Load, BCLOSE, Action, Error: "},
      {GameFileId::Bank, "Bank", "bank2.dat", 76, "Form_Load, BCLOSE, Bank, Error: "},
  }};
  return table;
}

const GameFileInfo& InfoOf(GameFileId id) { return GameFileTable()[static_cast<std::size_t>(id)]; }

// Only the leading "w" and the suffix decide; the two call letters are skipped unchecked.
// "WABMP002.DB" becomes "wabmp002.dat", whose rest after three characters is "mp002.dat", the Room
// file. The argument must be a bare file name, since a folder in front would shift the suffix.
const GameFileInfo* InfoForFileName(const std::string& fileName) {
  std::string lower = fileName;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The host's name is "w" + two call letters + suffix; a .DB beside it has the same stem.
  if (lower.size() > 3 && lower.ends_with(".db")) lower = lower.substr(0, lower.size() - 3) + ".dat";
  if (lower.size() < 3 || lower[0] != 'w') return nullptr;
  const std::string rest = lower.substr(3);
  for (const auto& info : GameFileTable()) {
    if (rest == info.suffix) return &info;
  }
  return nullptr;
}

// Keeps references to `info` and `manager` and a bare pointer to `record`; all three must outlive
// the file, and none is owned here.
GameFile::GameFile(const GameFileInfo& info, bt::RecordManager& manager, void* record)
    : Entity(info.entity),
      data(info.bufferLength, 0),
      BufferLength(info.bufferLength),
      info_(info),
      manager_(manager),
      record_(record) {}

bt::Status GameFile::Call(std::uint16_t operation, std::int8_t keyNumber, std::uint8_t keyLength) {
  // A local copy goes to the manager, so whatever length it writes back cannot shrink BufferLength
  // for the next call.
  std::uint16_t length = BufferLength;
  return manager_.Call(operation, positionBlock.data(), data.data(), &length, key.data(), keyLength,
                       keyNumber);
}

bt::Status GameFile::CallWithKey(std::uint16_t operation, const std::uint8_t* bytes, std::size_t size,
                                 std::uint8_t keyLength) {
  // Clearing first keeps the tail of a longer, earlier key from trailing behind a shorter one.
  // Bytes beyond the 255 of the buffer are dropped.
  key.fill(0);
  std::memcpy(key.data(), bytes, std::min(size, key.size()));
  return Call(operation, 0, keyLength);
}

std::string GameFile::storeName() const {
  const bt::DbFile* db = store();
  return db != nullptr ? db->path().filename().string() : std::string();
}

std::string GameFile::FailureText(bt::Status s) const { return StatusText(s, manager_.lastMessage()); }

// The number is laid out as four little-endian bytes and looked up through key number 0, which
// CallWithKey fixes.
bt::Status GameFile::GetEqual(std::int32_t number, std::uint8_t keyLength) {
  std::uint8_t bytes[4];
  PutLittleEndian32(bytes, number);
  return CallWithKey(bt::op::kGetEqual, bytes, 4, keyLength);
}

GameFileSet::GameFileSet(bt::RecordManager& manager) : manager_(manager) {
  // The pointers lead to this set's own members, in table order. A copied set would have files
  // still writing into the original's records, so copying is deleted.
  void* records[kGameFileCount] = {&Race, &Class, &Spell, &Monster, &Item,   &Shop,
                                   &Room, &Message, &Textblock, &User, &Action, &Bank};
  files_.reserve(kGameFileCount);
  for (std::size_t i = 0; i < kGameFileCount; ++i) files_.emplace_back(GameFileTable()[i], manager, records[i]);
  BuildFieldMaps(*this);
}

// "ABC" gives "AB", "A" gives "A " and an empty setting gives two spaces, so the suffix begins at
// the fourth character of the file name whatever was configured.
std::string CallLetters(const std::string& raw) {
  std::string letters = raw.substr(0, std::min<std::size_t>(raw.size(), 2));
  letters.resize(2, ' ');
  return letters;
}

// No separator is added, so a folder in `wgPath` must already end with one: "/wg/" with "AB" and
// "mp002.dat" gives "/wg/wABmp002.dat".
std::string GameFilePath(const std::string& wgPath, const std::string& callLetters, const char* suffix) {
  return wgPath + "w" + CallLetters(callLetters) + suffix;
}

FieldMap FieldMapOf(GameFileId id) {
  switch (id) {
    case GameFileId::Race: return RaceFieldMap();
    case GameFileId::Class: return ClassFieldMap();
    case GameFileId::Spell: return SpellFieldMap();
    case GameFileId::Monster: return MonsterFieldMap();
    case GameFileId::Item: return ItemFieldMap();
    case GameFileId::Shop: return ShopFieldMap();
    case GameFileId::Room: return RoomFieldMap();
    case GameFileId::Message: return MessageFieldMap();
    case GameFileId::Textblock: return TextblockFieldMap();
    case GameFileId::User: return UserFieldMap();
    case GameFileId::Action: return ActionFieldMap();
    case GameFileId::Bank: return BankFieldMap();
  }
  // Reached only for a value outside the enum; the map is then empty, with a row length of 0.
  return {};
}

const FieldMap& SharedFieldMap(GameFileId id) {
  // Built on the first call and never changed afterwards, so the returned reference stays valid
  // for the rest of the run.
  static const std::array<FieldMap, kGameFileCount> maps = [] {
    std::array<FieldMap, kGameFileCount> built;
    for (const auto& info : GameFileTable()) built[static_cast<std::size_t>(info.id)] = FieldMapOf(info.id);
    return built;
  }();
  return maps[static_cast<std::size_t>(id)];
}

void BuildFieldMaps(GameFileSet& files) {
  for (const auto& info : GameFileTable()) files.file(info.id).map = FieldMapOf(info.id);
}

bt::RecordManager::ConversionProgress ReportConversions(Progress& progress) {
  // The title flag, last percent and file name live inside the callback and carry over from call
  // to call. `progress` is held by reference and must outlive the callback.
  return [&progress, titled = false, percent = -1, file = std::string()](
             const std::filesystem::path& dat, std::size_t done, std::size_t total) mutable {
    if (!titled) {
      progress.setTitle("Converting game files");
      titled = true;
    }
    const std::string name = dat.filename().string();
    if (name != file) {
      file = name;
      // -1 matches no real percentage, so the first report of each file is shown even when it is
      // 0.
      percent = -1;
      progress.setLabel("Converting " + name);
    }
    // Whole percents, rounded down: 50 of 200 records gives 25, and 51 still gives 25, so the
    // display is left alone until 52. An empty file counts as 100 and avoids a division by zero.
    const int now = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (now != percent) {
      percent = now;
      progress.setValue(now);
      progress.setPanel(1, std::to_string(done) + " of " + std::to_string(total) + " records");
    }
    // Runs on every report, not just when the percentage moves.
    progress.pump();
  };
}

namespace {

// Hands the conversions an open makes while it lives to `progress`.
class ConversionReport {
 public:
  ConversionReport(bt::RecordManager& manager, Progress* progress) : manager_(manager) {
    if (progress != nullptr) manager_.setConversionProgress(ReportConversions(*progress));
  }
  // The callback refers to the caller's Progress, so it is removed on every way out of the open,
  // an early return included.
  ~ConversionReport() { manager_.setConversionProgress({}); }
  ConversionReport(const ConversionReport&) = delete;
  ConversionReport& operator=(const ConversionReport&) = delete;

 private:
  bt::RecordManager& manager_;
};

}  // namespace

bool OpenGameFiles(GameFileSet& files, SettingsSource& settings, Prompter& prompter, Progress* conversion) {
  const std::string letters = CallLetters(settings.ReadSetting("Settings", "DatCallLetters"));
  const std::string folder = settings.ReadSetting("Settings", "WGPath");
  BuildFieldMaps(files);
  // A run cut off while it saved several files is finished before anything
  // reads them.
  for (const std::string& line : FinishCutOffRuns(folder)) prompter.message(line, Icon::Information);
  // Every write to the world's files from now on goes into its history,
  // each row named as the editors and the command line name records.
  static const bool named = [] {
    bt::SetRowKeyText([](const std::string& fileName, const bt::RecordBytes& row) -> std::string {
      const GameFileInfo* info = InfoForFileName(fileName);
      return info == nullptr ? std::string() : HistoryRowKey(info->id, row);
    });
    return true;
  }();
  (void)named;
  // Ends the history of an earlier open before one is started for the folder now configured.
  files.manager().stopHistory();
  files.manager().keepHistory(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder),
                              HistoryBoundsFrom(settings));
  const ConversionReport report(files.manager(), conversion);
  bool all = true;
  for (auto& f : files.files()) {
    f.Path = GameFilePath(folder, letters, f.info().suffix);
    f.key.fill(0);
    // The open call takes the path from the key buffer. Copying at most 254 bytes into the zeroed
    // buffer leaves a NUL at the end.
    std::memcpy(f.key.data(), f.Path.data(), std::min(f.Path.size(), f.key.size() - 1));
    const bt::Status s = f.Call(bt::op::kOpen, bt::mode::kNormal);
    f.open = s == bt::status::kSuccess;
    f.openStatus = s;
    // The manager's message is saved at once, because it describes only the latest failure and
    // later calls may replace it.
    f.openCause = f.open ? std::string() : files.manager().lastMessage();
    f.key.fill(0);
    if (!f.open) {
      all = false;
      const std::string text = std::string("Form_Load, BOPEN, ") + f.Entity + ", Error: " + f.Path + kCrLf +
                               kCrLf + StatusText(s, f.openCause) + kCrLf + kCrLf + "Continue Loading?";
      const Answer a = prompter.ask(text, "", Buttons::YesNo, Answer::Yes, Icon::None);
      // Any answer but Yes stops here with the files opened so far still open; CloseGameFiles
      // closes them. After Yes the loop goes on, but the result stays false.
      if (a != Answer::Yes) return false;
      continue;
    }
    // The name lists are read through the files just opened, so each is loaded only after its own
    // open has succeeded.
    if (f.info().id == GameFileId::Race) LoadRaceArray(files, prompter);
    if (f.info().id == GameFileId::Class) LoadClassArray(files, prompter);
  }
  return all;
}

std::vector<std::string> FinishCutOffRuns(const std::string& folder) {
  std::vector<std::string> report;
  const std::filesystem::path world = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  // Restores are finished first, then the commit records. This assignment replaces the whole list,
  // so it has to come before the calls that are handed `report`.
  report = FinishCutOffRestores(world);
  bt::FinishCutOffRuns(bt::CommitRecordFolder(world), report);
  // Then the history's jobs cut off as they were saved are settled against
  // the files as they now stand.
  bt::SettleCutOffJobs(world, report);
  return report;
}

void CloseGameFiles(GameFileSet& files, Prompter& prompter, bool report) {
  for (auto& f : files.files()) {
    if (!f.open) continue;
    const bt::Status s = f.Call(bt::op::kClose);
    // Cleared even when the close fails, so a second call does not try this file again.
    f.open = false;
    if (s != bt::status::kSuccess && report) prompter.message(f.info().closePrefix + StatusText(s));
  }
  std::uint16_t length = 0;
  // The stop belongs to the manager and not to one file, hence the null buffers. It is sent after
  // all the closes, even if no file was open.
  const bt::Status s = files.manager().Call(bt::op::kStop, nullptr, nullptr, &length, nullptr, 0, 0);
  if (s != bt::status::kSuccess && report) prompter.message("Form_Load, BSTOP, Error: " + StatusText(s));
}

}  // namespace qst::core
