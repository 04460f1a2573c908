#include "jet/mdb_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace qst::jet {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// File format constants

constexpr std::size_t kPageSize = 4096;
using Page = std::array<std::uint8_t, kPageSize>;

// Jet 4 files stop at 2 GiB.
constexpr std::uint32_t kMaxPages = 0x80000000u / kPageSize;

constexpr std::uint8_t kPageData = 0x01;
constexpr std::uint8_t kPageTableDefinition = 0x02;
constexpr std::uint8_t kPageLeaf = 0x04;
constexpr std::uint8_t kPageUsageMap = 0x05;

// Column type codes.
constexpr std::uint8_t kTypeBool = 0x01;
constexpr std::uint8_t kTypeByte = 0x02;
constexpr std::uint8_t kTypeInteger = 0x03;
constexpr std::uint8_t kTypeLong = 0x04;
constexpr std::uint8_t kTypeDate = 0x08;
constexpr std::uint8_t kTypeBinary = 0x09;
constexpr std::uint8_t kTypeText = 0x0A;
constexpr std::uint8_t kTypeOle = 0x0B;
constexpr std::uint8_t kTypeMemo = 0x0C;

// Column flags: fixed length, updatable; Jet's own system columns also carry
// 0x10, and its two binary owner/SID columns 0x20 besides.
constexpr std::uint8_t kFlagFixed = 0x01;
constexpr std::uint8_t kFlagUpdatable = 0x02;
constexpr std::uint8_t kFlagSystem = 0x10;
constexpr std::uint8_t kFlagSid = 0x20;
// Extra column flag: text may be stored in the compressed form.
constexpr std::uint8_t kExtCompressedText = 0x01;

// The number Jet writes into every table definition, column entry and
// logical index record, and the one it writes into real index records.
constexpr std::uint32_t kDefinitionMagic = 1625;
constexpr std::uint32_t kRealIndexMagic = 1923;
// Text sort order "General" (LCID 0x0409), legacy version.
constexpr std::uint32_t kSortGeneral = 0x00000409;

constexpr std::uint8_t kUserTable = 0x4E;
constexpr std::uint8_t kSystemTable = 0x53;

constexpr int kDataHeaderSize = 14;
constexpr int kMaxRowsPerPage = 255;
constexpr std::size_t kMaxRowSize = 4060;

constexpr std::size_t kMapRowSize = 69;
constexpr std::uint32_t kInlineMapPages = 512;
constexpr std::uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;
constexpr std::uint32_t kReferenceSlots = 17;

constexpr std::size_t kLeafMaskOffset = 27;
constexpr std::size_t kLeafEntriesOffset = 480;
constexpr std::size_t kLeafRoom = kPageSize - kLeafEntriesOffset;

// Page numbers of the system catalog every database starts with.
constexpr std::uint32_t kObjectsDefinitionPage = 2;
constexpr std::uint32_t kAcesDefinitionPage = 3;
constexpr std::uint32_t kQueriesDefinitionPage = 4;
constexpr std::uint32_t kRelationshipsDefinitionPage = 5;
constexpr std::uint32_t kObjectsMapPage = 6;
constexpr std::uint32_t kObjectsNameLeafPage = 7;
constexpr std::uint32_t kObjectsIdLeafPage = 8;
constexpr std::uint32_t kAcesMapPage = 9;
constexpr std::uint32_t kAcesLeafPage = 10;
constexpr std::uint32_t kQueriesMapPage = 11;
constexpr std::uint32_t kQueriesLeafPage = 12;
constexpr std::uint32_t kRelationshipsMapPage = 13;
constexpr std::uint32_t kRelationshipsLeafPage = 14;  // and the next two
constexpr std::uint32_t kCatalogDataPage = 17;
constexpr std::uint32_t kAcesDataPage = 18;
constexpr std::uint32_t kFirstFreePage = 19;

// Catalog object ids of the containers.
constexpr std::uint32_t kRootId = 0x0F000000;
constexpr std::uint32_t kTablesId = 0x0F000001;
constexpr std::uint32_t kDatabasesId = 0x0F000002;
constexpr std::uint32_t kRelationshipsId = 0x0F000003;
constexpr std::uint32_t kDatabaseObjectId = 0x10000000;
constexpr std::uint32_t kSystemObjectFlags = 0x80000000;

constexpr std::uint16_t kTypeContainer = 3;
constexpr std::uint16_t kTypeDatabase = 2;
constexpr std::uint16_t kTypeTableObject = 1;

// Security ids of the workgroup roles, and the creation date that goes with
// them. Every Jet database carries one consistent set; these are the ones of
// an empty database made by Jet itself, kept together with its date.
constexpr std::array<std::uint8_t, 2> kSidAdmin = {0x07, 0xE8};
constexpr std::array<std::uint8_t, 2> kSidEngine = {0x06, 0xEA};
constexpr std::array<std::uint8_t, 2> kSidUsers = {0x06, 0xE8};
constexpr std::array<std::uint8_t, 2> kSidCreator = {0x06, 0xED};
constexpr double kDatabaseCreated = 42850.48191293982;

// Access rights on a new table for every role that holds rights on the
// "Tables" container: full rights, not inherited.
constexpr std::uint32_t kNewTableRights = 1048575;

// ---------------------------------------------------------------------------
// Bytes

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

void Append8(Bytes& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }

void Append16(Bytes& b, std::uint32_t v) {
  Append8(b, v);
  Append8(b, v >> 8);
}

void Append32(Bytes& b, std::uint32_t v) {
  Append16(b, v);
  Append16(b, v >> 16);
}

void AppendDouble(Bytes& b, double d) {
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof d);
  std::memcpy(&bits, &d, sizeof bits);
  Append32(b, static_cast<std::uint32_t>(bits));
  Append32(b, static_cast<std::uint32_t>(bits >> 32));
}

// A pointer to a row: page in the high 24 bits, row slot in the low 8.
constexpr std::uint32_t RowPointer(std::uint32_t page, std::uint32_t row) { return (page << 8) | row; }

// ---------------------------------------------------------------------------
// Text

// Decodes UTF-8 into UTF-16 code units; false on malformed input.
bool DecodeUtf8(std::string_view in, std::u16string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    char32_t cp = 0;
    std::size_t more = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      cp = b0 & 0x1Fu;
      more = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      cp = b0 & 0x0Fu;
      more = 2;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      cp = b0 & 0x07u;
      more = 3;
    } else {
      return false;
    }
    if (in.size() - i - 1 < more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto b = static_cast<unsigned char>(in[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += more + 1;
  }
  return true;
}

void AppendUcs2(Bytes& out, std::u16string_view text) {
  for (char16_t c : text) Append16(out, c);
}

// Appends text as Jet 4 stores it. Plain UCS-2 is always readable; the
// compressed form is used where it is shorter: FF FE, then characters
// 0x01-0xFF as single bytes, with a 00 byte switching between that one-byte
// mode (the starting mode) and two-byte UCS-2 mode. A character whose low
// byte is 0 cannot appear in the compressed form. Text that starts with
// U+FEFF would read back as compressed, so it is always compressed; false
// if it cannot be.
bool AppendText(Bytes& out, std::u16string_view text) {
  const std::size_t n = text.size();
  bool compressible = n > 0;
  for (char16_t c : text) {
    if ((c & 0xFF) == 0) {
      compressible = false;
      break;
    }
  }
  const bool mustCompress = n > 0 && text[0] == 0xFEFF;
  if (!compressible) {
    if (mustCompress) return false;
    AppendUcs2(out, text);
    return true;
  }

  // Cheapest encoding by dynamic programming over the mode after each
  // character: mode 0 one byte per character, mode 1 two bytes; a switch
  // costs one byte.
  constexpr int kNever = INT_MAX / 4;
  std::vector<std::array<int, 2>> cost(n + 1);
  std::vector<std::array<std::uint8_t, 2>> cameFrom(n + 1);
  cost[0] = {2, 3};
  for (std::size_t i = 0; i < n; ++i) {
    const bool narrow = text[i] <= 0xFF;
    const int stay0 = cost[i][0];
    const int switch0 = cost[i][1] + 1;
    if (narrow) {
      cost[i + 1][0] = std::min(stay0, switch0) + 1;
      cameFrom[i + 1][0] = stay0 <= switch0 ? 0 : 1;
    } else {
      cost[i + 1][0] = kNever;
      cameFrom[i + 1][0] = 0;
    }
    const int stay1 = cost[i][1];
    const int switch1 = cost[i][0] + 1;
    cost[i + 1][1] = std::min(stay1, switch1) + 2;
    cameFrom[i + 1][1] = stay1 <= switch1 ? 1 : 0;
  }
  const int mode = cost[n][0] <= cost[n][1] ? 0 : 1;
  const int total = cost[n][static_cast<std::size_t>(mode)];
  if (!mustCompress && static_cast<std::size_t>(total) >= 2 * n) {
    AppendUcs2(out, text);
    return true;
  }

  std::vector<std::uint8_t> modes(n);
  std::uint8_t m = static_cast<std::uint8_t>(mode);
  for (std::size_t i = n; i > 0; --i) {
    modes[i - 1] = m;
    m = cameFrom[i][m];
  }
  out.push_back(0xFF);
  out.push_back(0xFE);
  std::uint8_t current = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (modes[i] != current) {
      out.push_back(0x00);
      current = modes[i];
    }
    if (current == 0) {
      out.push_back(static_cast<std::uint8_t>(text[i]));
    } else {
      Append16(out, text[i]);
    }
  }
  return true;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && AsciiLower(s.substr(0, prefix.size())) == AsciiLower(prefix);
}

