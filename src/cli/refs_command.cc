// quillstone-cli refs WORLD FILE KEY [--call-letters CC]: every place in the
// world that names one record (the "Used by" of its editor), one a line,
// then how many there are. Exits 0 when the places were listed (none
// included), 2 when the world could not be read or FILE or KEY is not one.
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/data/cp437.h"
#include "core/data/record_ref.h"
#include "core/editors/user_copy.h"
#include "core/export/export_files.h"
#include "core/refs/reference_index.h"

namespace qst::cli {
namespace {

namespace bt = qst::btrieve;
using core::GameFileId;

constexpr const char* kUsage =
    "  refs WORLD FILE KEY [--call-letters CC]\n"
    "                                 every place that refers to one record: FILE as the exporter's\n"
    "                                 boxes (Items, Monsters, Spells, Shops, Races, Classes, Rooms,\n"
    "                                 Actions, Messages, Textblocks, Users, Bankbooks); KEY its\n"
    "                                 number, MAP/ROOM for rooms, the BBS name for users, the name\n"
    "                                 for actions, OWNER at BANK for bankbooks\n";

constexpr std::int64_t kLow32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kHigh32 = std::numeric_limits<std::int32_t>::max();

// The record KEY names in `file`, or nullopt with `error` saying why not.
std::optional<core::RecordRef> RecordNamed(GameFileId file, const std::string& key, std::string& error) {
  core::RecordRef record;
  record.file = file;
  auto number = [&](const std::string& name, const std::string& text, std::int64_t low, std::int64_t high) {
    return WholeNumber(name, text, low, high, error);
  };
  switch (file) {
    case GameFileId::Race:
    case GameFileId::Class:
    case GameFileId::Spell: {
      // Numbers of 16 bits, as their editors show them.
      const auto n = number("KEY", key, 0, std::numeric_limits<std::uint16_t>::max());
      if (!n) return std::nullopt;
      record.number = *n;
      return record;
    }
    case GameFileId::Room: {
      const auto slash = key.find('/');
      if (slash == std::string::npos) {
        error = "KEY '" + key + "': a room is MAP/ROOM";
        return std::nullopt;
      }
      const auto map = number("MAP", key.substr(0, slash), kLow32, kHigh32);
      const auto room = map ? number("ROOM", key.substr(slash + 1), kLow32, kHigh32) : std::nullopt;
      if (!room) return std::nullopt;
      record.number = *map;
      record.second = *room;
      return record;
    }
    case GameFileId::User:
    case GameFileId::Action:
    case GameFileId::Bank: {
      std::string name = key;
      if (file == GameFileId::Bank) {
        const auto at = key.rfind(" at ");
        if (at == std::string::npos) {
          error = "KEY '" + key + "': a bankbook is OWNER at BANK";
          return std::nullopt;
        }
        const auto bank = number("BANK", key.substr(at + 4), kLow32, kHigh32);
        if (!bank) return std::nullopt;
        record.number = *bank;
        name = key.substr(0, at);
      }
      // The name as the file's key holds it: code page 437, up to its NUL
      // (a BBS name as typed, without leading spaces).
      const char* field = file == GameFileId::Action ? "Name" : file == GameFileId::User ? "BbsName" : "BBSName";
      const std::size_t width = core::SharedFieldMap(file).Find(field)->width;
      std::string stored = core::Utf8ToCp437(name);
      if (file == GameFileId::User) {
        const auto userKey = core::UserKeyFor(name);
        stored = userKey ? userKey->substr(0, userKey->find('\0')) : std::string(width + 1, ' ');
      }
      if (stored.empty() || stored.size() > width || stored.find('\0') != std::string::npos) {
        error = "KEY '" + key + "': a name of 1 to " + std::to_string(width) + " characters";
        return std::nullopt;
      }
      record.name = stored;
      return record;
    }
    default: {
      const auto n = number("KEY", key, kLow32, kHigh32);
      if (!n) return std::nullopt;
      record.number = *n;
      return record;
    }
  }
}

// Whether the record is in the world, and its name: a walk of its file.
// False on a read that fails, with the cause on `err`.
bool FindRecord(core::GameFileSet& files, const core::RecordRef& record, bool& found, std::string& name,
                std::ostream& err) {
  core::GameFile& f = files.file(record.file);
  found = false;
  bt::Status s = f.Call(bt::op::kGetFirst);
  for (; s == bt::status::kSuccess; s = f.Call(bt::op::kGetNext)) {
    core::RecordRef row = core::RecordOfRow(record.file, f.data.data());
    // Any part of a textblock stands for the block.
    if (record.file == GameFileId::Textblock) row.second = record.second;
    if (row == record) {
      found = true;
      name = core::RecordName(record.file, f.data);
      return true;
    }
  }
  if (s == bt::status::kEndOfFile) return true;
  err << "quillstone-cli: refs: " << f.FailureText(s) << "\n";
  return false;
}

int RunRefs(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "refs", error, kUsage);
  if (parsed->positional.size() != 3) {
    return RefuseWithUsage(err, "refs", "give the world folder, a file and a key", kUsage);
  }
  const core::ExportFile* file = core::ExportFileNamed(parsed->positional[1]);
  if (file == nullptr) {
    std::string names;
    for (const core::ExportFile& f : core::ExportFiles()) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return Refuse(err, "refs", "unknown file '" + parsed->positional[1] + "' (" + names + ")");
  }
  const auto record = RecordNamed(file->id, parsed->positional[2], error);
  if (!record) return Refuse(err, "refs", error);

  CliWorld world;
  if (!world.Open("refs", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  bool found = false;
  std::string name;
  if (!FindRecord(world.files, *record, found, name, err)) return kExitError;
  core::ReferenceIndex index;
  std::string why;
  if (index.Build(world.files, why) != bt::status::kSuccess) {
    err << "quillstone-cli: refs: " << why << "\n";
    return kExitError;
  }
  const std::vector<core::Reference> refs = index.To(*record);
  for (const core::Reference& r : refs) out << core::ReferenceText(r) << "\n";
  const std::string places = refs.empty()       ? std::string("nothing refers to")
                             : refs.size() == 1 ? std::string("1 place refers to")
                                                : std::to_string(refs.size()) + " places refer to";
  const std::string title = core::RecordTitle(*record, name);
  if (found) {
    out << places << " " << title << "\n";
  } else {
    out << title << " is not in the world; " << places << " it\n";
  }
  return kExitDone;
}

}  // namespace

CommandEntry RefsCommand() { return {"refs", kUsage, RunRefs}; }

}  // namespace qst::cli
