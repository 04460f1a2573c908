#include "core/find/world_find.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/data/cp437.h"
#include "core/data/store_rows.h"
#include "core/editors/field_text.h"
#include "core/editors/textblock_text.h"
#include "core/records/records.h"
#include "core/refs/reference_index.h"

namespace qst::core {

namespace bt = qst::btrieve;

namespace {

// How many characters of the shown text a hit keeps on either side.
constexpr std::size_t kContextBefore = 30;
constexpr std::size_t kContextAfter = 40;
// How many rows go by between two looks at `keepGoing`.
constexpr std::size_t kRowsPerLook = 64;

// Code page 437 bytes folded for comparing without case: the ASCII letters
// and the accented capitals that have a small letter beside them in the
// code page.
struct FoldTable {
  std::array<char, 256> to{};
  FoldTable() {
    for (int b = 0; b < 256; ++b) to[static_cast<std::size_t>(b)] = static_cast<char>(b);
    for (int b = 'A'; b <= 'Z'; ++b) to[static_cast<std::size_t>(b)] = static_cast<char>(b - 'A' + 'a');
    const std::pair<std::uint8_t, std::uint8_t> pairs[] = {
        {0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84}, {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4},
    };
    for (const auto& [upper, lower] : pairs) to[upper] = static_cast<char>(lower);
  }
  char operator()(char c) const { return to[static_cast<std::uint8_t>(c)]; }
};

const FoldTable& Fold() {
  static const FoldTable table;
  return table;
}

std::string Folded(std::string_view bytes) {
  std::string out(bytes.size(), '\0');
  const FoldTable& fold = Fold();
  std::transform(bytes.begin(), bytes.end(), out.begin(), fold);
  return out;
}

// Two texts alike but for the case of their ASCII letters.
bool SameWithoutCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A whole number as typed: an optional minus sign and up to ten digits.
std::optional<std::int64_t> NumberOf(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  if (text.size() == i || text.size() - i > 10) return std::nullopt;
  std::int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return text.starts_with('-') ? -n : n;
}

// The files whose records are known by a number, and the field that holds
// it (rooms: the room number; the map goes with "MAP/ROOM").
const char* NumberFieldOf(GameFileId file) {
  switch (file) {
    case GameFileId::User:
    case GameFileId::Action:
    case GameFileId::Bank: return nullptr;
    case GameFileId::Room: return "RoomNumber";
    default: return "Number";
  }
}

bool IsTextblockText(GameFileId file, const FieldEntry& e) {
  return file == GameFileId::Textblock && std::strcmp(e.name, "Data") == 0;
}

// What the search looks for, prepared once.
class Pattern {
 public:
  explicit Pattern(const std::string& text) : text_(text), number_(NumberOf(text)) {
    // The characters as their bytes: what the editors show a byte as (the
    // pictures of the control codes included) stands for that byte.
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = Cp437ByteOfGlyph(NextUtf8(text, i));
      if (!byte) {
        possible_ = false;
        break;
      }
      bytes_ += static_cast<char>(*byte);
    }
    bytes_ = Folded(bytes_);
    if (const auto slash = text.find('/'); slash != std::string::npos) {
      const auto map = NumberOf(std::string_view(text).substr(0, slash));
      const auto room = NumberOf(std::string_view(text).substr(slash + 1));
      if (map && room) room_ = std::make_pair(*map, *room);
    }
  }

  // Where the text is in `shown` (CP437 bytes), without regard to case.
  std::size_t In(std::string_view shown, std::string& scratch) const {
    if (!possible_ || shown.size() < bytes_.size()) return std::string_view::npos;
    scratch.resize(shown.size());
    const FoldTable& fold = Fold();
    std::transform(shown.begin(), shown.end(), scratch.begin(), fold);
    return std::string_view(scratch).find(bytes_);
  }
  std::size_t size() const { return bytes_.size(); }
  // Whether a field showing `shown` (UTF-8) shows exactly the text.
  bool Equals(std::string_view shown) const { return SameWithoutCase(shown, text_); }
  const std::optional<std::int64_t>& number() const { return number_; }
  const std::optional<std::pair<std::int64_t, std::int64_t>>& room() const { return room_; }

