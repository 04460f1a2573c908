#include "core/import/column_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/data/conversions.h"
#include "core/data/runtime_error.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/editors/field_text.h"

namespace qst::core {

namespace {

constexpr std::string_view kOpen = "[TBLOCK]";
constexpr std::string_view kClose = "[/TBLOCK]";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A whole number written out: an optional sign and decimal digits.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// A whole number, also in the forms the export writes values computed in
// floating point and spreadsheets write large numbers ("4.294967296E+18",
// "3000000000.0").
std::optional<std::int64_t> WholeValue(std::string_view text) {
  if (const auto v = WholeNumber(text)) return v;
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(d)) return std::nullopt;
  if (d != std::floor(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

void SetNumber(const FieldEntry& entry, void* record, std::int64_t stored) {
  auto* p = static_cast<std::uint8_t*>(record) + entry.memberOffset;
  switch (entry.width) {
    case 2: {
      const auto v = static_cast<std::int16_t>(stored);
      std::memcpy(p, &v, 2);
      break;
    }
    case 4: {
      const auto v = static_cast<std::int32_t>(stored);
      std::memcpy(p, &v, 4);
      break;
    }
    default: *p = static_cast<std::uint8_t>(stored); break;
  }
}

std::int64_t Bits(const FieldEntry& entry) { return std::int64_t{1} << (8 * entry.width); }

std::string Range(std::int64_t low, std::int64_t high) {
  return "from " + std::to_string(low) + " to " + std::to_string(high);
}

// A value for a field as its box or list takes it: in the field's stored
// range (also read unsigned where its editor reads it so), and a position
// of its list where a drop-down shows it. The stored value, or nullopt
// with `why`.
std::optional<std::int64_t> Fit(GameFileId file, const FieldEntry& entry, std::int64_t v, std::string& why) {
  const FieldShowing showing = ShowingOf(file, entry);
  std::int64_t low = 0;
  std::int64_t high = Bits(entry) - 1;
  if (entry.width > 1) {
    low = -(Bits(entry) / 2);
    const bool unsignedReading = (entry.width == 2 && showing.conversion == Conversion::Unsigned16) ||
                                 (entry.width == 4 && showing.conversion == Conversion::Unsigned32);
    if (!unsignedReading) high = Bits(entry) / 2 - 1;
  }
  if (v < low || v > high) {
    why = std::to_string(v) + " is outside the field's range, " + Range(low, high);
    return std::nullopt;
  }
  const std::int64_t stored = entry.width > 1 && v >= Bits(entry) / 2 ? v - Bits(entry) : v;
  if (!showing.names.empty()) {
    std::int64_t position = stored;
    if (showing.conversion == Conversion::Unsigned16 && entry.width == 2) position = stored < 0 ? stored + 65536 : stored;
    for (const auto& [storedValue, readAs] : showing.readings) {
      if (position == storedValue) position = readAs;
    }
    const auto count = static_cast<std::int64_t>(showing.names.size());
    if (position < 0 || position >= count) {
      why = std::to_string(v) + " is not an entry of the field's list (" + Range(0, count - 1) + ")";
      return std::nullopt;
    }
  }
  return stored;
}

bool IsDigits(std::string_view text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

int Digits(std::string_view text, std::size_t from, std::size_t count) {
  int v = 0;
  for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
  return v;
}

// A date as the export writes it, each part within its bits: "MM/DD/YYYY"
// with the year 0000 (how the export shows 1980) or 1980 to 2107.
bool DateText(std::string_view text) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  if (!IsDigits(text, 0, 2) || !IsDigits(text, 3, 2) || !IsDigits(text, 6, 4)) return false;
  const int year = Digits(text, 6, 4);
  return Digits(text, 0, 2) <= 15 && Digits(text, 3, 2) <= 31 && (year == 0 || (year >= 1980 && year <= 2107));
}

// A time as the export writes it, each part within its bits: "HH:MM:SS"
// (hours to 31, minutes and seconds to 63; odd seconds are stored as the
// even second before, as the editor stores them).
bool TimeText(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  if (!IsDigits(text, 0, 2) || !IsDigits(text, 3, 2) || !IsDigits(text, 6, 2)) return false;
  return Digits(text, 0, 2) <= 31 && Digits(text, 3, 2) <= 63 && Digits(text, 6, 2) <= 63;
}

// A textblock's text as written: the tabs that end its lines taken off (a
// spreadsheet pads the rows of a text it split into lines).
std::string TextblockLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      while (!out.empty() && out.back() == '\t') out.pop_back();
    }
    out += c;
  }
  return out;
}

// The same as compared with the stored text: a line break is a break,
// CR LF or LF alone (a spreadsheet may turn one into the other).
std::string TextblockCompared(std::string_view text) {
  const std::string lines = TextblockLines(text);
  std::string out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') continue;
    out += lines[i];
  }
  return out;
}

