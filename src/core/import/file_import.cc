#include "core/import/file_import.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "btrieve/key_value.h"
#include "core/data/runtime_error.h"
#include "core/demo/demo_world.h"
#include "core/export/export_files.h"
#include "core/import/column_values.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

std::string_view WithoutTrailingTabs(std::string_view text) {
  while (!text.empty() && text.back() == '\t') text.remove_suffix(1);
  return text;
}

// A row at least `length` long, for reading every field of it.
const std::uint8_t* Padded(const std::vector<std::uint8_t>& row, std::size_t length, std::vector<std::uint8_t>& scratch) {
  if (row.size() >= length) return row.data();
  scratch = row;
  scratch.resize(length, 0);
  return scratch.data();
}

// What a new row's key must hold beyond its field: the limits the editors'
// Insert puts on it.
struct NewRowLimit {
  GameFileId file;
  const char* field;
  const char* why;
};
constexpr NewRowLimit kNewRowLimits[] = {
    {GameFileId::Textblock, "Number", "a new textblock's number lies from -32768 to 32767: every keyed read carries it in 16 bits"},
    {GameFileId::Textblock, "PartNumber", "a new textblock's part lies from -32768 to 32767"},
    {GameFileId::Bank, "ShopNumber", "a new bankbook's bank is a shop, whose numbers lie from -32768 to 32767"},
};

class Importer {
 public:
  Importer(GameFileId file, const FileRows& stored, const ImportOptions& options, std::vector<ImportError>& errors)
      : file_(file),
        info_(ExportFileOf(file)),
        stored_(stored),
        options_(options),
        errors_(errors),
        map_(SharedFieldMap(file)),
        key0_(stored.key0.segments.empty() ? GameFileSpec(file).keys.front() : stored.key0),
        columns_(file, key0_),
        record_(file),
        before_(file),
        usedBy_(stored.rows.size(), 0) {}

