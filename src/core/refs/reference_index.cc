/*
 * Keeps an in-memory reverse index from a record to the places that name it, and words those
 * places for reports and delete warnings. Build and Reload read stored rows through ReadFile,
 * which turns each into a Row by MakeRow; Add then files it under its own record in rowOf_ and
 * under each target in byTarget_. RowWritten and RowDeleted change single rows, while To and
 * CountTo answer from byTarget_ without reading a file. Slots hold positions in rows_, so the two
 * maps, live_, free_ and places_ have to change together. Reload uses the paths kept by the last
 * Build.
 */
#include "core/refs/reference_index.h"

#include <algorithm>
#include <functional>

#include "core/check/reference_fields.h"
#include "core/data/cp437.h"
#include "core/data/store_rows.h"
#include "core/editors/field_text.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kCrLf = "\r\n";

// The field each file's records are named by, or null.
const FieldEntry* NameFieldOf(GameFileId file) {
  // The table is filled once, on the first call, so later calls are only an array lookup.
  // Textblocks, users and bankbooks keep the null from the initializer.
  static const auto entries = [] {
    std::array<const FieldEntry*, kGameFileCount> e{};
    for (std::size_t i = 0; i < kGameFileCount; ++i) {
      const auto id = static_cast<GameFileId>(i);
      const FieldMap& map = SharedFieldMap(id);
      switch (id) {
        case GameFileId::Message: e[i] = map.Find("Line1"); break;
        case GameFileId::Textblock:
        case GameFileId::User:
        case GameFileId::Bank: break;
        default: e[i] = map.Find("Name"); break;
      }
    }
    return e;
  }();
  return entries[static_cast<std::size_t>(file)];
}

// Any part of a textblock stands for the block.
RecordRef Target(RecordRef record) {
  // Targets are filed in byTarget_ with part 0, so a lookup with part 1 would miss them unless the
  // part is cleared first.
  if (record.file == GameFileId::Textblock) record.second = 0;
  return record;
}

}  // namespace

std::string RecordName(GameFileId file, std::span<const std::uint8_t> row) {
  const FieldEntry* e = NameFieldOf(file);
  // A row that ends before the name field does gives an empty name instead of a read past its end.
  if (e == nullptr || std::size_t{e->rowOffset} + e->width > row.size()) return {};
  const std::string_view text = RowEntryText(*e, row.data());
  // A name that fills its field has no NUL: find then gives npos, and min turns that into the full
  // length.
  return std::string(text.substr(0, std::min(text.find('\0'), text.size())));
}

bool IsReferredTo(GameFileId file) {
  const auto fields = ReferenceFields();
  return std::any_of(fields.begin(), fields.end(), [file](const ReferenceField& f) { return f.to == file; });
}

std::string RecordTitle(const RecordRef& record, const std::string& name) {
  std::string text = std::string(InfoOf(record.file).entity) + " " + Cp437ToUtf8(RecordText(record));
  if (!name.empty()) text += " (" + Cp437ToUtf8(name) + ")";
  return text;
}

std::string ReferenceText(const Reference& ref) {
  return RecordTitle(ref.from, ref.fromName) + ": " + FieldLabel(ref.from.file, ref.field);
}

std::string DeleteWarningText(std::span<const Reference> refs, std::size_t named) {
  if (refs.empty()) return {};
  std::string text = refs.size() == 1 ? std::string("1 place refers to this record:")
                                      : std::to_string(refs.size()) + " places refer to this record:";
  // With 7 references and `named` 5, five lines are listed, then "and 2 more."; with 3 references
  // all three are listed and that last line is left out.
  const std::size_t shown = std::min(named, refs.size());
  for (std::size_t i = 0; i < shown; ++i) text += kCrLf + ReferenceText(refs[i]);
  if (shown < refs.size()) text += kCrLf + ("and " + std::to_string(refs.size() - shown) + " more.");
  text += kCrLf;
  text += kCrLf;
  text += refs.size() == 1 ? "It will refer to nothing once the record is deleted."
                           : "They will refer to nothing once the record is deleted.";
  return text;
}

