/*
 * Turns Access tables into rows of typed values, with libmdb finding the tables and fetching rows
 * while most values are decoded here from its page buffer. Open checks the raw header bytes before
 * libmdb sees the file, then installs converters and date formats, and only then reads the
 * catalog. The resulting State owns the libmdb handle for the reader's life. ReadColumns and
 * ForEachRow each load their own table definition through State::Load, and ReadRows is ForEachRow
 * with a copying callback. These reads share the handle's one page buffer and bind size.
 */
#include "jet/mdb_reader.h"

#include <mdbtools.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qst::jet {
namespace {

namespace fs = std::filesystem;

// A stored row offset carries flags above its low 13 bits; the mask drops them, so 0x4F00 becomes
// 0x0F00.
constexpr int kOffsetMask = 0x1FFF;

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters pass unchanged, so names
// differing in the case of an accented letter stay different.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Expects a valid code point that is no surrogate; DecodeJet4Text replaces those first. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Jet 4 text as stored: UCS-2 (UTF-16LE), or the compressed form that
// starts FF FE and switches between one byte per character and two at each
// 00 byte. Unpaired surrogates become U+FFFD.
std::string DecodeJet4Text(const unsigned char* p, std::size_t n) {
  std::u16string units;
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    bool narrow = true;
    std::size_t i = 2;
    while (i < n) {
      // Tested before the mode, because a 00 ends a run in either mode. FF FE 41 00 AC 20 00 42
      // reads as 'A', a switch to two bytes, U+20AC, a switch back, 'B'.
      if (p[i] == 0) {
        narrow = !narrow;
        ++i;
      } else if (narrow) {
        units.push_back(p[i++]);
      } else if (n - i >= 2) {
        units.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
        i += 2;
      } else {
        // A single byte left over in two-byte mode is no character and is dropped.
        break;
      }
    }
  } else {
    // The bound i + 1 < n likewise ignores an odd last byte.
    for (std::size_t i = 0; i + 1 < n; i += 2) units.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
  }
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate counts only with a low one right after it; D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = U+1F600, and the extra step skips the second unit.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// A string libmdb allocated with GLib.
std::string Take(char* s) {
  // Null becomes an empty string, and g_free accepts null, so callers need no check.
  std::string out = s != nullptr ? s : "";
  g_free(s);
  return out;
}

struct TableDeleter {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using TablePtr = std::unique_ptr<MdbTableDef, TableDeleter>;

}  // namespace

// `tables[i]` names `entries[i]`, so both must grow together. The entries belong to the handle's
// catalog and must not be used after mdb_close. Copying is deleted because two copies would close
// the same handle.
struct MdbReader::State {
  MdbHandle* mdb = nullptr;
  fs::path path;
  std::vector<std::string> tables;
  std::vector<MdbCatalogEntry*> entries;  // beside `tables`

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (mdb != nullptr) mdb_close(mdb);
  }

  bool Jet3() const { return mdb->f->jet_version == MDB_VER_JET3; }

  // The exact pass runs first so that names differing only in case stay reachable: with "Items"
  // and "ITEMS" present, "ITEMS" finds itself, while "items" finds whichever comes first in the
  // catalog.
  MdbCatalogEntry* Find(const std::string& name) const {
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (tables[i] == name) return entries[i];
    }
    const std::string lower = Lower(name);
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (Lower(tables[i]) == lower) return entries[i];
    }
    return nullptr;
  }

  TablePtr Load(const std::string& name, std::string& error) const {
    MdbCatalogEntry* entry = Find(name);
    if (entry == nullptr) {
      error = path.filename().string() + ": there is no table named \"" + name + "\"";
      return nullptr;
    }
    // Owned before the columns are read, so a failure there still frees the definition.
    TablePtr table(mdb_read_table(entry));
    if (!table || mdb_read_columns(table.get()) == nullptr) {
      error = path.filename().string() + ": cannot read the definition of table \"" + name + "\"";
      return nullptr;
    }
    return table;
  }

  // Replaces the converters libmdb chose from the environment: text comes
  // out as UTF-8 — from UTF-16 for Jet 4 (surrogate pairs included), from
  // the database's code page for Jet 3.
  void UseUtf8() {
#if MDBTOOLS_H_HAVE_ICONV_H
    std::string from = "UTF-16LE";
    if (Jet3()) {
      // Code page 1251 gives "CP1251". The probe finds out whether iconv knows the name; if not,
      // Western European text is assumed.
      from = "CP" + std::to_string(mdb->f->code_page);
      const iconv_t probe = iconv_open("UTF-8", from.c_str());
      if (probe == reinterpret_cast<iconv_t>(-1)) {
        from = "CP1252";
      } else {
        iconv_close(probe);
      }
    }
    const iconv_t in = iconv_open("UTF-8", from.c_str());
    const iconv_t out = iconv_open(from.c_str(), "UTF-8");
    // Both converters must open before the old ones are closed; on failure the one that did open
    // is released and libmdb keeps its own pair.
    if (in == reinterpret_cast<iconv_t>(-1) || out == reinterpret_cast<iconv_t>(-1)) {
      if (in != reinterpret_cast<iconv_t>(-1)) iconv_close(in);
      if (out != reinterpret_cast<iconv_t>(-1)) iconv_close(out);
      return;
    }
    // Must come before the assignments, which would otherwise overwrite the old descriptors and
    // leak them.
    mdb_iconv_close(mdb);
    mdb->iconv_in = in;
    mdb->iconv_out = out;
#endif
  }
};