 private:
  std::string text_;
  std::string bytes_;
  bool possible_ = true;
  std::optional<std::int64_t> number_;
  std::optional<std::pair<std::int64_t, std::int64_t>> room_;
};

// The shown text around a hit at `at` (CP437 bytes), as one line of UTF-8.
std::string ContextOf(std::string_view shown, std::size_t at, std::size_t length, bool textblock) {
  std::size_t from = at > kContextBefore ? at - kContextBefore : 0;
  std::size_t to = std::min(shown.size(), at + length + kContextAfter);
  // The text starts and ends at a word where there is one in reach.
  if (from > 0) {
    const std::size_t space = shown.find(' ', from);
    if (space != std::string_view::npos && space < at) from = space + 1;
  }
  if (to < shown.size()) {
    const std::size_t space = shown.rfind(' ', to);
    if (space != std::string_view::npos && space >= at + length) to = space;
  }
  // A line break of the box is not cut in two.
  if (textblock && from > 0 && shown[from - 1] == '\r' && shown[from] == '\n') ++from;
  if (textblock && to < shown.size() && shown[to - 1] == '\r' && shown[to] == '\n') ++to;
  const std::string_view piece = shown.substr(from, to - from);
  std::string text = textblock ? TextblockBoxText(piece) : Cp437ToUtf8(piece);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (from > 0) text = "\u2026" + text;
  if (to < shown.size()) text += "\u2026";
  return text;
}

// The fields a file is searched in: its text fields, or the fields named.
std::vector<const FieldEntry*> FieldsToSearch(GameFileId file, const std::string& field) {
  std::vector<const FieldEntry*> out;
  for (const FieldEntry& e : SharedFieldMap(file).entries()) {
    if (!field.empty()) {
      if (FieldIsNamed(file, e, field)) out.push_back(&e);
    } else if (e.type == FieldType::Text && std::strncmp(e.name, "Reserved", 8) != 0) {
      out.push_back(&e);
    }
  }
  return out;
}

std::vector<GameFileId> FilesOf(const FindRequest& request) {
  std::vector<GameFileId> files;
  for (const GameFileInfo& info : GameFileTable()) {
    if (request.only.empty() || std::find(request.only.begin(), request.only.end(), info.id) != request.only.end()) {
      files.push_back(info.id);
    }
  }
  return files;
}

// One file's search.
class FileSearch {
 public:
  FileSearch(GameFileId file, const FindRequest& request, const Pattern& pattern)
      : file_(file), pattern_(pattern), fields_(FieldsToSearch(file, request.field)) {
    const bool numbered = pattern.number() || (file == GameFileId::Room && pattern.room());
    if (request.field.empty() && numbered) {
      if (const char* name = NumberFieldOf(file)) numberEntry_ = SharedFieldMap(file).Find(name);
    }
  }

  // Tells of every hit in one row; the number of hits.
  std::size_t Row(std::span<const std::uint8_t> row, const std::function<void(const FindHit&)>& hit) {
    std::size_t found = 0;
    std::optional<FindHit> h;
    auto tell = [&](const FieldEntry& e, std::string context) {
      if (!h) {
        h.emplace();
        h->record = RecordOfRow(file_, row.data());
        h->name = RecordName(file_, row);
      }
      h->entry = &e;
      h->field = FieldName(e);
      h->context = std::move(context);
      if (hit) hit(*h);
      ++found;
    };
    if (numberEntry_ != nullptr && Fits(*numberEntry_, row) && NumberMatches(row)) {
      tell(*numberEntry_, ShownFieldText(file_, *numberEntry_, row.data()));
    }
    for (const FieldEntry* e : fields_) {
      if (!Fits(*e, row)) continue;
      if (e->type != FieldType::Text) {
        std::string shown = ShownFieldText(file_, *e, row.data());
        if (pattern_.Equals(shown)) tell(*e, std::move(shown));
        continue;
      }
      std::string_view shown = RowEntryText(*e, row.data());
      const bool textblock = IsTextblockText(file_, *e);
      if (textblock) {
        decoded_ = DecodeTextblockText(shown);
        shown = decoded_;
      } else {
        shown = shown.substr(0, std::min(shown.find('\0'), shown.size()));
      }
      const std::size_t at = pattern_.In(shown, scratch_);
      if (at != std::string_view::npos) tell(*e, ContextOf(shown, at, pattern_.size(), textblock));
    }
    return found;
  }

