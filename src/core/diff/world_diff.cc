#include "core/diff/world_diff.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

#include "btrieve/file_names.h"
#include "btrieve/key_value.h"
#include "core/data/prompter.h"
#include "core/data/world_folder.h"
#include "core/editors/field_text.h"

namespace qst::core {
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

std::string Hex(const std::vector<std::uint8_t>& row, std::size_t from, std::size_t to) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += ' ';
    if (i >= row.size()) {
      out += "--";
      continue;
    }
    out += digits[row[i] >> 4];
    out += digits[row[i] & 15];
  }
  return out;
}

std::string ByteRange(std::size_t from, std::size_t to) {
  return to - from == 1 ? "byte " + std::to_string(from)
                        : "bytes " + std::to_string(from) + "-" + std::to_string(to - 1);
}

bool Differs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t i) {
  if (i >= a.size() || i >= b.size()) return true;
  return a[i] != b[i];
}

// A row padded with zero bytes to at least `length`, for reading fields a
// short row lacks.
const std::uint8_t* Padded(const std::vector<std::uint8_t>& row, std::size_t length, std::vector<std::uint8_t>& scratch) {
  if (row.size() >= length) return row.data();
  scratch = row;
  scratch.resize(length, 0);
  return scratch.data();
}

}  // namespace

std::string KeyMatch(const bt::KeyDefinition& key0, const std::string& keyBytes) {
  if (key0.segments.empty() || keyBytes.size() < key0.length()) return "r" + keyBytes;
  const bt::KeyValue v = bt::EncodeKey(key0, reinterpret_cast<const std::uint8_t*>(keyBytes.data()));
  std::string out(1, static_cast<char>('0' + static_cast<int>(v.kind)));
  switch (v.kind) {
    case bt::KeyValue::Kind::Integer: out.append(reinterpret_cast<const char*>(&v.integer), sizeof v.integer); break;
    case bt::KeyValue::Kind::Real: out.append(reinterpret_cast<const char*>(&v.real), sizeof v.real); break;
    case bt::KeyValue::Kind::Text:
    case bt::KeyValue::Kind::Blob: out += v.bytes; break;
    case bt::KeyValue::Kind::Null: out += keyBytes; break;  // null keys are told apart by their bytes
  }
  return out;
}

const char* RowChangeText(RowChangeKind kind) {
  switch (kind) {
    case RowChangeKind::Changed: return "changed";
    case RowChangeKind::OnlyInWorld: return "only in the world";
    case RowChangeKind::OnlyInOther: return "only in the other";
  }
  return "";
}

std::vector<FieldChange> CompareRowFields(GameFileId file, const std::vector<std::uint8_t>& world,
                                          const std::vector<std::uint8_t>& other) {
  std::vector<FieldChange> changes;
  const FieldMap& map = SharedFieldMap(file);
  const std::size_t mapped = map.rowLength();
  std::vector<std::uint8_t> worldScratch, otherScratch;
  const std::uint8_t* w = Padded(world, mapped, worldScratch);
  const std::uint8_t* o = Padded(other, mapped, otherScratch);
  for (const FieldEntry& e : map.entries()) {
    bool differs = std::memcmp(w + e.rowOffset, o + e.rowOffset, e.width) != 0;
    // A field the shorter row does not reach differs even when the padding
    // happens to match it.
    if (!differs && (e.rowOffset + e.width > world.size()) != (e.rowOffset + e.width > other.size())) differs = true;
    if (!differs) continue;
    FieldChange c;
    c.field = FieldName(e);
    c.offset = e.rowOffset;
    c.width = e.width;
    c.world = ShownFieldText(file, e, w);
    c.other = ShownFieldText(file, e, o);
    if (c.world == c.other) {
      // Shown alike, stored otherwise: the stored values follow.
      if (e.type == FieldType::Text) {
        std::size_t first = e.rowOffset, last = e.rowOffset + e.width;
        while (first < last && w[first] == o[first]) ++first;
        while (last > first && w[last - 1] == o[last - 1]) --last;
        const auto from = first - e.rowOffset, to = last - e.rowOffset;
        const std::string where = " [" + ByteRange(from, to) + ": ";
        c.world += where + Hex(std::vector<std::uint8_t>(w + first, w + last), 0, last - first) + "]";
        c.other += where + Hex(std::vector<std::uint8_t>(o + first, o + last), 0, last - first) + "]";
      } else {
        c.world += " (stored " + std::to_string(RowEntryNumber(e, w)) + ")";
        c.other += " (stored " + std::to_string(RowEntryNumber(e, o)) + ")";
      }
    }
    changes.push_back(std::move(c));
  }
  // Behind the mapped row: each run of differing bytes.
  const std::size_t end = std::max(world.size(), other.size());
  for (std::size_t i = mapped; i < end;) {
    if (!Differs(world, other, i)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < end && Differs(world, other, j)) ++j;
    FieldChange c;
    c.field = ByteRange(i, j);
    c.offset = static_cast<std::uint16_t>(i);
    c.width = static_cast<std::uint16_t>(j - i);
    c.world = Hex(world, i, j);
    c.other = Hex(other, i, j);
    c.outsideFields = true;
    changes.push_back(std::move(c));
    i = j;
  }
  return changes;
}