MdbReader::MdbReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where State is complete, as unique_ptr needs to delete it.
MdbReader::~MdbReader() = default;

std::unique_ptr<MdbReader> MdbReader::Open(const std::string& path, std::string& error) {
  std::error_code ec;
  const fs::path file = fs::absolute(path, ec);
  const std::string shown = fs::path(path).filename().string();
  // Checked here so that libmdb neither searches MDBPATH for a missing file
  // nor prints its own complaints about the obvious cases.
  if (ec || !fs::exists(file, ec)) {
    error = shown + ": no such file";
    return nullptr;
  }
  if (!fs::is_regular_file(file, ec)) {
    error = shown + ": not a regular file";
    return nullptr;
  }
  std::ifstream in(file, std::ios::binary);
  unsigned char head[0x20] = {};
  // A read that stops at the end of the file sets failbit but not badbit, which tells a short file
  // from a device error.
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
    error = shown + (in.bad() ? ": cannot read" : ": not an Access database (too short)");
    return nullptr;
  }
  const std::uintmax_t size = fs::file_size(file, ec);
  const int version = head[0x14];
  // Only "Standard " is compared, since Jet and the later ACE files share that beginning and
  // differ after it.
  if (head[0] != 0 || version > MDB_VER_ACCDB_2019 ||
      std::memcmp(head + 4, "Standard ", 9) != 0) {
    error = shown + ": not an Access database";
    return nullptr;
  }
  // `ec` still holds the result of file_size, which returns the largest value on failure and would
  // pass the size test alone. The first page must be whole: 2048 bytes in Jet 3, 4096 otherwise.
  if (ec || size < (version == MDB_VER_JET3 ? 2048u : 4096u)) {
    error = shown + ": not an Access database (too short)";
    return nullptr;
  }

  auto state = std::make_unique<State>();
  state->path = file;
  state->mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
  if (state->mdb == nullptr) {
    error = shown + ": cannot open the database";
    return nullptr;
  }
  if (state->mdb->f->db_key != 0) {
    error = shown + ": the database is encoded; reading it is not supported";
    return nullptr;
  }
  // Must precede mdb_read_catalog, because table names pass through these converters too.
  state->UseUtf8();
  // Both formats are the same, so a date column prints its time whichever of the two libmdb picks.
  mdb_set_date_fmt(state->mdb, "%Y-%m-%d %H:%M:%S");
  mdb_set_shortdate_fmt(state->mdb, "%Y-%m-%d %H:%M:%S");
  mdb_set_boolean_fmt_numbers(state->mdb);
  if (mdb_read_catalog(state->mdb, MDB_TABLE) == nullptr) {
    error = shown + ": cannot read the list of tables";
    return nullptr;
  }
  for (unsigned i = 0; i < state->mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(state->mdb->catalog, i));
    if (mdb_is_user_table(entry)) {
      state->tables.emplace_back(entry->object_name);
      state->entries.push_back(entry);
    }
  }
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<MdbReader>(new MdbReader(std::move(state)));
}

int MdbReader::version() const { return static_cast<int>(state_->mdb->f->jet_version); }

const std::vector<std::string>& MdbReader::tables() const { return state_->tables; }

bool MdbReader::ReadColumns(const std::string& table, std::vector<ColumnInfo>& columns, std::string& error) {
  // Cleared before loading, so a failed call leaves no columns of an earlier table.
  columns.clear();
  TablePtr t = state_->Load(table, error);
  if (!t) return false;
  for (unsigned i = 0; i < t->num_cols; ++i) {
    const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(t->columns, i));
    ColumnInfo info;
    info.name = col->name;
    info.type = col->col_type;
    info.size = col->col_size;
    // Jet 4 declares text in bytes, two per character: 510 becomes 255. Jet 3 uses one byte and
    // needs no change.
    if (col->col_type == MDB_TEXT && !state_->Jet3()) info.size /= 2;
    columns.push_back(std::move(info));
  }
  return true;
}

