// The references of the open world ("Used by"), as every window shares them:
// one index of the game files, read the first time a window asks (a view
// of the places that name a record, a delete's warning), and kept current
// by the windows that write rows. A row an editor writes or deletes is told
// to the index as it is written; a file a job wrote wholesale (a bulk run,
// the Deleter, the Mass Room Editor, a restore) is read again when the
// index is next asked.
//
// Nothing is read while the index is not asked for: a world opened and
// never asked about costs nothing, and rows written before the first
// question need no bookkeeping.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/data/game_files.h"
#include "core/data/record_ref.h"
#include "core/refs/reference_index.h"

namespace qst::gui {

class WorldReferences : public QObject {
  Q_OBJECT
 public:
  explicit WorldReferences(core::GameFileSet& files, QObject* parent = nullptr);
  ~WorldReferences() override;

  // Every place that names `record`, in the index's order; nothing when the
  // game files could not be read (`failure()` says why).
  std::optional<std::vector<core::Reference>> To(const core::RecordRef& record);
  // The index as it stands now, read first where it must be; null when
  // the game files could not be read.
  const core::ReferenceIndex* Current();
  // Why the last reading failed (the file and the record manager's words),
  // or empty.
  const std::string& failure() const { return failure_; }

  // A window wrote a row of `file`: `row` is the row as written, `before`
  // the record the row was before the write (a changed key drops the places
  // of the old record). Without `before`: a row inserted, or written under
  // its own key.
  void RowWritten(core::GameFileId file, std::span<const std::uint8_t> row,
                  const std::optional<core::RecordRef>& before = std::nullopt);
  // A window deleted the row of `record`.
  void RowDeleted(const core::RecordRef& record);
  // A job wrote `file` wholesale (or may have): its rows are read again
  // when the index is next asked.
  void FileWritten(core::GameFileId file);
  // The game files were opened again (another world perhaps): everything
  // is read anew when next asked.
  void Reset();

  // Whether the index has been read (for the tests: what was read when).
  bool built() const { return index_->built(); }
  // Rises with every change the windows may show (rows told, files read
  // again, a reset).
  std::uint64_t version() const { return version_; }

 Q_SIGNALS:
  // The places may have changed: views showing them look again.
  void changed();

 private:
  void Changed();

  core::GameFileSet& files_;
  std::unique_ptr<core::ReferenceIndex> index_;
  std::array<bool, core::kGameFileCount> stale_{};
  std::string failure_;
  std::uint64_t version_ = 0;
};

}  // namespace qst::gui
