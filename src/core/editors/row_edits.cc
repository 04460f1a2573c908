/*
 * Compares three states of a row field by field: as shown, as edited, and as it stands now. The
 * constructor works out what the operator changed; Unanswered picks the changed fields where the
 * present row holds a third value, Ask stores a decision for each, and Into lays the operator's
 * fields over the present row. Into does no asking, so Unanswered and Ask have to run first on the
 * same row.
 */
#include "core/editors/row_edits.h"

#include <algorithm>
#include <cstring>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/prompter.h"
#include "core/editors/field_text.h"

namespace qst::core {

namespace {

// A field that runs past the row's end gives an empty span, so it equals another missing field but
// differs from a present one.
RowBytes BytesOf(const FieldEntry& e, RowBytes row) {
  if (static_cast<std::size_t>(e.rowOffset) + e.width > row.size()) return {};
  return row.subspan(e.rowOffset, e.width);
}

bool SameBytes(RowBytes a, RowBytes b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

}  // namespace

std::vector<std::size_t> FieldsThatDiffer(const FieldMap& map, RowBytes a, RowBytes b) {
  std::vector<std::size_t> fields;
  const auto& entries = map.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!SameBytes(BytesOf(entries[i], a), BytesOf(entries[i], b))) fields.push_back(i);
  }
  return fields;
}

std::string FieldValueText(GameFileId file, const FieldEntry& entry, RowBytes row) {
  if (static_cast<std::size_t>(entry.rowOffset) + entry.width > row.size()) return {};
  const std::string text = ShownFieldText(file, entry, row.data());
  return entry.type == FieldType::Text ? "\"" + text + "\"" : text;
}

RowEdits::RowEdits(GameFileId file, const FieldMap& map, std::vector<std::uint8_t> shown,
                   std::vector<std::uint8_t> edited)
    : file_(file),
      map_(map), shown_(std::move(shown)), edited_(std::move(edited)) {
  // Uses the members, as the parameters were already moved from in the initialiser list.
  changed_ = FieldsThatDiffer(map_, shown_, edited_);
}

bool RowEdits::Differs(std::size_t field, RowBytes a, RowBytes b) const {
  const FieldEntry& e = map_.entries()[field];
  return !SameBytes(BytesOf(e, a), BytesOf(e, b));
}

bool RowEdits::ChangedOutside(RowBytes now) const { return !FieldsThatDiffer(map_, shown_, now).empty(); }

std::vector<std::size_t> RowEdits::Unanswered(RowBytes now) const {
  std::vector<std::size_t> open;
  for (const std::size_t field : changed_) {
    // Shown 10 and edited 15: a stored 10 was left alone and a stored 15 already agrees, so only
    // another value such as 12 needs an answer.
    if (!Differs(field, shown_, now) || !Differs(field, edited_, now)) continue;
    const auto answer = answers_.find(field);
    const FieldEntry& e = map_.entries()[field];
    // An answer given for 12 doesn't cover a later 13, so that field is asked about again.
    if (answer != answers_.end() && SameBytes(answer->second.theirs, BytesOf(e, now))) continue;
    open.push_back(field);
  }
  return open;
}

void RowEdits::Ask(const std::vector<std::size_t>& fields, RowBytes now, Prompter& prompter) {
  for (const std::size_t field : fields) {
    const FieldEntry& e = map_.entries()[field];
    const std::string theirs = FieldValueText(file_, e, now);
    const std::string yours = FieldValueText(file_, e, edited_);
    const std::string question = "Another program changed " + FieldName(e) +
                                 " of this record since it was shown.\r\n\r\nStored now: " + theirs +
                                 "\r\nYour value: " + yours + "\r\n\r\nKeep the stored value " + theirs +
                                 "? (No writes your value " + yours + ".)";
    // Anything but a clear No keeps the stored value.
    const bool keep = prompter.ask(question, "Changed by Another Program", Buttons::YesNo, Answer::Yes,
                                   Icon::Question) != Answer::No;
    const RowBytes stored = BytesOf(e, now);
    answers_[field] = {std::vector<std::uint8_t>(stored.begin(), stored.end()), keep};
  }
}

std::vector<std::uint8_t> RowEdits::Into(std::vector<std::uint8_t> now) const {
  for (const std::size_t field : changed_) {
    const auto answer = answers_.find(field);
    if (answer != answers_.end() && answer->second.keepTheirs) continue;
    const FieldEntry& e = map_.entries()[field];
    // memcpy would write past the end of a row too short for the field.
    if (static_cast<std::size_t>(e.rowOffset) + e.width > now.size()) continue;
    std::memcpy(now.data() + e.rowOffset, edited_.data() + e.rowOffset, e.width);
  }
  return now;
}

}  // namespace qst::core