// The key of a name in a text index with the "General" sort order, for the
// characters table names may hold: one code per letter, without regard to
// case, per digit, for space and underscore; then the end-of-text and
// end-of-extra-codes bytes.
Bytes NameIndexKey(std::string_view name) {
  static constexpr std::uint8_t kLetters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                                0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                                0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
  Bytes key;
  for (char c : name) {
    const char lower = AsciiLower(c);
    if (lower >= 'a' && lower <= 'z') {
      key.push_back(kLetters[lower - 'a']);
    } else if (c >= '0' && c <= '9') {
      key.push_back(static_cast<std::uint8_t>(0x36 + 2 * (c - '0')));
    } else if (c == ' ') {
      key.push_back(0x07);
    } else {  // '_', the only other character a table name may hold
      key.push_back(0x2B);
      key.push_back(0x03);
    }
  }
  key.push_back(0x01);
  key.push_back(0x00);
  return key;
}

// A long integer in an index key: big-endian with the sign bit flipped.
void AppendLongKey(Bytes& key, std::uint32_t v) {
  v ^= 0x80000000u;
  key.push_back(static_cast<std::uint8_t>(v >> 24));
  key.push_back(static_cast<std::uint8_t>(v >> 16));
  key.push_back(static_cast<std::uint8_t>(v >> 8));
  key.push_back(static_cast<std::uint8_t>(v));
}

// The row an index entry points at: 3-byte big-endian page, then the slot.
void AppendEntryPointer(Bytes& entry, std::uint32_t page, std::uint32_t row) {
  entry.push_back(static_cast<std::uint8_t>(page >> 16));
  entry.push_back(static_cast<std::uint8_t>(page >> 8));
  entry.push_back(static_cast<std::uint8_t>(page));
  entry.push_back(static_cast<std::uint8_t>(row));
}

// The characters Access allows in a column name, and the length limit shared
// with table names.
constexpr std::size_t kMaxNameLength = 64;

bool CheckColumnName(const std::string& name, std::u16string& utf16, std::string& error) {
  if (!DecodeUtf8(name, utf16)) {
    error = "column name is not valid UTF-8";
    return false;
  }
  if (utf16.empty() || utf16.size() > kMaxNameLength) {
    error = "column name \"" + name + "\" must have 1 to 64 characters";
    return false;
  }
  if (utf16[0] == u' ') {
    error = "column name \"" + name + "\" starts with a space";
    return false;
  }
  for (char16_t c : utf16) {
    if (c < 0x20 || c == 0x7F || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']') {
      error = "column name \"" + name + "\" holds a character Access does not allow in names";
      return false;
    }
  }
  return true;
}