std::string_view Inner(std::string_view entry) {
  if (entry.size() < kOpen.size() + kClose.size() || entry.substr(0, kOpen.size()) != kOpen ||
      entry.substr(entry.size() - kClose.size()) != kClose) {
    return {};
  }
  return entry.substr(kOpen.size(), entry.size() - kOpen.size() - kClose.size());
}

}  // namespace

RecordScratch::RecordScratch(GameFileId file) {
  switch (file) {
    case GameFileId::Race: record_.emplace<RaceRecord>(); break;
    case GameFileId::Class: record_.emplace<ClassRecord>(); break;
    case GameFileId::Spell: record_.emplace<SpellRecord>(); break;
    case GameFileId::Monster: record_.emplace<MonsterRecord>(); break;
    case GameFileId::Item: record_.emplace<ItemRecord>(); break;
    case GameFileId::Shop: record_.emplace<ShopRecord>(); break;
    case GameFileId::Room: record_.emplace<RoomRecord>(); break;
    case GameFileId::Message: record_.emplace<MessageRecord>(); break;
    case GameFileId::Textblock: record_.emplace<TextblockRecord>(); break;
    case GameFileId::User: record_.emplace<UserRecord>(); break;
    case GameFileId::Action: record_.emplace<ActionRecord>(); break;
    case GameFileId::Bank: record_.emplace<BankRecord>(); break;
  }
}

void* RecordScratch::get() {
  return std::visit([](auto& r) -> void* { return &r; }, record_);
}

const void* RecordScratch::get() const {
  return std::visit([](const auto& r) -> const void* { return &r; }, record_);
}

ColumnValues::ColumnValues(GameFileId file, const btrieve::KeyDefinition& key0)
    : file_(file), columns_(TextExportColumns(file), SharedFieldMap(file)) {
  // The fields key 0 covers (the number; map and room; part and block; the
  // name; owner and bank): those of the store's own key, or of the key a
  // new world lays down.
  const btrieve::KeyDefinition key = key0.segments.empty() ? GameFileSpec(file).keys.front() : key0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    all_.push_back(i);
    const FieldEntry& e = columns_.entry(i);
    const bool inKey = std::any_of(key.segments.begin(), key.segments.end(), [&](const btrieve::KeySegment& s) {
      return e.rowOffset < s.offset + s.length && e.rowOffset + e.width > s.offset;
    });
    if (inKey) {
      keyColumns_.push_back(i);
      keyEntries_.push_back(e);
    }
  }
}

std::vector<std::string> ColumnValues::names() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < columns_.size(); ++i) names.push_back(columns_.column(i).name);
  return names;
}

bool ColumnValues::Exported(std::size_t i, const void* record, std::string& out) const {
  out.clear();
  try {
    columns_.AppendColumn(out, i, record);
  } catch (const RuntimeFailure&) {
    return false;
  }
  return true;
}

std::string ColumnValues::KeyText(const void* record) const {
  std::string text, one;
  for (std::size_t k : keyColumns_) {
    Exported(k, record, one);
    if (!text.empty()) text += '\t';
    text += one;
  }
  return text;
}

