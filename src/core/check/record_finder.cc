/*
 * Decides which references of one packed row name no record, by keyed reads instead of a full
 * scan. Judge splits the row into references and passes each to JudgeReference, whose questions
 * come back through Has and HasMap. These answer from remembered results where they can, and
 * otherwise go through Read, which opens a position block on first need. The first failed read is
 * kept in a member and ends the judging, and the blocks are closed on either return.
 */
#include "core/check/record_finder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "btrieve/db_file.h"
#include "core/data/status_text.h"
#include "core/records/key_bytes.h"
#include "core/records/records.h"

namespace qst::core {
namespace bt = qst::btrieve;

// The file set is held by reference and used up to the destructor, so it must outlive the finder.
RecordFinder::RecordFinder(GameFileSet& files) : files_(files) {}

RecordFinder::~RecordFinder() { CloseAll(); }

void RecordFinder::CloseAll() {
  for (Block& b : blocks_) {
    if (!b.open) continue;
    std::uint16_t length = 0;
    files_.manager().Call(bt::op::kClose, b.position.data(), nullptr, &length, nullptr, 0, 0);
    b.open = false;
  }
}

bt::Status RecordFinder::Read(GameFileId id, std::uint16_t operation, const std::uint8_t* key, std::size_t size) {
  GameFile& file = files_.file(id);
  Block& block = blocks_[static_cast<std::size_t>(id)];
  bt::RecordManager& manager = files_.manager();
  if (!block.open) {
    // The store the game file has open, through a position block of ours.
    key_.fill(0);
    // At most 255 of the 256 bytes are filled, so the path stays zero-terminated.
    std::memcpy(key_.data(), file.Path.data(), std::min(file.Path.size(), key_.size() - 1));
    std::uint16_t length = 0;
    const bt::Status s = manager.Call(bt::op::kOpen, block.position.data(), nullptr, &length, key_.data(),
                                      static_cast<std::uint8_t>(key_.size() - 1), bt::mode::kNormal);
    if (s != bt::status::kSuccess) return s;
    block.open = true;
  }
  key_.fill(0);
  std::memcpy(key_.data(), key, std::min(size, key_.size()));
  std::uint16_t length = static_cast<std::uint16_t>(buffer_.size());
  // Adding kKeyOnly makes it a key read: the answer is the status and the key left in key_, which
  // HasMap examines.
  return manager.Call(static_cast<std::uint16_t>(operation + bt::op::kKeyOnly), block.position.data(),
                      buffer_.data(), &length, key_.data(), 255, 0);
}

// The stamp is compared once per file and judging, as looked_ makes later calls return at once;
// Judge clears those flags.
RecordFinder::Known& RecordFinder::KnownOf(GameFileId id) {
  const auto at = static_cast<std::size_t>(id);
  Known& known = known_[at];
  if (looked_[at]) return known;
  looked_[at] = true;
  bt::DbFile* store = files_.manager().FileOf(files_.file(id).positionBlock.data());
  const auto stamp = store != nullptr ? store->Stamp() : std::nullopt;
  // Two absent stamps would compare equal, so a missing one must by itself drop the old answers.
  if (!stamp || stamp != known.stamp) {
    known.records.clear();
    known.maps.clear();
  }
  known.stamp = stamp;
  return known;
}

std::optional<bool> RecordFinder::Has(const RecordRef& record) {
  Known& known = KnownOf(record.file);
  if (const auto it = known.records.find(record); it != known.records.end()) return it->second;
  // Files without their store open are not asked: their references are not
  // judged.
  if (!files_.file(record.file).open) return true;
  std::uint8_t bytes[32] = {};
  std::size_t size = 4;
  switch (record.file) {
    case GameFileId::Room: {
      const RoomKey key{static_cast<std::int32_t>(record.number), static_cast<std::int32_t>(record.second)};
      key.Write(bytes);
      size = RoomKey::kSize;
      break;
    }
    case GameFileId::Textblock: {
      // Copied from the set's key so that its remaining fields keep their values; only number and
      // part are replaced.
      TextblockKey key = files_.textblockKey;
      key.Number = static_cast<std::int16_t>(record.number);
      key.PartNumber = 0;
      key.Write(bytes);
      size = TextblockKey::kSize;
      break;
    }
    case GameFileId::Race:
    case GameFileId::Class:
    case GameFileId::Spell:
      PutLittleEndian16(bytes, static_cast<std::int16_t>(static_cast<std::uint16_t>(record.number)));
      size = 2;
      break;
    case GameFileId::User:
    case GameFileId::Action:
    case GameFileId::Bank:
      // Named by text: the editors type no such references in number boxes.
      return true;
    default:
      PutLittleEndian32(bytes, static_cast<std::int32_t>(record.number));
      break;
  }
  const bt::Status s = Read(record.file, bt::op::kGetEqual, bytes, size);
  // Key not found is an answer, remembered as false below; any other failure is not stored, so a
  // later judging reads again.
  if (s != bt::status::kSuccess && s != bt::status::kKeyNotFound) {
    failed_ = s;
    why_ = files_.file(record.file).Entity + ": " + StatusText(s, files_.manager().lastMessage());
    return std::nullopt;
  }
  return known.records[record] = s == bt::status::kSuccess;
}

std::optional<bool> RecordFinder::HasMap(std::int32_t map) {
  Known& known = KnownOf(GameFileId::Room);
  if (const auto it = known.maps.find(map); it != known.maps.end()) return it->second;
  if (!files_.file(GameFileId::Room).open) return true;
  // The first room at or after room "minus infinity" of the map.
  const RoomKey key{map, std::numeric_limits<std::int32_t>::min()};
  std::uint8_t bytes[RoomKey::kSize];
  key.Write(bytes);
  const bt::Status s = Read(GameFileId::Room, bt::op::kGetGreaterOrEqual, bytes, sizeof bytes);
  if (s != bt::status::kSuccess && s != bt::status::kEndOfFile && s != bt::status::kKeyNotFound) {
    failed_ = s;
    why_ = files_.file(GameFileId::Room).Entity + ": " + StatusText(s, files_.manager().lastMessage());
    return std::nullopt;
  }
  return known.maps[map] = s == bt::status::kSuccess && RoomKey::Read(key_.data()).MapNumber == map;
}

bt::Status RecordFinder::Judge(GameFileId file, std::span<const std::uint8_t> row, std::vector<BrokenReference>& out,
                               std::string& why) {
  out.clear();
  failed_ = 0;
  looked_.fill(false);
  RowReferences(file, row, refs_);
  const RecordRef from = RecordOfRow(file, row.data());
  // A failed read stops the judging: its verdict counts as "there".
  auto has = [this](const RecordRef& r) { return failed_ != 0 || Has(r).value_or(true); };
  auto hasMap = [this](std::int32_t m) { return failed_ != 0 || HasMap(m).value_or(true); };
  for (const RowReference& ref : refs_) {
    const std::optional<FindingKind> kind = JudgeReference(from, ref, has, hasMap);
    // Tested before the finding is used, since a verdict reached after a failure rests on assumed
    // answers.
    if (failed_ != 0) {
      CloseAll();
      why = why_;
      return failed_;
    }
    if (!kind || SeverityOf(*kind) != Severity::Broken) continue;
    out.push_back({ref.entry, *kind, BrokenReferenceText(*kind, ref.target)});
  }
  CloseAll();
  return bt::status::kSuccess;
}

}  // namespace qst::core