std::size_t ReferenceIndex::RefHash::operator()(const RecordRef& r) const {
  std::size_t h = static_cast<std::size_t>(r.file);
  // Each step folds the earlier hash in, so order counts: 1/40 and 40/1 normally hash differently.
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<std::int64_t>{}(r.number));
  mix(std::hash<std::int64_t>{}(r.second));
  if (!r.name.empty()) mix(std::hash<std::string>{}(r.name));
  return h;
}

// own_ is declared before reader_ in the class and so is initialized first; the reference would
// otherwise bind through an empty pointer.
ReferenceIndex::ReferenceIndex() : own_(std::make_unique<bt::RecordManager>()), reader_(*own_) {}
ReferenceIndex::ReferenceIndex(bt::RecordManager& reader) : reader_(reader) {}
ReferenceIndex::~ReferenceIndex() = default;

// Returns false when the row names nothing. out.record is set even then, because RowWritten needs
// it to find and remove what the index held before.
bool ReferenceIndex::MakeRow(GameFileId file, std::span<const std::uint8_t> row, Row& out) {
  // A row shorter than its map reads as if padded with zeros.
  std::vector<std::uint8_t> padded;
  const std::size_t length = SharedFieldMap(file).rowLength();
  if (row.size() < length) {
    padded.assign(row.begin(), row.end());
    padded.resize(length, 0);
    row = padded;
  }
  // The buffer keeps its capacity between calls, which spares an allocation per row while whole
  // files are read. Its targets are moved out below.
  thread_local std::vector<RowReference> refs;
  RowReferences(file, row, refs);
  out.record = RecordOfRow(file, row.data());
  out.places.clear();
  if (refs.empty()) return false;
  out.name = RecordName(file, row);
  out.places.reserve(refs.size());
  for (RowReference& r : refs) out.places.push_back({std::move(r.target), r.entry, r.mapChange});
  return true;
}

// The record must not be in the index yet: a second Add would redirect rowOf_ and leave the old
// row's slots behind, counted twice. RowWritten removes the old row first, and Reload drops the
// file.
void ReferenceIndex::Add(Row row) {
  std::uint32_t at;
  if (!free_.empty()) {
    at = free_.back();
    free_.pop_back();
  } else {
    at = static_cast<std::uint32_t>(rows_.size());
    rows_.emplace_back();
    live_.push_back(false);
  }
  rowOf_[row.record] = at;
  // The slots and the count are taken from row.places, so both steps come before the row is moved
  // into rows_.
  for (std::uint32_t i = 0; i < row.places.size(); ++i) byTarget_[row.places[i].target].push_back({at, i});
  places_ += row.places.size();
  rows_[at] = std::move(row);
  live_[at] = true;
}

void ReferenceIndex::Remove(std::uint32_t at) {
  Row& row = rows_[at];
  for (std::uint32_t i = 0; i < row.places.size(); ++i) {
    const auto it = byTarget_.find(row.places[i].target);
    if (it == byTarget_.end()) continue;
    auto& slots = it->second;
    // Both numbers must match, since one row can name the same target more than once, as with two
    // exits to one room.
    const auto slot = std::find_if(slots.begin(), slots.end(), [&](const Slot& s) { return s.row == at && s.place == i; });
    if (slot != slots.end()) slots.erase(slot);
    if (slots.empty()) byTarget_.erase(it);
  }
  places_ -= row.places.size();
  // The key is read from the row itself, so this must precede the reset below.
  rowOf_.erase(row.record);
  row = Row{};
  live_[at] = false;
  free_.push_back(at);
}

// Sweeps byTarget_ once instead of searching the slots place by place as Remove does. The sweep
// must come first: it tells a slot's file from rows_, which the second loop resets.
void ReferenceIndex::DropFile(GameFileId file) {
  auto ofFile = [&](const Slot& s) { return rows_[s.row].record.file == file; };
  for (auto it = byTarget_.begin(); it != byTarget_.end();) {
    std::erase_if(it->second, ofFile);
    it = it->second.empty() ? byTarget_.erase(it) : std::next(it);
  }
  for (std::uint32_t at = 0; at < rows_.size(); ++at) {
    if (!live_[at] || rows_[at].record.file != file) continue;
    places_ -= rows_[at].places.size();
    rowOf_.erase(rows_[at].record);
    rows_[at] = Row{};
    live_[at] = false;
    free_.push_back(at);
  }
}