namespace {

// Pairs the rows of the two sides of one file by their key 0 as they come,
// one side's rows in any order against the other's, and records what
// differs. Rows that come in the same order on both sides (two stores walked
// by key) pair at once and are never kept; a row that finds no partner yet
// waits for one, and the rows still waiting at the end are on one side
// only. Rows of the same key on one side (a key that allows duplicates) pair
// with the other side's rows of that key in the order they come.
class RowMatcher {
 public:
  RowMatcher(GameFileId file, const bt::KeyDefinition& worldKey, const bt::KeyDefinition& otherKey, FileDiff& diff)
      : file_(file),
        worldKey_(worldKey),
        otherKey_(otherKey),
        sameKeys_(worldKey == otherKey),
        mapped_(SharedFieldMap(file).rowLength()),
        diff_(diff) {}

  // One row from each side, either of them missing (null) once its side has
  // no more rows. A row that has to wait is copied.
  void Take(const StoredRow* world, const StoredRow* other) {
    if (world != nullptr && other != nullptr && sameKeys_ && world->key == other->key) {
      Pair(*world, *other);
      return;
    }
    if (world != nullptr) Arrive(*world, worldKey_, waitingOther_, waitingWorld_, true);
    if (other != nullptr) Arrive(*other, otherKey_, waitingWorld_, waitingOther_, false);
  }