// Returns false only for a failure; a callback that stops early still gives true. Rows before a
// damaged one have already been delivered. The same Row object is refilled for each call, so a
// callback must copy what it keeps.
bool MdbReader::ForEachRow(const std::string& table, const std::function<bool(const Row&)>& row,
                           std::string& error) {
  State& s = *state_;
  TablePtr t = s.Load(table, error);
  if (!t) return false;
  MdbHandle* mdb = s.mdb;
  std::vector<MdbColumn*> columns(t->num_cols);
  bool memo = false;
  for (unsigned i = 0; i < t->num_cols; ++i) {
    columns[i] = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
    memo = memo || columns[i]->col_type == MDB_MEMO;
  }
  // libmdb cuts memo text at its bind size; text of other columns is short.
  mdb_set_bind_size(mdb, memo ? 1u << 20 : MDB_BIND_SIZE);

  const int pageSize = static_cast<int>(mdb->fmt->pg_size);
  const bool jet3 = s.Jet3();
  std::vector<MdbField> fields(t->num_cols);
  Row values(t->num_cols);
  mdb_rewind_table(t.get());
  while (mdb_fetch_row(t.get())) {
    // The row just fetched is on the current page; crack it once more to
    // see which values are null, which libmdb's bound values do not tell.
    int start = 0;
    size_t length = 0;
    // mdb_fetch_row has already moved cur_row past the row it delivered, hence the - 1.
    if (mdb_find_row(mdb, static_cast<int>(t->cur_row) - 1, &start, &length) != 0) {
      error = s.path.filename().string() + ": damaged row in table \"" + table + "\"";
      return false;
    }
    start &= kOffsetMask;
    mdb_crack_row(t.get(), start, length, fields.data());
    for (unsigned i = 0; i < t->num_cols; ++i) {
      const MdbField& f = fields[i];
      const MdbColumn* col = columns[static_cast<std::size_t>(f.colnum)];
      Value& v = values[i];
      // A Boolean lives in the null mask, where a clear bit means false. Testing for null first
      // would turn every false into a null.
      if (col->col_type == MDB_BOOL) {
        v = std::int32_t{f.is_null ? 0 : 1};
        continue;
      }
      if (f.is_null) {
        v = std::monostate{};
        continue;
      }
      // Guards every direct read from the page buffer below: a field at 4090 with 10 bytes would
      // end at 4100, past a 4096-byte page.
      if (f.start < 0 || f.siz < 0 || f.start + f.siz > pageSize) {
        error = s.path.filename().string() + ": damaged row in table \"" + table + "\"";
        return false;
      }
      const unsigned char* p = mdb->pg_buf + f.start;
      // Rejects a field shorter than its type, whose missing bytes would be taken from whatever
      // follows it.
      const auto need = [&](int bytes) {
        if (f.siz >= bytes) return true;
        error = s.path.filename().string() + ": damaged row in table \"" + table + "\"";
        return false;
      };
      switch (col->col_type) {
        case MDB_BYTE:
          if (!need(1)) return false;
          v = std::int32_t{p[0]};
          break;
        case MDB_INT:
          if (!need(2)) return false;
          // The cast to 16 bits restores the sign: FF FF is 65535 before it and -1 after.
          v = std::int32_t{static_cast<std::int16_t>(p[0] | (p[1] << 8))};
          break;
        case MDB_LONGINT:
        case MDB_COMPLEX:
          if (!need(4)) return false;
          // Assembled unsigned, since a top byte of 0x80 or more shifted by 24 does not fit a
          // signed int.
          v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                        (static_cast<std::uint32_t>(p[2]) << 16) |
                                        (static_cast<std::uint32_t>(p[3]) << 24));
          break;
        case MDB_TEXT:
          // Jet 3 text needs the code page converter set by UseUtf8; Jet 4 text is decoded here
          // without it.
          if (jet3) {
            v = Take(mdb_col_to_string(mdb, mdb->pg_buf, f.start, col->col_type, f.siz));
          } else {
            v = DecodeJet4Text(p, static_cast<std::size_t>(f.siz));
          }
          break;
        case MDB_BINARY:
          // The explicit length keeps zero bytes inside the value.
          v = std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(f.siz));
          break;
        case MDB_NUMERIC:
          v = Take(mdb_numeric_to_string(mdb, f.start, col->col_scale, col->col_prec));
          break;
        case MDB_OLE:
          // The object itself lies elsewhere; only its 12-byte reference is here.
          v = std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(f.siz));
          break;
        default:
          // Takes the types without a case of their own, such as memo, currency, floating point
          // and dates, using the converters and formats set in Open.
          v = Take(mdb_col_to_string(mdb, mdb->pg_buf, f.start, col->col_type, f.siz));
          break;
      }
    }
    if (!row(values)) break;
  }
  return true;
}

// If a damaged row ends the reading, `rows` keeps those read before it, so the result must be
// checked before they are taken as the whole table.
bool MdbReader::ReadRows(const std::string& table, std::vector<Row>& rows, std::string& error) {
  rows.clear();
  return ForEachRow(
      table,
      [&rows](const Row& r) {
        rows.push_back(r);
        return true;
      },
      error);
}

}  // namespace qst::jet