void ReferenceIndex::Clear() {
  rows_.clear();
  live_.clear();
  free_.clear();
  rowOf_.clear();
  byTarget_.clear();
  places_ = 0;
  built_ = false;
}

bt::Status ReferenceIndex::ReadFile(GameFileId file, std::vector<Row>& rows, std::string& why) {
  rows.clear();
  StoreReader reader(reader_);
  bt::Status s = reader.Open(paths_[static_cast<std::size_t>(file)]);
  StoredRow stored;
  Row row;
  // Rows without references are skipped. The loop ends on the first status other than success;
  // only end of file counts as a complete read, and any other discards the rows gathered so far.
  while (s == bt::status::kSuccess) {
    s = reader.Next(stored);
    if (s == bt::status::kSuccess && MakeRow(file, stored.data, row)) rows.push_back(std::move(row));
  }
  if (s == bt::status::kEndOfFile) return bt::status::kSuccess;
  rows.clear();
  why = reader.message();
  return s;
}

bt::Status ReferenceIndex::Build(const StorePaths& paths, std::string& why) {
  Clear();
  // Raised before reading, because a failed build also changes the index, by emptying it.
  ++version_;
  paths_ = paths;
  std::vector<Row> rows;
  for (std::size_t i = 0; i < kGameFileCount; ++i) {
    const auto file = static_cast<GameFileId>(i);
    if (!HoldsReferences(file)) continue;
    const bt::Status s = ReadFile(file, rows, why);
    if (s != bt::status::kSuccess) {
      Clear();
      return s;
    }
    for (Row& r : rows) Add(std::move(r));
  }
  built_ = true;
  return bt::status::kSuccess;
}

bt::Status ReferenceIndex::Build(GameFileSet& files, std::string& why) {
  StorePaths paths;
  for (std::size_t i = 0; i < kGameFileCount; ++i) paths[i] = files.file(static_cast<GameFileId>(i)).Path;
  return Build(paths, why);
}

bt::Status ReferenceIndex::Reload(GameFileId file, std::string& why) {
  if (!HoldsReferences(file)) return bt::status::kSuccess;
  std::vector<Row> rows;
  // The new rows are read in full before the old ones are dropped, so a failure leaves both the
  // index and the version unchanged.
  const bt::Status s = ReadFile(file, rows, why);
  if (s != bt::status::kSuccess) return s;
  DropFile(file);
  for (Row& r : rows) Add(std::move(r));
  ++version_;
  return bt::status::kSuccess;
}

void ReferenceIndex::RowWritten(GameFileId file, std::span<const std::uint8_t> row) {
  if (!HoldsReferences(file)) return;
  Row made;
  const bool holds = MakeRow(file, row, made);
  // The old row goes even when the new one holds no reference; otherwise places the record no
  // longer names would still be reported.
  if (const auto it = rowOf_.find(made.record); it != rowOf_.end()) Remove(it->second);
  if (holds) Add(std::move(made));
  ++version_;
}

void ReferenceIndex::RowDeleted(const RecordRef& record) {
  if (const auto it = rowOf_.find(record); it != rowOf_.end()) Remove(it->second);
  ++version_;
}

std::vector<Reference> ReferenceIndex::To(const RecordRef& record) const {
  std::vector<Reference> refs;
  const auto it = byTarget_.find(Target(record));
  if (it == byTarget_.end()) return refs;
  refs.reserve(it->second.size());
  for (const Slot& s : it->second) {
    const Row& row = rows_[s.row];
    const Place& p = row.places[s.place];
    refs.push_back({row.record, row.name, FieldName(*p.entry), p.entry->rowOffset, p.target, p.mapChange});
  }
  // Slots lie in the order they were added, which shifts as rows are rewritten, so the promised
  // order has to be made here.
  std::sort(refs.begin(), refs.end(), [](const Reference& a, const Reference& b) {
    if (!(a.from == b.from)) return RecordLess(a.from, b.from);
    return a.fieldOffset < b.fieldOffset;
  });
  return refs;
}

// Counts places, not records: a room with two exits to the same room adds 2.
std::size_t ReferenceIndex::CountTo(const RecordRef& record) const {
  const auto it = byTarget_.find(Target(record));
  return it == byTarget_.end() ? 0 : it->second.size();
}

}  // namespace qst::core
