// The twelve game files, opened at start-up through the record manager and
// kept open for the whole run: one GameFile each, with its position block,
// data buffer, key buffer and its one shared in-memory record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "btrieve/record_manager.h"
#include "core/data/field_map.h"
#include "core/records/records.h"

namespace qst::core {

class Prompter;
class Progress;

enum class GameFileId : int {
  Race, Class, Spell, Monster, Item, Shop, Room, Message, Textblock, User, Action, Bank,
};
inline constexpr std::size_t kGameFileCount = 12;

struct GameFileInfo {
  GameFileId id;
  const char* entity;        // the word used in messages
  const char* suffix;        // file name after "w" + call letters
  std::uint16_t bufferLength;
  const char* closePrefix;   // message prefix of a failing close
};

// The twelve files in the order of opening and closing.
const std::array<GameFileInfo, kGameFileCount>& GameFileTable();
const GameFileInfo& InfoOf(GameFileId id);
// The file whose name ends in `suffix` (any case), e.g. "mp002.dat"; or null.
const GameFileInfo* InfoForFileName(const std::string& fileName);

class GameFile {
 public:
  GameFile(const GameFileInfo& info, btrieve::RecordManager& manager, void* record);

  std::string Entity;
  std::string Path;
  std::array<std::uint8_t, btrieve::kPositionBlockSize> positionBlock{};
  std::vector<std::uint8_t> data;            // BufferLength bytes
  std::array<std::uint8_t, 255> key{};
  std::uint16_t BufferLength = 0;
  FieldMap map;
  bool open = false;
  // The status of the last open (0 once open), and the record manager's
  // words for a failed one (the file as it is on disk and the cause).
  btrieve::Status openStatus = 0;
  std::string openCause;

  // One record-manager call on this file: the data length is set to
  // BufferLength before it; the key buffer and key number are as given.
  btrieve::Status Call(std::uint16_t operation, std::int8_t keyNumber = 0,
                       std::uint8_t keyLength = 255);
  // Sets the key buffer to `bytes` (the rest zero) and calls.
  btrieve::Status CallWithKey(std::uint16_t operation, const std::uint8_t* bytes, std::size_t size,
                              std::uint8_t keyLength = 255);
  btrieve::Status GetEqual(std::int32_t number, std::uint8_t keyLength = 255);
  // The words for status `s` of the last failing call on this file: its
  // status text and the record manager's cause (the file as it is on disk and
  // what went wrong).
  std::string FailureText(btrieve::Status s) const;

  // The shared record from the data buffer, and back.
  void ToRecord() { RowToStruct(data.data(), map, record_); }
  void FromRecord() { StructToRow(data.data(), map, record_); }
  void* record() const { return record_; }
  const GameFileInfo& info() const { return info_; }
  btrieve::RecordManager& manager() const { return manager_; }
  // The store the file is open on (null when it is not), and its file's
  // name on disk (empty then).
  btrieve::DbFile* store() const { return manager_.FileOf(positionBlock.data()); }
  std::string storeName() const;

 private:
  const GameFileInfo& info_;
  btrieve::RecordManager& manager_;
  void* record_;
};

// One element of the race or class name list.
struct NameEntry {
  std::int32_t number = 0;
  std::string name;  // 29 characters as stored
};

// Where settings come from (the settings file, or fixed values).
class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  virtual std::string ReadSetting(const std::string& section, const std::string& key) = 0;
};

// Settings held in memory.
class FixedSettings : public SettingsSource {
 public:
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    values_[section + "\n" + key] = value;
  }
  std::string ReadSetting(const std::string& section, const std::string& key) override {
    auto it = values_.find(section + "\n" + key);
    return it == values_.end() ? std::string() : it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

// The twelve files with their shared records and the name lists.
class GameFileSet {
 public:
  explicit GameFileSet(btrieve::RecordManager& manager = btrieve::DefaultRecordManager());
  GameFileSet(const GameFileSet&) = delete;
  GameFileSet& operator=(const GameFileSet&) = delete;

  GameFile& file(GameFileId id) { return files_[static_cast<std::size_t>(id)]; }
  std::vector<GameFile>& files() { return files_; }
  btrieve::RecordManager& manager() const { return manager_; }

  RaceRecord Race{};
  ClassRecord Class{};
  SpellRecord Spell{};
  MonsterRecord Monster{};
  ItemRecord Item{};
  ShopRecord Shop{};
  RoomRecord Room{};
  MessageRecord Message{};
  TextblockRecord Textblock{};
  UserRecord User{};
  ActionRecord Action{};
  BankRecord Bank{};

  std::vector<NameEntry> raceList;
  std::vector<NameEntry> classList;
  // The program-wide textblock key buffer; start-up sets its filler.
  TextblockKey textblockKey{};

 private:
  btrieve::RecordManager& manager_;
  std::vector<GameFile> files_;
};

// "w" + call letters + suffix, after the host folder; the call letters are
// taken as exactly two characters (padded with a space or cut).
std::string CallLetters(const std::string& raw);
std::string GameFilePath(const std::string& wgPath, const std::string& callLetters, const char* suffix);

// The field map of one game file's rows.
FieldMap FieldMapOf(GameFileId id);
// The same, built once for the whole run: for code that reads rows without
// a GameFileSet (comparing worlds, indexing references).
const FieldMap& SharedFieldMap(GameFileId id);
// Builds the twelve field maps (again, identically, on a second call).
void BuildFieldMaps(GameFileSet& files);
// Opens the twelve files in order, asking "Continue Loading?" after a
// failure; fills the race and class lists. True when all twelve are open.
// A game file whose store has to be made from its .DAT first reports how far
// that conversion is to `conversion`, when given, as ReportConversions does.
bool OpenGameFiles(GameFileSet& files, SettingsSource& settings, Prompter& prompter,
                   Progress* conversion = nullptr);
// Finishes the runs cut off while they saved several game files in `folder`
// (the host folder) from their commit records; what was done, a line per
// run, for the operator. OpenGameFiles does this first.
std::vector<std::string> FinishCutOffRuns(const std::string& folder);
// What a conversion of a .DAT tells `progress`: the title "Converting game
// files" once, then for each file "Converting " + its name, the percent done
// and "N of M records" in the first panel.
btrieve::RecordManager::ConversionProgress ReportConversions(Progress& progress);
// Closes every open file and stops the record manager; failures are shown
// one by one when `report` is set.
void CloseGameFiles(GameFileSet& files, Prompter& prompter, bool report = true);

}  // namespace qst::core