 private:
  static bool Fits(const FieldEntry& e, std::span<const std::uint8_t> row) {
    return std::size_t{e.rowOffset} + e.width <= row.size();
  }
  bool NumberMatches(std::span<const std::uint8_t> row) const {
    const RecordRef r = RecordOfRow(file_, row.data());
    switch (file_) {
      case GameFileId::Room:
        if (pattern_.room()) return r.number == pattern_.room()->first && r.second == pattern_.room()->second;
        return r.second == *pattern_.number();
      case GameFileId::Textblock:
        // A block's number belongs to its first part.
        return r.second == 0 && r.number == *pattern_.number();
      default:
        return r.number == *pattern_.number();
    }
  }

  GameFileId file_;
  const Pattern& pattern_;
  std::vector<const FieldEntry*> fields_;
  const FieldEntry* numberEntry_ = nullptr;
  std::string decoded_;
  std::string scratch_;
};

}  // namespace

bool FieldIsNamed(GameFileId file, const FieldEntry& entry, std::string_view name) {
  return SameWithoutCase(entry.name, name) || (entry.index >= 0 && SameWithoutCase(FieldName(entry), name)) ||
         SameWithoutCase(FieldLabel(file, entry), name);
}

std::string FindRequestProblem(const FindRequest& request) {
  if (request.text.empty()) return "no text to find";
  if (request.field.empty()) return {};
  for (const GameFileId file : FilesOf(request)) {
    if (!FieldsToSearch(file, request.field).empty()) return {};
  }
  return "no file searched has a field '" + request.field + "'";
}

FindOutcome FindInWorld(bt::RecordManager& reader, const StorePathList& paths, const FindRequest& request,
                        const std::function<void(const FindHit&)>& hit, const std::function<bool()>& keepGoing) {
  FindOutcome outcome;
  const Pattern pattern(request.text);
  for (const GameFileId file : FilesOf(request)) {
    if (keepGoing && !keepGoing()) {
      outcome.cancelled = true;
      return outcome;
    }
    FileSearch search(file, request, pattern);
    StoreReader store(reader);
    bt::Status s = store.Open(paths[static_cast<std::size_t>(file)]);
    StoredRow row;
    while (s == bt::status::kSuccess) {
      s = store.Next(row);
      if (s != bt::status::kSuccess) break;
      outcome.hits += search.Row(row.data, hit);
      if (++outcome.rows % kRowsPerLook == 0 && keepGoing && !keepGoing()) {
        outcome.cancelled = true;
        return outcome;
      }
    }
    if (s != bt::status::kEndOfFile) {
      outcome.status = s;
      outcome.why = store.message();
      return outcome;
    }
  }
  return outcome;
}

FindOutcome FindInWorld(bt::RecordManager& reader, GameFileSet& files, const FindRequest& request,
                        const std::function<void(const FindHit&)>& hit, const std::function<bool()>& keepGoing) {
  StorePathList paths;
  for (std::size_t i = 0; i < kGameFileCount; ++i) paths[i] = files.file(static_cast<GameFileId>(i)).Path;
  return FindInWorld(reader, paths, request, hit, keepGoing);
}

std::string FindHitText(const FindHit& hit) {
  return RecordTitle(hit.record, hit.name) + ": " + hit.field + ": " + hit.context;
}

}  // namespace qst::core