  // The rows still waiting are on one side only; the changes in the order
  // the editors list the records.
  void Finish() {
    for (auto* waiting : {&waitingWorld_, &waitingOther_}) {
      const bool world = waiting == &waitingWorld_;
      for (auto& [key, rows] : *waiting) {
        for (StoredRow& row : rows) OneSide(row, world);
      }
      waiting->clear();
    }
    std::stable_sort(diff_.rows.begin(), diff_.rows.end(), [](const RowChange& a, const RowChange& b) {
      if (RecordLess(a.record, b.record)) return true;
      if (RecordLess(b.record, a.record)) return false;
      return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
  }

 private:
  using Waiting = std::unordered_map<std::string, std::vector<StoredRow>>;

  void Arrive(const StoredRow& row, const bt::KeyDefinition& key, Waiting& partners, Waiting& waiting, bool world) {
    std::string match = KeyMatch(key, row.key);
    const auto it = partners.find(match);
    if (it == partners.end()) {
      waiting[std::move(match)].push_back(row);
      return;
    }
    StoredRow partner = std::move(it->second.front());
    it->second.erase(it->second.begin());
    if (it->second.empty()) partners.erase(it);
    if (world) {
      Pair(row, partner);
    } else {
      Pair(partner, row);
    }
  }

  void Pair(const StoredRow& world, const StoredRow& other) {
    if (world.data == other.data) return;
    RowChange c = Change(RowChangeKind::Changed, world);
    c.world = world.data;
    c.other = other.data;
    c.fields = CompareRowFields(file_, world.data, other.data);
    diff_.rows.push_back(std::move(c));
  }

  void OneSide(StoredRow& row, bool world) {
    RowChange c = Change(world ? RowChangeKind::OnlyInWorld : RowChangeKind::OnlyInOther, row);
    (world ? c.world : c.other) = std::move(row.data);
    diff_.rows.push_back(std::move(c));
  }

  RowChange Change(RowChangeKind kind, const StoredRow& row) {
    RowChange c;
    c.file = file_;
    c.kind = kind;
    c.record = RecordOfRow(file_, Padded(row.data, mapped_, scratch_));
    c.key = row.key;
    return c;
  }

  GameFileId file_;
  const bt::KeyDefinition& worldKey_;
  const bt::KeyDefinition& otherKey_;
  bool sameKeys_;
  std::size_t mapped_;
  FileDiff& diff_;
  Waiting waitingWorld_, waitingOther_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace

FileDiff CompareFileRows(const FileRows& world, const FileRows& other) {
  FileDiff diff;
  diff.file = world.file;
  diff.worldName = world.name;
  diff.otherName = other.name;
  diff.worldRows = world.rows.size();
  diff.otherRows = other.rows.size();
  RowMatcher matcher(world.file, world.key0, other.key0, diff);
  for (std::size_t i = 0; i < std::max(world.rows.size(), other.rows.size()); ++i) {
    matcher.Take(i < world.rows.size() ? &world.rows[i] : nullptr, i < other.rows.size() ? &other.rows[i] : nullptr);
  }
  matcher.Finish();
  return diff;
}

bool WorldDiff::equal() const {
  return std::all_of(files.begin(), files.end(), [](const FileDiff& f) { return f.equal(); });
}

std::size_t WorldDiff::changedRows() const {
  std::size_t n = 0;
  for (const FileDiff& f : files) n += f.rows.size();
  return n;
}

bt::Status ReadFileRows(bt::RecordManager& manager, GameFileId file, const fs::path& store, FileRows& rows,
                        std::string& why) {
  rows = FileRows{};
  rows.file = file;
  StoreReader reader(manager);
  bt::Status s = reader.Open(store);
  rows.key0 = reader.key0();
  rows.name = reader.store().filename().string();
  StoredRow row;
  while (s == bt::status::kSuccess) {
    s = reader.Next(row);
    if (s == bt::status::kSuccess) rows.rows.push_back(std::move(row));
  }
  if (s == bt::status::kEndOfFile) return bt::status::kSuccess;
  rows.rows.clear();
  why = reader.message();
  return s;
}

namespace {

// The one set of call letters of `folder`, or a refusal naming the folder.
std::optional<std::string> OneSet(const fs::path& folder, std::string& why) {
  const auto sets = CallLettersInFolder(folder);
  if (sets.size() == 1) return sets.front();
  if (sets.empty()) {
    why = folder.string() + ": no game files here";
  } else {
    why = folder.string() + ": several sets of game files (call letters";
    for (const auto& s : sets) why += " " + s;
    why += "); name the call letters of the one to compare";
  }
  return std::nullopt;
}

// The game file `info` of call letters `letters` in `folder`: its .DB, or
// the .DAT it would be made from; nullopt when neither is there. A folder
// by either name stands in the file's place, so that reading it fails
// naming it: it is no file the folder lacks.
std::optional<fs::path> GameFileIn(const fs::path& folder, const std::string& letters, const GameFileInfo& info) {
  const bt::StoreLocation where = bt::LocateStore(folder / ("w" + CallLetters(letters) + info.suffix));
  if (where.dbExists) return where.db;
  if (where.datExists) return where.dat;
  std::error_code ec;
  for (const fs::path& p : {where.db, where.dat}) {
    if (fs::is_directory(p, ec)) return p;
  }
  return std::nullopt;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Walks the two stores of one game file side by side, both by key 0, and
// compares their rows as they come: only the rows that differ are kept.
bt::Status CompareStores(bt::RecordManager& manager, GameFileId file, const fs::path& ours, const fs::path& theirs,
                         FileDiff& diff, std::string& why, Progress* progress) {
  StoreReader world(manager), other(manager);
  for (StoreReader* reader : {&world, &other}) {
    if (const bt::Status s = reader->Open(reader == &world ? ours : theirs); s != bt::status::kSuccess) {
      why = reader->message();
      return s;
    }
  }
  diff = FileDiff{};
  diff.file = file;
  diff.worldName = world.store().filename().string();
  diff.otherName = other.store().filename().string();
  RowMatcher matcher(file, world.key0(), other.key0(), diff);
  StoredRow mine, theirsRow;
  bool worldLeft = true, otherLeft = true;
  // Reads the next row of one side: false at its end or on a failure.
  auto next = [&](StoreReader& reader, StoredRow& row, bool& left, std::size_t& count, bt::Status& failed) {
    if (!left) return false;
    const bt::Status s = reader.Next(row);
    if (s == bt::status::kSuccess) {
      ++count;
      return true;
    }
    left = false;
    if (s != bt::status::kEndOfFile) {
      failed = s;
      why = reader.message();
    }
    return false;
  };
  bt::Status failed = bt::status::kSuccess;
  for (std::size_t step = 1; worldLeft || otherLeft; ++step) {
    const bool hasMine = next(world, mine, worldLeft, diff.worldRows, failed);
    const bool hasTheirs = next(other, theirsRow, otherLeft, diff.otherRows, failed);
    if (failed != bt::status::kSuccess) {
      diff = FileDiff{};
      return failed;
    }
    matcher.Take(hasMine ? &mine : nullptr, hasTheirs ? &theirsRow : nullptr);
    if (progress != nullptr && step % 1024 == 0) {
      progress->pump();
      if (progress->cancelled()) return bt::status::kSuccess;
    }
  }
  matcher.Finish();
  return bt::status::kSuccess;
}

}  // namespace

bt::Status DiffWorlds(const DiffRequest& request, WorldDiff& diff, std::string& why, Progress* progress) {
  diff = WorldDiff{};
  diff.world = request.world;
  diff.other = request.other;
  std::error_code ec;
  for (const fs::path& folder : {request.world, request.other}) {
    if (!fs::is_directory(folder, ec)) {
      why = folder.string() + ": no such folder";
      return bt::status::kFileNotFound;
    }
  }
  std::optional<std::string> letters = request.callLetters ? std::optional(Lower(*request.callLetters))
                                                           : OneSet(request.world, why);
  if (!letters) return bt::status::kInvalidFileName;
  diff.callLetters = *letters;
  std::string otherLetters = *letters;
  const auto otherSets = CallLettersInFolder(request.other);
  if (std::find(otherSets.begin(), otherSets.end(), *letters) == otherSets.end()) {
    const auto one = OneSet(request.other, why);
    if (!one) return bt::status::kInvalidFileName;
    otherLetters = *one;
  }

  std::vector<const GameFileInfo*> wanted;
  for (const GameFileInfo& info : GameFileTable()) {
    if (request.only.empty() || std::find(request.only.begin(), request.only.end(), info.id) != request.only.end()) {
      wanted.push_back(&info);
    }
  }
  bt::RecordManager manager;
  // The files both folders hold, each found before any is read.
  struct Pair {
    GameFileId id;
    fs::path ours, theirs;
  };
  std::vector<Pair> pairs;
  for (const GameFileInfo* info : wanted) {
    const auto theirs = GameFileIn(request.other, otherLetters, *info);
    if (!theirs) {
      diff.notCompared.push_back(info->id);
      continue;
    }
    const auto ours = GameFileIn(request.world, *letters, *info);
    if (!ours) {
      why = (request.world / ("w" + CallLetters(*letters) + info->suffix)).string() +
            ": no such game file to compare with " + theirs->string();
      return bt::status::kFileNotFound;
    }
    pairs.push_back({info->id, *ours, *theirs});
  }
  if (progress != nullptr) {
    progress->setTitle("Compare");
    progress->setValue(0);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (progress != nullptr) {
      progress->setLabel("Comparing " + pairs[i].ours.filename().string());
      progress->pump();
    }
    FileDiff file;
    if (const bt::Status s = CompareStores(manager, pairs[i].id, pairs[i].ours, pairs[i].theirs, file, why, progress);
        s != bt::status::kSuccess) {
      return s;
    }
    if (progress != nullptr && progress->cancelled()) {
      diff.cancelled = true;
      return bt::status::kSuccess;
    }
    diff.files.push_back(std::move(file));
    if (progress != nullptr) progress->setValue(static_cast<int>((i + 1) * 100 / pairs.size()));
  }
  return bt::status::kSuccess;
}

}  // namespace qst::core
