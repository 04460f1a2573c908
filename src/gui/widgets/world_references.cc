#include "gui/widgets/world_references.h"

#include "btrieve/status.h"

namespace qst::gui {

WorldReferences::WorldReferences(core::GameFileSet& files, QObject* parent)
    : QObject(parent), files_(files), index_(std::make_unique<core::ReferenceIndex>()) {}

WorldReferences::~WorldReferences() = default;

const core::ReferenceIndex* WorldReferences::Current() {
  std::string why;
  if (!index_->built()) {
    stale_.fill(false);
    if (index_->Build(files_, why) != btrieve::status::kSuccess) {
      failure_ = why;
      return nullptr;
    }
    failure_.clear();
    return index_.get();
  }
  for (std::size_t i = 0; i < stale_.size(); ++i) {
    if (!stale_[i]) continue;
    if (index_->Reload(static_cast<core::GameFileId>(i), why) != btrieve::status::kSuccess) {
      // The file stays to be read again; until it can be, nothing is told
      // from an index that may be wrong about it.
      failure_ = why;
      return nullptr;
    }
    stale_[i] = false;
  }
  failure_.clear();
  return index_.get();
}

std::optional<std::vector<core::Reference>> WorldReferences::To(const core::RecordRef& record) {
  const core::ReferenceIndex* index = Current();
  if (index == nullptr) return std::nullopt;
  return index->To(record);
}

void WorldReferences::RowWritten(core::GameFileId file, std::span<const std::uint8_t> row,
                                 const std::optional<core::RecordRef>& before) {
  // An index not read yet reads the row as it is now when it is; a file to
  // be read again reads it then.
  if (!index_->built() || stale_[static_cast<std::size_t>(file)]) return;
  if (before && !(*before == core::RecordOfRow(file, row.data()))) index_->RowDeleted(*before);
  index_->RowWritten(file, row);
  Changed();
}

void WorldReferences::RowDeleted(const core::RecordRef& record) {
  if (!index_->built() || stale_[static_cast<std::size_t>(record.file)]) return;
  index_->RowDeleted(record);
  Changed();
}

void WorldReferences::FileWritten(core::GameFileId file) {
  if (!index_->built()) return;
  stale_[static_cast<std::size_t>(file)] = true;
  Changed();
}

void WorldReferences::Reset() {
  index_ = std::make_unique<core::ReferenceIndex>();
  stale_.fill(false);
  failure_.clear();
  Changed();
}

void WorldReferences::Changed() {
  ++version_;
  Q_EMIT changed();
}

}  // namespace qst::gui