  FileImport Run(std::string bytes) {
    const std::size_t errorsBefore = errors_.size();
    FileImport result;
    result.file = file_;
    result.textFile = info_.textFile;
    TextReader reader(std::move(bytes), {info_.textFile, columns_.names(), file_ == GameFileId::Textblock, true},
                      errors_);
    result.encoding = reader.encoding();
    result.emptyText = reader.empty();
    IndexStoredRows();

    // First every line whose key text is a stored row's, in order (rows the
    // export wrote alike, a name cut by a NUL and the same name whole, are
    // named by their lines in the same order); then the others.
    TextRecord text;
    RecordScratch keyRecord(file_);
    std::vector<TextRecord> others;
    while (reader.Next(text)) {
      ++result.textRows;
      if (text.overfull) {
        Overfull(text);
        continue;
      }
      if (!columns_.Read(text, keyRecord.get(), nullptr, columns_.keyColumns(), info_.textFile, errors_)) continue;
      const auto found = byText_.find(columns_.KeyText(keyRecord.get()));
      bool taken = false;
      if (found != byText_.end()) {
        for (std::size_t i : found->second) {
          if (usedBy_[i] != 0) continue;
          Take(i, text);
          taken = true;
          break;
        }
      }
      if (!taken) others.push_back(text);
    }
    for (const TextRecord& other : others) NewOrStored(other);

    std::stable_sort(errors_.begin() + static_cast<std::ptrdiff_t>(errorsBefore), errors_.end(),
                     [](const ImportError& a, const ImportError& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    result.errors = errors_.size() - errorsBefore;
    result.storedRows = stored_.rows.size();
    result.rowsAfter = stored_.rows.size() + added_.size() - Deleted();
    if (result.errors == 0) result.diff = Compared();
    return result;
  }

 private:
  void IndexStoredRows() {
    std::vector<std::uint8_t> padded;
    byText_.reserve(stored_.rows.size());
    byKey_.reserve(stored_.rows.size());
    for (std::size_t i = 0; i < stored_.rows.size(); ++i) {
      const StoredRow& row = stored_.rows[i];
      RowToStructEntries(Padded(row.data, map_.rowLength(), padded), columns_.keyEntries(), record_.get());
      byText_[columns_.KeyText(record_.get())].push_back(i);
      byKey_.emplace(KeyMatch(key0_, row.key), i);
    }
  }

  // Line `text` names stored row `i`: the row with the line's values over it.
  void Take(std::size_t i, const TextRecord& text) {
    usedBy_[i] = text.line;
    const std::vector<std::uint8_t>& data = stored_.rows[i].data;
    const std::uint8_t* row = Padded(data, map_.rowLength(), padded_);
    RowToStruct(row, map_, before_.get());
    // A line as the export writes the stored row changes nothing.
    line_.clear();
    bool exported = true;
    try {
      columns_.columns().AppendLine(line_, before_.get(), false);
    } catch (const RuntimeFailure&) {
      exported = false;
    }
    if (exported && WithoutTrailingTabs(text.raw) == WithoutTrailingTabs(line_)) return;
    RowToStruct(row, map_, record_.get());
    if (!columns_.Read(text, record_.get(), before_.get(), {}, info_.textFile, errors_)) return;
    std::vector<std::uint8_t> out(row, row + std::max<std::size_t>(data.size(), map_.rowLength()));
    StructToRow(out.data(), map_, record_.get());
    if (out != data) changed_[i] = std::move(out);
  }

  // A line with more values than columns. The export writes a text's tab
  // as it is, so a line whose bytes are what it writes for a stored row is
  // that row, unchanged; any other such line is refused, naming the text
  // columns a tab in which would make the line so.
  void Overfull(const TextRecord& text) {
    IndexOverfullRows();
    const auto found = byLine_.find(std::string(WithoutTrailingTabs(text.raw)));
    if (found != byLine_.end()) {
      for (std::size_t i : found->second) {
        if (usedBy_[i] != 0) continue;
        usedBy_[i] = text.line;
        return;
      }
      Duplicate(text, usedBy_[found->second.front()]);
      return;
    }
    std::string where;
    const std::vector<std::size_t> candidates = TabColumns(text);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const std::size_t i = candidates[k];
      where += std::string(k == 0 ? "" : " or ") + "column " + std::to_string(i + 1) + " \"" +
               columns_.columns().column(i).name + "\"";
    }
    std::string message = OverfullMessage(columns_.size());
    if (!where.empty()) message += "; a tab in the text of " + where + " would make it so";
    errors_.push_back({info_.textFile, text.line, columns_.size() + 1, {}, std::move(message)});
  }

  // The stored rows whose exported line holds more tabs than it has
  // columns, by that line (once, when a line first needs them).
  void IndexOverfullRows() {
    if (overfullIndexed_) return;
    overfullIndexed_ = true;
    RecordScratch record(file_);
    std::vector<std::uint8_t> padded;
    std::string line;
    for (std::size_t i = 0; i < stored_.rows.size(); ++i) {
      RowToStruct(Padded(stored_.rows[i].data, map_.rowLength(), padded), map_, record.get());
      line.clear();
      try {
        columns_.columns().AppendLine(line, record.get(), false);
      } catch (const RuntimeFailure&) {
        continue;
      }
      const auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
      if (tabs + 1 > columns_.size()) byLine_[std::string(WithoutTrailingTabs(line))].push_back(i);
    }
  }

  // The text columns that, holding the line's surplus values joined by
  // tabs, leave a line whose every value reads; every text column when
  // none does.
  std::vector<std::size_t> TabColumns(const TextRecord& text) const {
    const std::size_t extra = text.values.size() - columns_.size();
    std::vector<std::size_t> all, fitting;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_.columns().column(c).conversion != ExportConversion::Text) continue;
      all.push_back(c);
      TextRecord merged;
      merged.line = text.line;
      merged.raw = text.raw;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i != c) {
          merged.values.push_back(text.values[i < c ? i : i + extra]);
          continue;
        }
        TextValue joined = text.values[c];
        joined.decoded = std::string(joined.text());
        for (std::size_t k = 1; k <= extra; ++k) {
          joined.decoded += '\t';
          joined.decoded += text.values[c + k].text();
          joined.lossless = joined.lossless && text.values[c + k].lossless;
        }
        joined.isDecoded = true;
        merged.values.push_back(std::move(joined));
      }
      std::vector<std::uint8_t> row = NewRow(file_);
      RecordScratch fresh(file_);
      RowToStruct(row.data(), map_, fresh.get());
      std::vector<ImportError> ignored;
      if (columns_.Read(merged, fresh.get(), nullptr, {}, info_.textFile, ignored)) fitting.push_back(c);
    }
    return fitting.empty() ? all : fitting;
  }

  // A key the store numbers itself when a new row holds nothing in it (the
  // next free number): a line cannot ask for such a row, which each run of
  // the import would add again under another number. The columns that
  // hold it get the error.
  bool NumberedByTheStore(const TextRecord& text, const std::vector<std::uint8_t>& row) {
    std::vector<bt::KeyDefinition> keys{key0_};
    for (const bt::KeyDefinition& key : GameFileSpec(file_).keys) {
      if (key.number != 0) keys.push_back(key);
    }
    bool numbered = false;
    for (const bt::KeyDefinition& key : keys) {
      if (!key.autoIncrement()) continue;
      const bt::KeySegment& seg = key.primary();
      if (seg.offset + seg.length > row.size()) continue;
      const bool empty = std::all_of(row.begin() + seg.offset, row.begin() + seg.offset + seg.length,
                                     [&](std::uint8_t b) { return b == seg.nullValue; });
      if (!empty) continue;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        const FieldEntry& e = columns_.columns().entry(i);
        if (e.rowOffset >= seg.offset + seg.length || e.rowOffset + e.width <= seg.offset) continue;
        const std::string name = columns_.columns().column(i).name;
        errors_.push_back({info_.textFile, text.values[i].line, i + 1, name,
                           std::string(text.values[i].text()) + ": a new record whose " + name +
                               " is 0 is given the next free number by the store, so each import would add "
                               "another copy; give the record the number it is to have"});
        numbered = true;
      }
    }
    return numbered;
  }

  void Duplicate(const TextRecord& text, std::size_t line) {
    const std::size_t column = columns_.keyColumns().empty() ? 0 : columns_.keyColumns().front();
    errors_.push_back({info_.textFile, text.line, column + 1, columns_.columns().column(column).name,
                       "the record of line " + std::to_string(line) + " again: each record may have one line"});
  }

  // A line whose key text no unnamed stored row has: a stored row still,
  // when the store takes its key for that row's, else a new row.
  void NewOrStored(const TextRecord& text) {
    std::vector<std::uint8_t> row = NewRow(file_);
    RecordScratch fresh(file_);
    RowToStruct(row.data(), map_, fresh.get());
    if (!columns_.Read(text, fresh.get(), nullptr, {}, info_.textFile, errors_)) return;
    StructToRow(row.data(), map_, fresh.get());
    StoredRow added;
    bt::ExtractKeyBytes(key0_, row.data(), row.size(), added.key);
    const std::string identity = KeyMatch(key0_, added.key);
    if (const auto found = byKey_.find(identity); found != byKey_.end()) {
      if (usedBy_[found->second] == 0) {
        Take(found->second, text);
      } else {
        Duplicate(text, usedBy_[found->second]);
      }
      return;
    }
    if (const auto found = addedKeys_.find(identity); found != addedKeys_.end()) {
      Duplicate(text, found->second);
      return;
    }
    bool allowed = !NumberedByTheStore(text, row);
    for (const NewRowLimit& limit : kNewRowLimits) {
      if (limit.file != file_) continue;
      const FieldEntry* entry = map_.Find(limit.field);
      const std::int64_t v = EntryNumber(*entry, fresh.get());
      if (v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max()) continue;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_.columns().entry(i).rowOffset != entry->rowOffset) continue;
        errors_.push_back({info_.textFile, text.values[i].line, i + 1, columns_.columns().column(i).name,
                           std::to_string(v) + ": " + limit.why});
      }
      allowed = false;
    }
    if (!allowed) return;
    addedKeys_.emplace(identity, text.line);
    added.data = std::move(row);
    added_.push_back(std::move(added));
  }

  std::size_t Deleted() const {
    if (!options_.deleteMissing) return 0;
    return static_cast<std::size_t>(std::count(usedBy_.begin(), usedBy_.end(), std::size_t{0}));
  }

  // The rows the text asks for against the stored ones. The rows it leaves
  // as they are stored take no part: both sides are the rows that differ
  // (each stored row a line changes, and each one deleted, against the
  // rows the lines make of them and the new rows), so that a file of
  // 20,000 rooms with one changed is not copied whole to find that one.
  FileDiff Compared() {
    FileRows world;
    world.file = file_;
    world.key0 = stored_.key0;
    world.name = stored_.name;
    FileRows text;
    text.file = file_;
    text.key0 = stored_.key0;
    text.name = info_.textFile;
    for (std::size_t i = 0; i < stored_.rows.size(); ++i) {
      const auto found = changed_.find(i);
      if (found != changed_.end()) {
        world.rows.push_back(stored_.rows[i]);
        StoredRow row;
        bt::ExtractKeyBytes(key0_, found->second.data(), found->second.size(), row.key);
        row.data = std::move(found->second);
        text.rows.push_back(std::move(row));
      } else if (usedBy_[i] == 0 && options_.deleteMissing) {
        world.rows.push_back(stored_.rows[i]);
      }
    }
    for (StoredRow& row : added_) text.rows.push_back(std::move(row));
    FileDiff diff = CompareFileRows(world, text);
    diff.worldRows = stored_.rows.size();
    diff.otherRows = stored_.rows.size() + text.rows.size() - changed_.size() - Deleted();
    return diff;
  }

  GameFileId file_;
  const ExportFile& info_;
  const FileRows& stored_;
  const ImportOptions& options_;
  std::vector<ImportError>& errors_;
  const FieldMap& map_;
  bt::KeyDefinition key0_;
  ColumnValues columns_;
  RecordScratch record_;
  RecordScratch before_;
  std::vector<std::uint8_t> padded_;
  std::string line_;
  // The stored rows by the text of their key columns (in key order), and
  // by their key as the store compares it.
  std::unordered_map<std::string, std::vector<std::size_t>> byText_;
  std::unordered_map<std::string, std::size_t> byKey_;
  // The stored rows whose exported line has more values than columns, by
  // that line (trailing tabs left out).
  bool overfullIndexed_ = false;
  std::unordered_map<std::string, std::vector<std::size_t>> byLine_;
  // The line that names each stored row (0: none), and the rows it changes.
  std::vector<std::size_t> usedBy_;
  std::unordered_map<std::size_t, std::vector<std::uint8_t>> changed_;
  std::vector<StoredRow> added_;
  std::unordered_map<std::string, std::size_t> addedKeys_;
};

}  // namespace

std::vector<std::uint8_t> NewRow(GameFileId file) {
  std::vector<std::uint8_t> row(InfoOf(file).bufferLength, 0);
  if (file == GameFileId::Textblock) {
    TextblockRecord r{};
    std::copy(kTextblockKeyFiller.begin(), kTextblockKeyFiller.end(), r.Reserved2.begin());
    StructToRow(row.data(), SharedFieldMap(file), &r);
  }
  return row;
}

FileImport ImportTextFile(GameFileId file, std::string bytes, const FileRows& stored, const ImportOptions& options,
                          std::vector<ImportError>& errors) {
  Importer importer(file, stored, options, errors);
  return importer.Run(std::move(bytes));
}

}  // namespace qst::core