bool CheckTableName(const std::string& name, std::string& error) {
  if (name.empty() || name.size() > kMaxNameLength) {
    error = "table name \"" + name + "\" must have 1 to 64 characters";
    return false;
  }
  for (char c : name) {
    const char lower = AsciiLower(c);
    if (!((lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_')) {
      error = "table name \"" + name + "\" may hold only letters A-Z, digits, space and underscore";
      return false;
    }
  }
  if (name[0] == ' ') {
    error = "table name \"" + name + "\" starts with a space";
    return false;
  }
  if (StartsWithNoCase(name, "MSys")) {
    error = "table name \"" + name + "\" starts with MSys, which is kept for system tables";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Table definitions

// A column as a table definition describes it.
struct ColumnEntry {
  std::string name;
  std::u16string name16;
  std::uint8_t type = 0;
  std::uint16_t number = 0;
  bool variable = false;
  // For a variable column its place among the variable columns; for a fixed
  // one the number of variable columns before it.
  std::uint16_t varIndex = 0;
  // The column number once more in user tables; Jet leaves 0 in its own.
  std::uint16_t number2 = 0;
  std::uint8_t flags = 0;
  std::uint8_t extFlags = 0;
  std::uint16_t fixedOffset = 0;
  std::uint16_t length = 0;
};

std::uint16_t FixedSize(std::uint8_t type) {
  switch (type) {
    case kTypeByte: return 1;
    case kTypeInteger: return 2;
    case kTypeLong: return 4;
    case kTypeDate: return 8;
    default: return 0;  // Booleans live in the null mask
  }
}

bool IsVariable(std::uint8_t type) {
  return type == kTypeBinary || type == kTypeText || type == kTypeOle || type == kTypeMemo;
}

struct ColumnSpec {
  const char* name;
  std::uint8_t type;
  std::uint8_t flags;
  std::uint16_t length;
};

// Numbers the columns in the given order and places them: fixed columns at
// the running sum of the fixed sizes, variable ones in order.
std::vector<ColumnEntry> LayOut(std::vector<ColumnEntry> columns) {
  std::uint16_t fixedOffset = 0;
  std::uint16_t variables = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    ColumnEntry& c = columns[i];
    c.number = static_cast<std::uint16_t>(i);
    c.variable = IsVariable(c.type);
    if (c.variable) {
      c.varIndex = variables++;
      c.fixedOffset = 0;
    } else {
      c.varIndex = variables;
      const std::uint16_t size = FixedSize(c.type);
      c.fixedOffset = size == 0 ? 0 : fixedOffset;
      fixedOffset = static_cast<std::uint16_t>(fixedOffset + size);
    }
  }
  return columns;
}

std::vector<ColumnEntry> SystemColumns(std::initializer_list<ColumnSpec> specs) {
  std::vector<ColumnEntry> columns;
  for (const ColumnSpec& s : specs) {
    ColumnEntry c;
    c.name = s.name;
    c.name16.assign(c.name.begin(), c.name.end());
    c.type = s.type;
    c.flags = s.flags;
    c.length = s.length;
    columns.push_back(std::move(c));
  }
  return LayOut(std::move(columns));
}

struct RealIndex {
  std::vector<std::uint16_t> columns;  // ascending
  std::uint32_t map = 0;               // row pointer of its usage map
  std::uint32_t firstPage = 0;
  std::uint8_t flags = 0;
  std::uint32_t distinctKeys = 0;
};

struct LogicalIndex {
  std::string name;
  std::uint32_t number = 0;
  std::uint32_t real = 0;
  std::uint8_t type = 0;  // 1 primary key, 0 other
};

struct LongValueMaps {
  std::uint16_t column = 0;
  std::uint32_t owned = 0;
  std::uint32_t free = 0;
};

struct TableDefinition {
  std::uint8_t kind = kUserTable;
  std::uint32_t rows = 0;
  std::vector<ColumnEntry> columns;  // by column number
  bool sortEntriesByName = false;    // as Jet stores its own tables
  std::vector<RealIndex> realIndexes;
  std::vector<LogicalIndex> logicalIndexes;  // in stored order
  std::vector<LongValueMaps> longValues;
  std::uint32_t ownedMap = 0;
  std::uint32_t freeMap = 0;
};

void AppendName(Bytes& b, std::u16string_view name) {
  Append16(b, static_cast<std::uint32_t>(name.size() * 2));
  AppendUcs2(b, name);
}

Bytes EncodeDefinition(const TableDefinition& t) {
  std::vector<const ColumnEntry*> stored;
  for (const ColumnEntry& c : t.columns) stored.push_back(&c);
  if (t.sortEntriesByName) {
    std::stable_sort(stored.begin(), stored.end(), [](const ColumnEntry* a, const ColumnEntry* b) {
      return AsciiLower(a->name) < AsciiLower(b->name);
    });
  }
  std::uint16_t variables = 0;
  for (const ColumnEntry& c : t.columns) variables = static_cast<std::uint16_t>(variables + (c.variable ? 1 : 0));
  const auto columnCount = static_cast<std::uint16_t>(t.columns.size());

  Bytes b;
  b.reserve(1024);
  Append8(b, kPageTableDefinition);
  Append8(b, 0x01);
  Append16(b, 0);  // free space, set per page
  Append32(b, 0);  // next definition page, set per page
  Append32(b, 0);  // definition length, set below
  Append32(b, kDefinitionMagic);
  Append32(b, t.rows);
  Append32(b, 0);  // next autonumber value
  Append8(b, 1);
  b.resize(40, 0);
  Append8(b, t.kind);
  Append16(b, columnCount);  // highest column count ever
  Append16(b, variables);
  Append16(b, columnCount);
  Append32(b, static_cast<std::uint32_t>(t.logicalIndexes.size()));
  Append32(b, static_cast<std::uint32_t>(t.realIndexes.size()));
  Append32(b, t.ownedMap);
  Append32(b, t.freeMap);

  for (const RealIndex& r : t.realIndexes) {
    Append32(b, 0);
    Append32(b, r.distinctKeys);
    Append32(b, 0);
  }
  for (const ColumnEntry* c : stored) {
    Append8(b, c->type);
    Append32(b, kDefinitionMagic);
    Append16(b, c->number);
    Append16(b, c->varIndex);
    Append16(b, c->number2);
    Append32(b, kSortGeneral);
    Append8(b, c->flags);
    Append8(b, c->extFlags);
    Append32(b, 0);
    Append16(b, c->fixedOffset);
    Append16(b, c->length);
  }
  for (const ColumnEntry* c : stored) AppendName(b, c->name16);
  for (const RealIndex& r : t.realIndexes) {
    Append32(b, kRealIndexMagic);
    for (std::size_t slot = 0; slot < 10; ++slot) {
      if (slot < r.columns.size()) {
        Append16(b, r.columns[slot]);
        Append8(b, 0x01);  // ascending
      } else {
        Append16(b, 0xFFFF);
        Append8(b, 0);
      }
    }
    Append32(b, r.map);
    Append32(b, r.firstPage);
    Append32(b, 0);
    Append8(b, r.flags);
    b.resize(b.size() + 5, 0);
  }
  for (const LogicalIndex& l : t.logicalIndexes) {
    Append32(b, kDefinitionMagic);
    Append32(b, l.number);
    Append32(b, l.real);
    Append8(b, 0);             // no related table
    Append32(b, 0xFFFFFFFFu);  // related index
    Append32(b, 0);            // related table page
    Append8(b, 0x04);          // cascade updates / deletes as Jet writes them
    Append8(b, 0x04);
    Append8(b, l.type);
    Append32(b, 0);
  }
  for (const LogicalIndex& l : t.logicalIndexes) {
    const std::u16string name16(l.name.begin(), l.name.end());
    AppendName(b, name16);
  }
  for (const LongValueMaps& m : t.longValues) {
    Append16(b, m.column);
    Append32(b, m.owned);
    Append32(b, m.free);
  }
  Append16(b, 0xFFFF);
  Put32(&b[8], static_cast<std::uint32_t>(b.size()));
  return b;
}

std::size_t DefinitionPageCount(std::size_t length) {
  if (length <= kPageSize) return 1;
  return 1 + (length - kPageSize + (kPageSize - 8) - 1) / (kPageSize - 8);
}

// Splits a definition over pages `first`, `first + 1`, ...: the first page
// holds its first 4096 bytes, each continuation page an 8-byte header and
// the next 4088.
std::vector<Page> DefinitionPages(const Bytes& definition, std::uint32_t first) {
  const std::size_t count = DefinitionPageCount(definition.size());
  std::vector<Page> pages(count);
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Page& p = pages[i];
    p.fill(0);
    std::size_t used = 0;
    if (i == 0) {
      used = std::min(kPageSize, definition.size());
      std::memcpy(p.data(), definition.data(), used);
      at = used;
    } else {
      p[0] = kPageTableDefinition;
      p[1] = 0x01;
      const std::size_t n = std::min(kPageSize - 8, definition.size() - at);
      std::memcpy(p.data() + 8, definition.data() + at, n);
      at += n;
      used = 8 + n;
    }
    const std::size_t unused = kPageSize - used;
    Put16(&p[2], static_cast<std::uint32_t>(unused >= 8 ? unused - 8 : 0));
    Put32(&p[4], i + 1 < count ? first + static_cast<std::uint32_t>(i) + 1 : 0);
  }
  return pages;
}

// ---------------------------------------------------------------------------
// Rows and data pages

// Packs rows of one table: the column count, the fixed area (always whole),
// the variable values, then — when the table has variable columns — the
// end-of-data offset, the offsets of the variable columns from the last to
// the first and their count, and last the null mask (bit set = not null;
// a Boolean's value).
class RowPacker {
 public:
  explicit RowPacker(const std::vector<ColumnEntry>& columns) : columns_(columns) {
    for (const ColumnEntry& c : columns_) {
      if (c.variable) {
        ++variables_;
      } else {
        fixedSize_ = std::max<std::size_t>(fixedSize_, c.fixedOffset + FixedSize(c.type));
      }
    }
    present_.assign(columns_.size(), false);
    fixed_.assign(fixedSize_, 0);
    var_.resize(variables_);
  }

  void Clear() {
    std::fill(present_.begin(), present_.end(), false);
    std::fill(fixed_.begin(), fixed_.end(), std::uint8_t{0});
    for (Bytes& v : var_) v.clear();
  }

  void SetFixed(std::size_t column, const std::uint8_t* bytes, std::size_t n) {
    const ColumnEntry& c = columns_[column];
    std::memcpy(fixed_.data() + c.fixedOffset, bytes, n);
    present_[column] = true;
  }

  void SetLong(std::size_t column, std::uint32_t v) {
    std::uint8_t b[4];
    Put32(b, v);
    SetFixed(column, b, sizeof b);
  }

  void SetBool(std::size_t column, bool v) { present_[column] = v; }

  // The buffer to fill with the column's value; marks it not null.
  Bytes& Variable(std::size_t column) {
    present_[column] = true;
    return var_[columns_[column].varIndex];
  }

  std::size_t SmallestRow() const {
    return 2 + fixedSize_ + (variables_ > 0 ? 4 + 2 * variables_ : 0) + (columns_.size() + 7) / 8;
  }

  const Bytes& Pack() {
    row_.clear();
    Append16(row_, static_cast<std::uint32_t>(columns_.size()));
    row_.insert(row_.end(), fixed_.begin(), fixed_.end());
    if (variables_ > 0) {
      offsets_.resize(variables_);
      for (std::size_t k = 0; k < variables_; ++k) {
        offsets_[k] = row_.size();
        row_.insert(row_.end(), var_[k].begin(), var_[k].end());
      }
      Append16(row_, static_cast<std::uint32_t>(row_.size()));
      for (std::size_t k = variables_; k > 0; --k) Append16(row_, static_cast<std::uint32_t>(offsets_[k - 1]));
      Append16(row_, static_cast<std::uint32_t>(variables_));
    }
    const std::size_t maskAt = row_.size();
    row_.resize(maskAt + (columns_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (present_[i]) {
        const std::uint16_t bit = columns_[i].number;
        row_[maskAt + bit / 8] = static_cast<std::uint8_t>(row_[maskAt + bit / 8] | (1u << (bit % 8)));
      }
    }
    return row_;
  }

 private:
  std::vector<ColumnEntry> columns_;
  std::size_t fixedSize_ = 0;
  std::size_t variables_ = 0;
  std::vector<bool> present_;
  Bytes fixed_;
  std::vector<Bytes> var_;
  std::vector<std::size_t> offsets_;
  Bytes row_;
};

// A data page being filled: rows from the end of the page downwards, their
// offsets after the 14-byte header.
class DataPage {
 public:
  explicit DataPage(std::uint32_t owner = 0) { Reset(owner); }

  void Reset(std::uint32_t owner) {
    page_.fill(0);
    page_[0] = kPageData;
    page_[1] = 0x01;
    Put32(&page_[4], owner);
    rows_ = 0;
    top_ = kPageSize;
  }

  int rows() const { return rows_; }
  std::size_t FreeSpace() const { return top_ - (kDataHeaderSize + 2 * static_cast<std::size_t>(rows_)); }
  bool Fits(std::size_t length) const { return rows_ < kMaxRowsPerPage && length + 2 <= FreeSpace(); }

  // Adds a row that Fits(); returns its slot.
  int Add(const std::uint8_t* row, std::size_t length) {
    top_ -= length;
    std::memcpy(page_.data() + top_, row, length);
    Put16(&page_[kDataHeaderSize + 2 * static_cast<std::size_t>(rows_)], static_cast<std::uint32_t>(top_));
    return rows_++;
  }
  int Add(const Bytes& row) { return Add(row.data(), row.size()); }

  const Page& Finish() {
    Put16(&page_[2], static_cast<std::uint32_t>(FreeSpace()));
    Put16(&page_[12], static_cast<std::uint32_t>(rows_));
    return page_;
  }

 private:
  Page page_{};
  int rows_ = 0;
  std::size_t top_ = kPageSize;
};

// ---------------------------------------------------------------------------
// Usage maps

// A usage map of pages in one of its two forms: inline (a start page and a
// bitmap of 512 pages in the row itself) or by reference (the row names up
// to 17 bitmap pages, each covering 32736 pages from page 0 on).
struct UsageMap {
  std::vector<std::uint32_t> pages;        // ascending
  std::vector<std::uint32_t> bitmapPages;  // reference form: one per range, 0 = none
  // Global map only: pages from here to the end of the covered range are
  // marked as well.
  std::uint32_t markFrom = UINT32_MAX;

  std::uint32_t InlineStart() const { return pages.empty() ? 0 : pages.front() & ~7u; }

  bool FitsInline() const {
    if (markFrom != UINT32_MAX) return markFrom <= kInlineMapPages;
    return pages.empty() || pages.back() - InlineStart() < kInlineMapPages;
  }

  // The ranges that need a bitmap page in the reference form.
  std::vector<std::uint32_t> Ranges() const {
    std::vector<std::uint32_t> ranges;
    for (std::uint32_t p : pages) {
      const std::uint32_t r = p / kPagesPerMapPage;
      if (ranges.empty() || ranges.back() != r) ranges.push_back(r);
    }
    if (markFrom != UINT32_MAX) {
      const std::uint32_t r = markFrom / kPagesPerMapPage;
      if (ranges.empty() || ranges.back() != r) ranges.push_back(r);
    }
    return ranges;
  }
};

void SetBit(std::uint8_t* bitmap, std::uint32_t bit) {
  bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (1u << (bit % 8)));
}

Bytes MapRow(const UsageMap& map) {
  Bytes row(kMapRowSize, 0);
  if (map.bitmapPages.empty()) {
    const std::uint32_t start = map.markFrom != UINT32_MAX ? 0 : map.InlineStart();
    Put32(&row[1], start);
    for (std::uint32_t p : map.pages) SetBit(&row[5], p - start);
    if (map.markFrom != UINT32_MAX) {
      for (std::uint32_t p = map.markFrom; p < kInlineMapPages; ++p) SetBit(&row[5], p);
    }
  } else {
    row[0] = 0x01;
    for (std::size_t k = 0; k < map.bitmapPages.size() && k < kReferenceSlots; ++k) {
      Put32(&row[1 + 4 * k], map.bitmapPages[k]);
    }
  }
  return row;
}

// The bitmap page of range `range` of a reference map.
Page MapBitmapPage(const UsageMap& map, std::uint32_t range) {
  Page p{};
  p[0] = kPageUsageMap;
  p[1] = 0x01;
  const std::uint32_t first = range * kPagesPerMapPage;
  const std::uint32_t end = first + kPagesPerMapPage;
  for (std::uint32_t page : map.pages) {
    if (page >= first && page < end) SetBit(&p[4], page - first);
  }
  if (map.markFrom != UINT32_MAX) {
    for (std::uint32_t page = std::max(first, map.markFrom); page < end; ++page) SetBit(&p[4], page - first);
  }
  return p;
}

// ---------------------------------------------------------------------------
// Index leaves

// A leaf page holding all entries of one index, sorted by their bytes, with
// the mask bit at the end of each entry set.
bool LeafPage(std::uint32_t tablePage, std::vector<Bytes> entries, Page& page) {
  // Byte order, shorter first where one entry begins the other (the order of
  // the vectors themselves, compared through memcmp on the common length).
  std::sort(entries.begin(), entries.end(), [](const Bytes& a, const Bytes& b) {
    const std::size_t common = std::min(a.size(), b.size());
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
  });
  std::size_t total = 0;
  for (const Bytes& e : entries) total += e.size();
  if (total > kLeafRoom) return false;
  page.fill(0);
  page[0] = kPageLeaf;
  page[1] = 0x01;
  Put16(&page[2], static_cast<std::uint32_t>(kLeafRoom - total));
  Put32(&page[4], tablePage);
  std::size_t at = 0;
  for (const Bytes& e : entries) {
    std::memcpy(&page[kLeafEntriesOffset + at], e.data(), e.size());
    at += e.size();
    SetBit(&page[kLeafMaskOffset], static_cast<std::uint32_t>(at));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Page 0

// The RC4 key stream Jet XORs over the header bytes 0x18-0x97.
void XorHeaderMask(std::uint8_t* data, std::size_t n) {
  static constexpr std::uint8_t kKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
  std::array<std::uint8_t, 256> s{};
  for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + kKey[i % 4]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  for (std::size_t k = 0; k < n; ++k) {
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    data[k] ^= s[static_cast<std::uint8_t>(s[x] + s[y])];
  }
}

Page HeaderPage() {
  Page p{};
  p[0] = 0x00;
  p[1] = 0x01;
  std::memcpy(&p[0x04], "Standard Jet DB", 16);
  p[0x14] = 0x01;  // Jet 4
  static constexpr std::uint8_t kLead[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0,
                                             3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
  std::memcpy(&p[0x18], kLead, sizeof kLead);
  Put16(&p[0x3C], 1252);  // code page
  Put32(&p[0x3E], 0);     // pages are not encoded
  // No password: the area holds its mask, the whole days of the creation
  // date repeated.
  const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(kDatabaseCreated));
  for (std::size_t i = 0; i < 40; i += 4) Put32(&p[0x42 + i], days);
  p[0x6A] = 0xA6;
  p[0x6B] = 0x11;
  Put32(&p[0x6E], kSortGeneral);
  Bytes date;
  AppendDouble(date, kDatabaseCreated);
  std::memcpy(&p[0x72], date.data(), date.size());
  XorHeaderMask(&p[0x18], 128);
  Put32(&p[0x98], 0x0654);
  std::memcpy(&p[0x9C], "4.0", 4);
  p[0xE00] = 0x01;
  p[0xE01] = 0x01;
  p[0xE02] = 0x00;
  p[0xE03] = 0x01;
  for (std::size_t i = 0xE04; i < kPageSize; i += 2) p[i + 1] = 0x01;
  return p;
}

// ---------------------------------------------------------------------------
// The system catalog

std::vector<ColumnEntry> ObjectsColumns() {
  constexpr std::uint8_t f = kFlagFixed | kFlagUpdatable | kFlagSystem;
  constexpr std::uint8_t v = kFlagUpdatable | kFlagSystem;
  return SystemColumns({{"Id", kTypeLong, f, 4},
                        {"ParentId", kTypeLong, f, 4},
                        {"Name", kTypeText, v, 510},
                        {"Type", kTypeInteger, f, 2},
                        {"DateCreate", kTypeDate, f, 8},
                        {"DateUpdate", kTypeDate, f, 8},
                        {"Owner", kTypeBinary, v | kFlagSid, 510},
                        {"Flags", kTypeLong, f, 4},
                        {"Database", kTypeMemo, v, 0},
                        {"Connect", kTypeMemo, v, 0},
                        {"ForeignName", kTypeText, v, 510},
                        {"RmtInfoShort", kTypeBinary, v, 510},
                        {"RmtInfoLong", kTypeOle, v, 0},
                        {"Lv", kTypeOle, v, 0},
                        {"LvProp", kTypeOle, v, 0},
                        {"LvModule", kTypeOle, v, 0},
                        {"LvExtra", kTypeOle, v, 0}});
}

std::vector<ColumnEntry> AcesColumns() {
  constexpr std::uint8_t f = kFlagFixed | kFlagUpdatable | kFlagSystem;
  constexpr std::uint8_t v = kFlagUpdatable | kFlagSystem;
  return SystemColumns({{"ObjectId", kTypeLong, f, 4},
                        {"SID", kTypeBinary, v | kFlagSid, 510},
                        {"ACM", kTypeLong, f, 4},
                        {"FInheritable", kTypeBool, f, 1}});
}

std::vector<ColumnEntry> QueriesColumns() {
  constexpr std::uint8_t f = kFlagFixed | kFlagUpdatable | kFlagSystem;
  constexpr std::uint8_t v = kFlagUpdatable | kFlagSystem;
  return SystemColumns({{"ObjectId", kTypeLong, f, 4},
                        {"Attribute", kTypeByte, f, 1},
                        {"Order", kTypeBinary, v, 510},
                        {"Name1", kTypeText, v, 510},
                        {"Name2", kTypeText, v, 510},
                        {"Expression", kTypeMemo, v, 0},
                        {"Flag", kTypeInteger, f, 2},
                        {"LvExtra", kTypeLong, f, 4}});
}

std::vector<ColumnEntry> RelationshipsColumns() {
  constexpr std::uint8_t f = kFlagFixed | kFlagUpdatable | kFlagSystem;
  constexpr std::uint8_t v = kFlagUpdatable | kFlagSystem;
  return SystemColumns({{"szRelationship", kTypeText, v, 510},
                        {"grbit", kTypeLong, f, 4},
                        {"ccolumn", kTypeLong, f, 4},
                        {"icolumn", kTypeLong, f, 4},
                        {"szObject", kTypeText, v, 510},
                        {"szColumn", kTypeText, v, 510},
                        {"szReferencedObject", kTypeText, v, 510},
                        {"szReferencedColumn", kTypeText, v, 510}});
}

// One row of MSysObjects.
struct CatalogRow {
  std::uint32_t id = 0;
  std::uint32_t parentId = 0;
  std::string name;
  std::uint16_t type = 0;
  double created = 0;
  std::array<std::uint8_t, 2> owner{};
  std::uint32_t flags = 0;
};

// One row of MSysACEs.
struct AceRow {
  std::uint32_t objectId = 0;
  std::array<std::uint8_t, 2> sid{};
  std::uint32_t rights = 0;
  bool inheritable = false;
};

std::vector<CatalogRow> SystemCatalogRows() {
  const double d = kDatabaseCreated;
  const std::uint32_t f = kSystemObjectFlags;
  return {{kTablesId, kRootId, "Tables", kTypeContainer, d, kSidEngine, f},
          {kDatabasesId, kRootId, "Databases", kTypeContainer, d, kSidEngine, f},
          {kRelationshipsId, kRootId, "Relationships", kTypeContainer, d, kSidEngine, f},
          {kDatabaseObjectId, kDatabasesId, "MSysDb", kTypeDatabase, d, kSidAdmin, f},
          {kObjectsDefinitionPage, kTablesId, "MSysObjects", kTypeTableObject, d, kSidEngine, f},
          {kAcesDefinitionPage, kTablesId, "MSysACEs", kTypeTableObject, d, kSidEngine, f},
          {kQueriesDefinitionPage, kTablesId, "MSysQueries", kTypeTableObject, d, kSidEngine, f},
          {kRelationshipsDefinitionPage, kTablesId, "MSysRelationships", kTypeTableObject, d, kSidEngine, f}};
}

std::vector<AceRow> SystemAceRows() {
  return {{kObjectsDefinitionPage, kSidAdmin, 393216, false},
          {kAcesDefinitionPage, kSidAdmin, 393216, false},
          {kQueriesDefinitionPage, kSidAdmin, 393216, false},
          {kRelationshipsDefinitionPage, kSidAdmin, 917504, false},
          {kTablesId, kSidCreator, 983294, true},
          {kTablesId, kSidAdmin, 393217, false},
          {kRelationshipsId, kSidCreator, 983294, true},
          {kRelationshipsId, kSidAdmin, 393217, false},
          {kDatabasesId, kSidAdmin, 393216, false},
          {kDatabaseObjectId, kSidAdmin, 393230, false},
          {kDatabaseObjectId, kSidUsers, 14, false},
          {kQueriesDefinitionPage, kSidUsers, 20, false},
          {kRelationshipsDefinitionPage, kSidUsers, 20, false},
          {kObjectsDefinitionPage, kSidUsers, 20, false},
          {kTablesId, kSidUsers, 1048319, true},
          {kRelationshipsId, kSidUsers, 1048575, true}};
}

// The roles holding rights on the "Tables" container, in order of first
// appearance; each gets full rights on a new table.
std::vector<std::array<std::uint8_t, 2>> NewTableRoles() {
  std::vector<std::array<std::uint8_t, 2>> roles;
  for (const AceRow& a : SystemAceRows()) {
    if (a.objectId == kTablesId && std::find(roles.begin(), roles.end(), a.sid) == roles.end()) {
      roles.push_back(a.sid);
    }
  }
  return roles;
}

Bytes PackCatalogRow(RowPacker& packer, const CatalogRow& r) {
  packer.Clear();
  packer.SetLong(0, r.id);
  packer.SetLong(1, r.parentId);
  const std::u16string name(r.name.begin(), r.name.end());
  AppendUcs2(packer.Variable(2), name);
  std::uint8_t type[2];
  Put16(type, r.type);
  packer.SetFixed(3, type, sizeof type);
  Bytes date;
  AppendDouble(date, r.created);
  packer.SetFixed(4, date.data(), date.size());
  packer.SetFixed(5, date.data(), date.size());
  Bytes& owner = packer.Variable(6);
  owner.assign(r.owner.begin(), r.owner.end());
  packer.SetLong(7, r.flags);
  return packer.Pack();
}

Bytes PackAceRow(RowPacker& packer, const AceRow& a) {
  packer.Clear();
  packer.SetLong(0, a.objectId);
  Bytes& sid = packer.Variable(1);
  sid.assign(a.sid.begin(), a.sid.end());
  packer.SetLong(2, a.rights);
  packer.SetBool(3, a.inheritable);
  return packer.Pack();
}

double OleDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // Days from 1970-01-01 to the civil date, then from the OLE epoch
  // 1899-12-30, which lies 25569 days before.
  const int y0 = t.tm_year + 1900 - (t.tm_mon < 2 ? 1 : 0);
  const int era = (y0 >= 0 ? y0 : y0 - 399) / 400;
  const int yoe = y0 - era * 400;
  const int m = t.tm_mon + 1;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  const double seconds = t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec;
  return static_cast<double>(days + 25569) + seconds / 86400.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The writer

namespace {

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<ColumnEntry> entries;
  RowPacker packer;
  std::uint32_t definitionPage = 0;
  std::uint32_t mapPage = 0;
  std::vector<std::uint32_t> dataPages;
  DataPage current;
  // Whether the last written data page could still take a row.
  bool lastPageHasRoom = false;
  std::uint32_t rows = 0;
  double created = 0;
  std::u16string scratch;

  Table(std::string n, std::vector<Column> c, std::vector<ColumnEntry> e)
      : name(std::move(n)), columns(std::move(c)), entries(std::move(e)), packer(entries) {}
};

// Bytes a table's row takes in the catalog page, with its slot.
std::size_t CatalogRowRoom(const std::string& name) { return 63 + 2 * name.size() + 2; }
// Bytes an access row takes in its page, with its slot.
constexpr std::size_t kAceRowRoom = 19 + 2;
// Bytes of an index entry on a long integer.
constexpr std::size_t kLongEntrySize = 9;
// Bytes of a ParentIdName index entry, without the name's key.
constexpr std::size_t kNameEntryOverhead = 10;

}  // namespace

struct MdbWriter::State {
  fs::path target;
  fs::path temp;
  int fd = -1;
  bool done = false;  // finished or failed: nothing more is accepted
  std::uint32_t nextPage = kFirstFreePage;
  std::vector<std::unique_ptr<Table>> tables;
  std::unordered_map<std::string, std::size_t> byName;  // by lower-case name

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  ~State() {
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
  }

  static bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
  }

  bool IoFail(std::string& error, const std::string& what) {
    error = target.filename().string() + ": " + what + ": " + std::strerror(errno);
    done = true;
    return false;
  }

  bool Allocate(std::uint32_t count, std::uint32_t& first, std::string& error) {
    if (count > kMaxPages - nextPage) {
      done = true;
      return Fail(error, target.filename().string() + ": the database would grow beyond 2 GB");
    }
    first = nextPage;
    nextPage += count;
    return true;
  }

  bool WritePage(std::uint32_t page, const Page& bytes, std::string& error) {
    std::size_t written = 0;
    const auto offset = static_cast<off_t>(page) * static_cast<off_t>(kPageSize);
    while (written < kPageSize) {
      const ssize_t n =
          ::pwrite(fd, bytes.data() + written, kPageSize - written, offset + static_cast<off_t>(written));
      if (n < 0) {
        if (errno == EINTR) continue;
        return IoFail(error, "cannot write");
      }
      written += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool FlushDataPage(Table& t, std::string& error) {
    std::uint32_t page = 0;
    if (!Allocate(1, page, error)) return false;
    t.lastPageHasRoom = t.current.Fits(t.packer.SmallestRow());
    if (!WritePage(page, t.current.Finish(), error)) return false;
    t.dataPages.push_back(page);
    t.current.Reset(t.definitionPage);
    return true;
  }

  bool HasRoomFor(const std::string& name) const;
  bool FinishFile(std::string& error);
  bool WriteCatalog(const UsageMap& global, std::string& error);
  bool WriteTable(const Table& t, const UsageMap& owned, std::string& error);
  bool Commit(std::string& error);
};

// The catalog, its access rows and their indexes each live on one page.
bool MdbWriter::State::HasRoomFor(const std::string& name) const {
  std::vector<std::string> names;
  for (const CatalogRow& r : SystemCatalogRows()) names.push_back(r.name);
  for (const auto& t : tables) names.push_back(t->name);
  names.push_back(name);
  std::size_t catalogBytes = 0;
  std::size_t nameEntries = 0;
  for (const std::string& n : names) {
    catalogBytes += CatalogRowRoom(n);
    nameEntries += kNameEntryOverhead + NameIndexKey(n).size();
  }
  const std::size_t aces = SystemAceRows().size() + NewTableRoles().size() * (tables.size() + 1);
  return catalogBytes <= kPageSize - kDataHeaderSize && names.size() <= kMaxRowsPerPage &&
         nameEntries <= kLeafRoom && kLongEntrySize * names.size() <= kLeafRoom &&
         kAceRowRoom * aces <= kPageSize - kDataHeaderSize && aces <= kMaxRowsPerPage &&
         kLongEntrySize * aces <= kLeafRoom;
}

MdbWriter::MdbWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

MdbWriter::~MdbWriter() = default;

std::unique_ptr<MdbWriter> MdbWriter::Create(const std::string& path, std::string& error) {
  static std::atomic<unsigned> counter{0};
  auto state = std::make_unique<State>();
  std::error_code ec;
  fs::path target(path);
  if (fs::is_symlink(target, ec)) {
    // Replace what the link points at, so that the link stays a link.
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  if (target.filename().empty()) {
    error = path + ": not a file name";
    return nullptr;
  }
  if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) {
    error = path + ": not a regular file";
    return nullptr;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  int openError = 0;
  for (int attempt = 0; attempt < 100 && state->fd < 0; ++attempt) {
    state->temp = folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                            std::to_string(counter++) + ".tmp");
    state->fd = ::open(state->temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    openError = errno;
    if (state->fd < 0 && openError != EEXIST) break;
  }
  if (state->fd < 0) {
    error = path + ": cannot create a file beside it: " + std::strerror(openError);
    state->temp.clear();
    return nullptr;
  }
  state->target = target;
  return std::unique_ptr<MdbWriter>(new MdbWriter(std::move(state)));
}

bool MdbWriter::AddTable(const std::string& name, const std::vector<Column>& columns, std::string& error) {
  State& s = *state_;
  if (s.done) return State::Fail(error, "the database is already finished");
  if (!CheckTableName(name, error)) return false;
  const std::string key = AsciiLower(name);
  if (s.byName.count(key) != 0) return State::Fail(error, "there is already a table named \"" + name + "\"");
  if (columns.empty()) return State::Fail(error, "table \"" + name + "\" has no columns");
  if (columns.size() > 255) return State::Fail(error, "table \"" + name + "\" has more than 255 columns");

  std::vector<ColumnEntry> entries;
  std::vector<std::string> seen;
  for (const Column& c : columns) {
    ColumnEntry e;
    if (!CheckColumnName(c.name, e.name16, error)) return false;
    const std::string lower = AsciiLower(c.name);
    if (std::find(seen.begin(), seen.end(), lower) != seen.end()) {
      return State::Fail(error, "table \"" + name + "\" has two columns named \"" + c.name + "\"");
    }
    seen.push_back(lower);
    e.name = c.name;
    if (c.type == Column::Long) {
      if (c.size != 0 && c.size != 4) {
        return State::Fail(error, "long integer column \"" + c.name + "\" must have size 4");
      }
      e.type = kTypeLong;
      e.flags = kFlagFixed | kFlagUpdatable;
      e.length = 4;
    } else if (c.type == Column::Text) {
      if (c.size < 1 || c.size > 255) {
        return State::Fail(error, "text column \"" + c.name + "\" must have a size of 1 to 255 characters");
      }
      e.type = kTypeText;
      e.flags = kFlagUpdatable;
      e.extFlags = kExtCompressedText;
      e.length = static_cast<std::uint16_t>(2 * c.size);
    } else {
      return State::Fail(error, "column \"" + c.name + "\" has an unknown type");
    }
    entries.push_back(std::move(e));
  }
  entries = LayOut(std::move(entries));
  for (ColumnEntry& e : entries) e.number2 = e.number;

  if (!s.HasRoomFor(name)) {
    return State::Fail(error, "no room for table \"" + name + "\": the database holds too many tables");
  }

  TableDefinition def;
  def.columns = entries;
  const std::size_t pages = DefinitionPageCount(EncodeDefinition(def).size());
  std::vector<Column> copy = columns;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    if (copy[i].type == Column::Long) copy[i].size = 4;
  }
  auto table = std::make_unique<Table>(name, std::move(copy), std::move(entries));
  std::uint32_t first = 0;
  if (!s.Allocate(static_cast<std::uint32_t>(pages) + 1, first, error)) return false;
  table->definitionPage = first;
  table->mapPage = first + static_cast<std::uint32_t>(pages);
  table->current.Reset(table->definitionPage);
  table->created = OleDateNow();
  s.byName.emplace(key, s.tables.size());
  s.tables.push_back(std::move(table));
  return true;
}

bool MdbWriter::AppendRow(const std::string& table, const std::vector<Value>& row, std::string& error) {
  State& s = *state_;
  if (s.done) return State::Fail(error, "the database is already finished");
  const auto found = s.byName.find(AsciiLower(table));
  if (found == s.byName.end()) return State::Fail(error, "there is no table named \"" + table + "\"");
  Table& t = *s.tables[found->second];
  if (row.size() != t.columns.size()) {
    return State::Fail(error, "table \"" + t.name + "\" has " + std::to_string(t.columns.size()) +
                                  " columns; the row has " + std::to_string(row.size()) + " values");
  }
  RowPacker& packer = t.packer;
  packer.Clear();
  for (std::size_t i = 0; i < row.size(); ++i) {
    const Column& c = t.columns[i];
    const Value& v = row[i];
    if (std::holds_alternative<std::monostate>(v)) continue;
    if (c.type == Column::Long) {
      const auto* n = std::get_if<std::int32_t>(&v);
      if (n == nullptr) return State::Fail(error, "column \"" + c.name + "\" takes a long integer, not text");
      packer.SetLong(i, static_cast<std::uint32_t>(*n));
      continue;
    }
    const auto* text = std::get_if<std::string>(&v);
    if (text == nullptr) return State::Fail(error, "column \"" + c.name + "\" takes text, not a number");
    if (!DecodeUtf8(*text, t.scratch)) {
      return State::Fail(error, "text for column \"" + c.name + "\" is not valid UTF-8");
    }
    if (t.scratch.size() > static_cast<std::size_t>(c.size)) {
      return State::Fail(error, "text for column \"" + c.name + "\" is longer than its " +
                                    std::to_string(c.size) + " characters");
    }
    if (!AppendText(packer.Variable(i), t.scratch)) {
      return State::Fail(error, "text for column \"" + c.name +
                                    "\" starts with U+FEFF and holds a character that cannot follow it");
    }
  }
  const Bytes& packed = packer.Pack();
  if (packed.size() > kMaxRowSize) {
    return State::Fail(error, "the row for table \"" + t.name + "\" takes " + std::to_string(packed.size()) +
                                  " bytes; Access allows " + std::to_string(kMaxRowSize));
  }
  if (t.rows == UINT32_MAX) return State::Fail(error, "table \"" + t.name + "\" is full");
  if (!t.current.Fits(packed.size()) && !s.FlushDataPage(t, error)) return false;
  t.current.Add(packed);
  ++t.rows;
  return true;
}

class MdbWriter::Savepoint {
 public:
  struct TableState {
    std::size_t dataPages = 0;
    DataPage current;
    bool lastPageHasRoom = false;
    std::uint32_t rows = 0;
  };
  const State* owner = nullptr;
  std::uint32_t nextPage = 0;
  std::vector<TableState> tables;
};

std::shared_ptr<const MdbWriter::Savepoint> MdbWriter::Mark() const {
  const State& s = *state_;
  auto point = std::make_shared<Savepoint>();
  point->owner = &s;
  point->nextPage = s.nextPage;
  point->tables.reserve(s.tables.size());
  for (const auto& t : s.tables) {
    point->tables.push_back({t->dataPages.size(), t->current, t->lastPageHasRoom, t->rows});
  }
  return point;
}

bool MdbWriter::Rollback(const Savepoint& point, std::string& error) {
  State& s = *state_;
  if (s.done) return State::Fail(error, "the database is already finished");
  if (point.owner != &s) return State::Fail(error, "the savepoint belongs to another database");
  // Pages are handed out in ascending order, so everything taken since the
  // mark lies at or above its next page; those pages are written again or
  // cut off when the file is finished.
  while (s.tables.size() > point.tables.size()) {
    s.byName.erase(AsciiLower(s.tables.back()->name));
    s.tables.pop_back();
  }
  for (std::size_t i = 0; i < point.tables.size(); ++i) {
    Table& t = *s.tables[i];
    const Savepoint::TableState& was = point.tables[i];
    t.dataPages.resize(was.dataPages);
    t.current = was.current;
    t.lastPageHasRoom = was.lastPageHasRoom;
    t.rows = was.rows;
  }
  s.nextPage = point.nextPage;
  return true;
}

bool MdbWriter::Finish(std::string& error) {
  State& s = *state_;
  if (s.done) return State::Fail(error, "the database is already finished");
  const bool ok = s.FinishFile(error);
  s.done = true;
  return ok;
}

bool MdbWriter::State::FinishFile(std::string& error) {
  // The last, partly filled data page of each table.
  for (auto& t : tables) {
    if (t->current.rows() > 0 && !FlushDataPage(*t, error)) return false;
  }

  // The owned-pages map of a table whose pages span more than 512 pages
  // names bitmap pages, placed at the end of the file.
  std::vector<UsageMap> owned(tables.size());
  for (std::size_t i = 0; i < tables.size(); ++i) {
    UsageMap& map = owned[i];
    map.pages = tables[i]->dataPages;
    if (map.FitsInline()) continue;
    for (std::uint32_t range : map.Ranges()) {
      if (range >= kReferenceSlots) return Fail(error, "the database is too large");
      map.bitmapPages.resize(range + 1, 0);
      if (!Allocate(1, map.bitmapPages[range], error)) return false;
    }
  }

  // The global map: the pages of the file in use, the rest of its range
  // free. Past 512 pages it names bitmap pages too, which are pages of the
  // file themselves.
  UsageMap global;
  global.markFrom = nextPage;
  if (!global.FitsInline()) {
    std::uint32_t ranges = 0;
    for (;;) {
      const std::uint32_t need = (nextPage + ranges) / kPagesPerMapPage + 1;
      if (need == ranges) break;
      ranges = need;
    }
    if (ranges > kReferenceSlots) return Fail(error, "the database is too large");
    std::uint32_t first = 0;
    if (!Allocate(ranges, first, error)) return false;
    global.markFrom = nextPage;
    for (std::uint32_t r = 0; r < ranges; ++r) global.bitmapPages.push_back(first + r);
  }

  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (!WriteTable(*tables[i], owned[i], error)) return false;
  }
  if (!WriteCatalog(global, error)) return false;
  // Pages written before a rollback may lie past the last page in use.
  if (::ftruncate(fd, static_cast<off_t>(nextPage) * static_cast<off_t>(kPageSize)) != 0) {
    return IoFail(error, "cannot set the file's length");
  }
  return Commit(error);
}

bool MdbWriter::State::WriteTable(const Table& t, const UsageMap& owned, std::string& error) {
  TableDefinition def;
  def.kind = kUserTable;
  def.rows = t.rows;
  def.columns = t.entries;
  def.ownedMap = RowPointer(t.mapPage, 0);
  def.freeMap = RowPointer(t.mapPage, 1);
  const std::vector<Page> pages = DefinitionPages(EncodeDefinition(def), t.definitionPage);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!WritePage(t.definitionPage + static_cast<std::uint32_t>(i), pages[i], error)) return false;
  }

  // Pages are filled in turn, so only the last one may still take a row.
  UsageMap free;
  if (!t.dataPages.empty() && t.lastPageHasRoom) free.pages.push_back(t.dataPages.back());
  DataPage mapPage(0);
  mapPage.Add(MapRow(owned));
  mapPage.Add(MapRow(free));
  if (!WritePage(t.mapPage, mapPage.Finish(), error)) return false;
  for (std::size_t range = 0; range < owned.bitmapPages.size(); ++range) {
    if (owned.bitmapPages[range] == 0) continue;
    if (!WritePage(owned.bitmapPages[range], MapBitmapPage(owned, static_cast<std::uint32_t>(range)), error)) {
      return false;
    }
  }
  return true;
}

bool MdbWriter::State::WriteCatalog(const UsageMap& global, std::string& error) {
  // Page 1: the global usage map, and a second, empty map row.
  DataPage first(1);
  first.Add(MapRow(global));
  first.Add(MapRow(UsageMap{}));
  if (!WritePage(1, first.Finish(), error)) return false;
  for (std::size_t range = 0; range < global.bitmapPages.size(); ++range) {
    if (!WritePage(global.bitmapPages[range], MapBitmapPage(global, static_cast<std::uint32_t>(range)), error)) {
      return false;
    }
  }

  // The rows of MSysObjects and MSysACEs, with their index entries.
  std::vector<CatalogRow> catalog = SystemCatalogRows();
  std::vector<AceRow> aces = SystemAceRows();
  const auto roles = NewTableRoles();
  for (const auto& t : tables) {
    catalog.push_back({t->definitionPage, kTablesId, t->name, kTypeTableObject, t->created, kSidAdmin, 0});
    for (const auto& sid : roles) aces.push_back({t->definitionPage, sid, kNewTableRights, false});
  }

  const std::vector<ColumnEntry> objectsColumns = ObjectsColumns();
  RowPacker objectsPacker(objectsColumns);
  DataPage catalogPage(kObjectsDefinitionPage);
  std::vector<Bytes> nameEntries;
  std::vector<Bytes> idEntries;
  for (const CatalogRow& r : catalog) {
    const int slot = catalogPage.Add(PackCatalogRow(objectsPacker, r));
    const auto row = static_cast<std::uint32_t>(slot);
    Bytes nameEntry{0x7F};
    AppendLongKey(nameEntry, r.parentId);
    nameEntry.push_back(0x7F);
    const Bytes key = NameIndexKey(r.name);
    nameEntry.insert(nameEntry.end(), key.begin(), key.end());
    AppendEntryPointer(nameEntry, kCatalogDataPage, row);
    nameEntries.push_back(std::move(nameEntry));
    Bytes byId{0x7F};
    AppendLongKey(byId, r.id);
    AppendEntryPointer(byId, kCatalogDataPage, row);
    idEntries.push_back(std::move(byId));
  }

  const std::vector<ColumnEntry> acesColumns = AcesColumns();
  RowPacker acesPacker(acesColumns);
  DataPage acePage(kAcesDefinitionPage);
  std::vector<Bytes> aceEntries;
  std::vector<std::uint32_t> aceObjects;
  for (const AceRow& a : aces) {
    const int slot = acePage.Add(PackAceRow(acesPacker, a));
    Bytes entry{0x7F};
    AppendLongKey(entry, a.objectId);
    AppendEntryPointer(entry, kAcesDataPage, static_cast<std::uint32_t>(slot));
    aceEntries.push_back(std::move(entry));
    if (std::find(aceObjects.begin(), aceObjects.end(), a.objectId) == aceObjects.end()) {
      aceObjects.push_back(a.objectId);
    }
  }

  // Table definitions of the four system tables.
  const auto catalogCount = static_cast<std::uint32_t>(catalog.size());
  TableDefinition objects;
  objects.kind = kSystemTable;
  objects.rows = catalogCount;
  objects.columns = objectsColumns;
  objects.sortEntriesByName = true;
  objects.realIndexes = {{{1, 2}, RowPointer(kObjectsMapPage, 16), kObjectsNameLeafPage, 0x81, catalogCount},
                         {{0}, RowPointer(kObjectsMapPage, 17), kObjectsIdLeafPage, 0x81, catalogCount}};
  objects.logicalIndexes = {{"Id", 1, 1, 1}, {"ParentIdName", 0, 0, 0}};
  std::uint32_t mapRow = 2;
  for (const ColumnEntry& c : objectsColumns) {
    if (c.type != kTypeMemo && c.type != kTypeOle) continue;
    objects.longValues.push_back(
        {c.number, RowPointer(kObjectsMapPage, mapRow), RowPointer(kObjectsMapPage, mapRow + 1)});
    mapRow += 2;
  }
  objects.ownedMap = RowPointer(kObjectsMapPage, 0);
  objects.freeMap = RowPointer(kObjectsMapPage, 1);

  TableDefinition acl;
  acl.kind = kSystemTable;
  acl.rows = static_cast<std::uint32_t>(aces.size());
  acl.columns = acesColumns;
  acl.sortEntriesByName = true;
  acl.realIndexes = {{{0}, RowPointer(kAcesMapPage, 2), kAcesLeafPage, 0x88,
                      static_cast<std::uint32_t>(aceObjects.size())}};
  acl.logicalIndexes = {{"ObjectId", 0, 0, 0}};
  acl.ownedMap = RowPointer(kAcesMapPage, 0);
  acl.freeMap = RowPointer(kAcesMapPage, 1);

  TableDefinition queries;
  queries.kind = kSystemTable;
  queries.columns = QueriesColumns();
  queries.sortEntriesByName = true;
  queries.realIndexes = {{{0, 1, 2}, RowPointer(kQueriesMapPage, 4), kQueriesLeafPage, 0x81, 0}};
  queries.logicalIndexes = {{"ObjectIdAttribute", 0, 0, 1}};
  queries.longValues = {{5, RowPointer(kQueriesMapPage, 2), RowPointer(kQueriesMapPage, 3)}};
  queries.ownedMap = RowPointer(kQueriesMapPage, 0);
  queries.freeMap = RowPointer(kQueriesMapPage, 1);

  TableDefinition relationships;
  relationships.kind = kSystemTable;
  relationships.columns = RelationshipsColumns();
  relationships.sortEntriesByName = true;
  relationships.realIndexes = {
      {{0}, RowPointer(kRelationshipsMapPage, 2), kRelationshipsLeafPage, 0x82, 0},
      {{4}, RowPointer(kRelationshipsMapPage, 3), kRelationshipsLeafPage + 1, 0x82, 0},
      {{6}, RowPointer(kRelationshipsMapPage, 4), kRelationshipsLeafPage + 2, 0x82, 0}};
  relationships.logicalIndexes = {{"szObject", 1, 1, 0}, {"szReferencedObject", 2, 2, 0}, {"szRelationship", 0, 0, 0}};
  relationships.ownedMap = RowPointer(kRelationshipsMapPage, 0);
  relationships.freeMap = RowPointer(kRelationshipsMapPage, 1);

  const std::pair<std::uint32_t, const TableDefinition*> definitions[] = {
      {kObjectsDefinitionPage, &objects},
      {kAcesDefinitionPage, &acl},
      {kQueriesDefinitionPage, &queries},
      {kRelationshipsDefinitionPage, &relationships}};
  for (const auto& [page, def] : definitions) {
    const std::vector<Page> pages = DefinitionPages(EncodeDefinition(*def), page);
    if (pages.size() != 1) return Fail(error, "system table definition does not fit its page");
    if (!WritePage(page, pages[0], error)) return false;
  }

  // Map pages of the system tables: owned and free pages, long-value maps
  // (all empty), then one map per index naming its leaf.
  const auto single = [](std::uint32_t page) {
    UsageMap m;
    m.pages = {page};
    return m;
  };
  const bool catalogRoom = catalogPage.Fits(CatalogRowRoom("T") - 2);
  const bool aceRoom = acePage.Fits(kAceRowRoom - 2);
  DataPage maps(0);
  maps.Add(MapRow(single(kCatalogDataPage)));
  maps.Add(MapRow(catalogRoom ? single(kCatalogDataPage) : UsageMap{}));
  for (std::size_t i = 0; i < objects.longValues.size() * 2; ++i) maps.Add(MapRow(UsageMap{}));
  maps.Add(MapRow(single(kObjectsNameLeafPage)));
  maps.Add(MapRow(single(kObjectsIdLeafPage)));
  if (!WritePage(kObjectsMapPage, maps.Finish(), error)) return false;

  maps.Reset(0);
  maps.Add(MapRow(single(kAcesDataPage)));
  maps.Add(MapRow(aceRoom ? single(kAcesDataPage) : UsageMap{}));
  maps.Add(MapRow(single(kAcesLeafPage)));
  if (!WritePage(kAcesMapPage, maps.Finish(), error)) return false;

  maps.Reset(0);
  for (int i = 0; i < 4; ++i) maps.Add(MapRow(UsageMap{}));
  maps.Add(MapRow(single(kQueriesLeafPage)));
  if (!WritePage(kQueriesMapPage, maps.Finish(), error)) return false;

  maps.Reset(0);
  for (int i = 0; i < 2; ++i) maps.Add(MapRow(UsageMap{}));
  for (std::uint32_t i = 0; i < 3; ++i) maps.Add(MapRow(single(kRelationshipsLeafPage + i)));
  if (!WritePage(kRelationshipsMapPage, maps.Finish(), error)) return false;

  // Index leaves.
  Page leaf{};
  const std::tuple<std::uint32_t, std::uint32_t, std::vector<Bytes>*> leaves[] = {
      {kObjectsNameLeafPage, kObjectsDefinitionPage, &nameEntries},
      {kObjectsIdLeafPage, kObjectsDefinitionPage, &idEntries},
      {kAcesLeafPage, kAcesDefinitionPage, &aceEntries}};
  for (const auto& [page, owner, entries] : leaves) {
    if (!LeafPage(owner, std::move(*entries), leaf)) return Fail(error, "system index does not fit its page");
    if (!WritePage(page, leaf, error)) return false;
  }
  LeafPage(kQueriesDefinitionPage, {}, leaf);
  if (!WritePage(kQueriesLeafPage, leaf, error)) return false;
  LeafPage(kRelationshipsDefinitionPage, {}, leaf);
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (!WritePage(kRelationshipsLeafPage + i, leaf, error)) return false;
  }

  if (!WritePage(kCatalogDataPage, catalogPage.Finish(), error)) return false;
  if (!WritePage(kAcesDataPage, acePage.Finish(), error)) return false;
  return WritePage(0, HeaderPage(), error);
}

bool MdbWriter::State::Commit(std::string& error) {
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return IoFail(error, "cannot set permissions");
  }
  if (::fsync(fd) != 0) return IoFail(error, "cannot flush");
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return IoFail(error, "cannot close");
  if (::rename(temp.c_str(), target.c_str()) != 0) return IoFail(error, "cannot replace");
  temp.clear();
  // Make the rename itself durable; a failure here still leaves a complete file.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace qst::jet