bool ColumnValues::Read(const TextRecord& text, void* record, const void* before, std::span<const std::size_t> which,
                        const std::string& fileName, std::vector<ImportError>& errors) const {
  if (which.empty()) which = all_;
  bool good = true;
  std::vector<std::size_t> sums;  // SumInt16 of two fields: after the fields they read
  std::string why;
  const auto fail = [&](std::size_t i) {
    errors.push_back({fileName, text.values[i].line, i + 1, columns_.column(i).name, why});
    good = false;
  };
  for (std::size_t i : which) {
    const ExportColumn& c = columns_.column(i);
    if (c.conversion == ExportConversion::SumInt16 && c.other != nullptr) {
      sums.push_back(i);
      continue;
    }
    if (ReadColumn(i, text.values[i], record, before, why) == Outcome::Failed) fail(i);
  }
  for (std::size_t i : sums) {
    if (ReadColumn(i, text.values[i], record, before, why) == Outcome::Failed) fail(i);
  }
  return good;
}

ColumnValues::Outcome ColumnValues::ReadColumn(std::size_t i, const TextValue& value, void* record,
                                               const void* before, std::string& why) const {
  const ExportColumn& c = columns_.column(i);
  const FieldEntry& entry = columns_.entry(i);
  if (c.conversion == ExportConversion::Empty) return Outcome::Kept;
  const std::string_view text = value.text();

  // A value whose text is what the export writes for the stored record
  // keeps the stored field: whatever the export leaves out of it (NULs,
  // blanks at its end, values a column reads as another) stays.
  if (before != nullptr) {
    std::string exported;
    if (Exported(i, before, exported)) {
      bool same = text == exported || value.raw == exported;
      if (!same && c.conversion == ExportConversion::Text) same = TrimmedRight(text) == exported;
      if (!same && c.conversion == ExportConversion::TextblockText) {
        same = TextblockCompared(text) == TextblockCompared(exported);
      }
      // A sum of two fields is the same only while the field it adds to is.
      if (same && c.conversion == ExportConversion::SumInt16 && c.other != nullptr) {
        same = EntryNumber(entry, record) == EntryNumber(entry, before);
      }
      if (same) return Outcome::Kept;
    }
  }
  if (!value.lossless) {
    why = "the text holds a character that code page 437 does not have";
    return Outcome::Failed;
  }

  const auto whole = [&](std::optional<std::int64_t> v) {
    if (!v) why = Quoted(text) + " is not a whole number";
    return v;
  };
  const auto fitted = [&](const FieldEntry& target, std::int64_t v) -> bool {
    const auto stored = Fit(file_, target, v, why);
    if (!stored) return false;
    SetNumber(target, record, *stored);
    return true;
  };
  const auto within = [&](std::int64_t v, std::int64_t low, std::int64_t high) {
    if (v >= low && v <= high) return true;
    why = std::to_string(v) + " is outside the column's range, " + Range(low, high);
    return false;
  };
  ScriptedPrompter quiet;  // the checks above leave the writers nothing to say

  switch (c.conversion) {
    case ExportConversion::Number:
    case ExportConversion::ZeroAbove:
    case ExportConversion::LowByte: {
      const auto v = whole(WholeNumber(text));
      if (!v) return Outcome::Failed;
      if (c.conversion == ExportConversion::ZeroAbove && !within(*v, 0, c.constant)) return Outcome::Failed;
      // The shop's class limit: the editor's list writes 0 to 255 into the
      // whole field.
      if (c.conversion == ExportConversion::LowByte && !within(*v, 0, 255)) return Outcome::Failed;
      return fitted(entry, *v) ? Outcome::Written : Outcome::Failed;
    }
    case ExportConversion::Plus: {
      const auto v = whole(WholeNumber(text));
      if (!v) return Outcome::Failed;
      return fitted(entry, *v - c.constant) ? Outcome::Written : Outcome::Failed;
    }
    case ExportConversion::SumInt16: {
      const auto v = whole(WholeNumber(text));
      if (!v || !within(*v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())) {
        return Outcome::Failed;
      }
      // Maximum = minimum + range: the range follows the minimum as the
      // line gives it, as the editor's relative box writes it.
      if (c.other != nullptr) return fitted(*columns_.other(i), *v - EntryNumber(entry, record)) ? Outcome::Written : Outcome::Failed;
      return fitted(entry, *v - c.constant) ? Outcome::Written : Outcome::Failed;
    }
    case ExportConversion::Unsigned: {
      const auto v = whole(WholeValue(text));
      if (!v || !within(*v, 0, Bits(entry) - 1)) return Outcome::Failed;
      if (entry.width == 2) {
        SetNumber(entry, record, UInt16ToStored(static_cast<std::int32_t>(*v)));
      } else if (entry.width == 4) {
        SetNumber(entry, record, UInt32ToStored(static_cast<double>(*v), quiet));
      } else {
        SetNumber(entry, record, *v);
      }
      return Outcome::Written;
    }
    case ExportConversion::Billions: {
      const auto v = whole(WholeValue(text));
      constexpr std::int64_t kBillion = 1000000000;
      if (!v || !within(*v, 0, 4294967295LL * kBillion + (kBillion - 1))) return Outcome::Failed;
      if (file_ != GameFileId::User) throw std::logic_error("the experience column belongs to the user file");
      SetExperience(*static_cast<UserRecord*>(record), *v, quiet);
      return Outcome::Written;
    }
    case ExportConversion::GameDate:
    case ExportConversion::GameTime: {
      const bool date = c.conversion == ExportConversion::GameDate;
      const std::string_view t = Trimmed(text);
      if (date ? !DateText(t) : !TimeText(t)) {
        why = Quoted(text) + (date ? " is not a date as the export writes it (MM/DD/YYYY, the year 0000 or "
                                     "1980 to 2107; 00/00/0000 for none)"
                                   : " is not a time as the export writes it (HH:MM:SS; 00:00:00 for none)");
        return Outcome::Failed;
      }
      const std::int32_t packed = date ? ParseGameDate(t, quiet) : ParseGameTime(t, quiet);
      SetNumber(entry, record, entry.width == 2 ? UInt16ToStored(packed) : packed);
      return Outcome::Written;
    }
    case ExportConversion::Text: {
      const std::string_view t = TrimmedRight(text);
      if (t.size() > entry.width) {
        why = "the text is " + std::to_string(t.size()) + " characters long; the field holds " +
              std::to_string(entry.width);
        return Outcome::Failed;
      }
      char* field = static_cast<char*>(record) + entry.memberOffset;
      // A new bankbook's owner and a new user's BBS name are keys the host
      // spells exactly: the name padded with NULs, as their inserts write it.
      const bool nulPadded = before == nullptr && ((file_ == GameFileId::Bank && std::strcmp(entry.name, "BBSName") == 0) ||
                                                   (file_ == GameFileId::User && std::strcmp(entry.name, "BbsName") == 0));
      if (nulPadded) {
        std::memset(field, 0, entry.width);
        std::memcpy(field, t.data(), t.size());
      } else {
        WriteFixedText(field, entry.width, t);
      }
      return Outcome::Written;
    }
    case ExportConversion::TextblockText: {
      const std::string inner = TextblockLines(Inner(text));
      if (Inner(text).empty() && text != std::string(kOpen) + std::string(kClose)) {
        why = "the text is not enclosed in \"[TBLOCK]\" and \"[/TBLOCK]\"";
        return Outcome::Failed;
      }
      if (inner.size() > entry.width) {
        why = "the text is " + std::to_string(inner.size()) + " characters long; a textblock holds " +
              std::to_string(entry.width);
        return Outcome::Failed;
      }
      for (std::size_t k = 0; k < inner.size(); ++k) {
        const auto code = static_cast<unsigned char>(inner[k]);
        if (code == 0 || code > 223) {
          why = "character " + std::to_string(k + 1) + " of the text (code " + std::to_string(code) +
                ") cannot be stored in a textblock (codes 1 to 223)";
          return Outcome::Failed;
        }
      }
      const std::string stored = EncodeTextblockText(inner, entry.width);
      std::memcpy(static_cast<char*>(record) + entry.memberOffset, stored.data(), entry.width);
      return Outcome::Written;
    }
    case ExportConversion::Empty:
    case ExportConversion::TextblockPart:
      return Outcome::Kept;
  }
  return Outcome::Kept;
}

}  // namespace qst::core
