// Reading the values of a text-export file back into a game record: each
// column goes back through the inverse of the conversion the export wrote
// it with (the export's own column list and field map, ExportConversion),
// into the field the export read, with the writers the editors use (the
// clamping unsigned writers, the date and time parsers, the experience
// split, the textblock encoding, fixed-width text), and is checked against
// its field first: its range, the list a drop-down shows it from, its
// width. A value is written only when its text is not what the export
// writes for the stored record, so a round trip never rewrites a field.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "btrieve/key_spec.h"
#include "core/data/game_files.h"
#include "core/export/export_values.h"
#include "core/import/text_reader.h"
#include "core/records/records.h"

namespace qst::core {

// One in-memory record of a game file's own type, zeroed.
class RecordScratch {
 public:
  explicit RecordScratch(GameFileId file);
  void* get();
  const void* get() const;

 private:
  std::variant<RaceRecord, ClassRecord, SpellRecord, MonsterRecord, ItemRecord, ShopRecord, RoomRecord,
               MessageRecord, TextblockRecord, UserRecord, ActionRecord, BankRecord>
      record_;
};

class ColumnValues {
 public:
  // `key0`: the store's key 0, which names the key columns (without
  // segments: the key a new world lays down).
  ColumnValues(GameFileId file, const btrieve::KeyDefinition& key0);

  GameFileId file() const { return file_; }
  const BoundColumns& columns() const { return columns_; }
  std::size_t size() const { return columns_.size(); }
  // The header's names, in order.
  std::vector<std::string> names() const;
  // The columns whose fields key 0 covers, in column order.
  const std::vector<std::size_t>& keyColumns() const { return keyColumns_; }
  // The field-map entries of those columns.
  const std::vector<FieldEntry>& keyEntries() const { return keyEntries_; }

  // What the export writes for column `i` of `record`; false when it could
  // not write it (a sum beyond 16 bits).
  bool Exported(std::size_t i, const void* record, std::string& out) const;
  // The key columns of `record` as the export writes them, tab-separated.
  std::string KeyText(const void* record) const;

  // Puts the values of `text` into `record`, a record of the file's own
  // type (RecordScratch). `before` is the record as stored: a value whose
  // text is what the export writes for it is left as it is. Without
  // `before` (a new row) every value is written. Only the columns `which`
  // when given. Each value that cannot be read adds an error naming the
  // line and the column; false when there was one.
  bool Read(const TextRecord& text, void* record, const void* before, std::span<const std::size_t> which,
            const std::string& fileName, std::vector<ImportError>& errors) const;

 private:
  enum class Outcome { Kept, Written, Failed };
  Outcome ReadColumn(std::size_t i, const TextValue& value, void* record, const void* before,
                     std::string& why) const;

  GameFileId file_;
  BoundColumns columns_;
  std::vector<std::size_t> keyColumns_;
  std::vector<FieldEntry> keyEntries_;
  std::vector<std::size_t> all_;
};

}  // namespace qst::core
