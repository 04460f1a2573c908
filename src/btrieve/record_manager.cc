#include "btrieve/record_manager.h"

#include "btrieve/commit_record.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "btrieve/converter.h"
#include "btrieve/create_spec.h"
#include "btrieve/file_names.h"
#include "btrieve/little_endian.h"
#include "btrieve/native_order.h"

namespace qst::btrieve {
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'S', 'T', 'P'};
constexpr std::size_t kFirstBatch = 8;
constexpr std::size_t kLargestBatch = 256;


std::string PathFromKey(const void* keyBuffer, std::uint8_t keyLength) {
  if (keyBuffer == nullptr) return {};
  const auto* k = static_cast<const char*>(keyBuffer);
  return std::string(k, strnlen(k, keyLength));
}

std::uint32_t NextInstance() {
  static std::uint32_t counter = 0;
  return ++counter;
}

// The name under which position blocks share one open store: its canonical
// path and the open mode.
std::string ShareKey(const fs::path& db, bool readOnly) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(db, ec);
  if (ec) canonical = db;
  return canonical.string() + (readOnly ? "|r" : "|w");
}

// The name of a folder of stores whose history is kept: its canonical
// path, looked up once (every write asks).
std::string FolderKey(const fs::path& folder) {
  static thread_local std::unordered_map<std::string, std::string> known;
  const auto it = known.find(folder.native());
  if (it != known.end()) return it->second;
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  if (ec) canonical = folder;
  if (known.size() > 64) known.clear();
  return known[folder.native()] = canonical.lexically_normal().string();
}

}  // namespace

// One position block's view of an open file: the current row (physical
// position) and the place in key order that next and previous continue from.
struct RecordManager::Cursor {
  std::shared_ptr<DbFile> file;
  std::int64_t physical = 0;
  bool hasPhysical = false;
  bool logical = false;
  int logicalKey = 0;
  KeyValue logicalValue;
  std::int64_t logicalId = 0;
  // Rows read ahead in the direction of the walk; valid while the file has
  // seen no write since they were read.
  DbFile::RowBatch ahead;
  DbFile::RowBatch found;
  std::size_t aheadAt = 0;
  bool aheadForward = true;
  std::uint64_t aheadGeneration = 0;
  std::size_t batch = kFirstBatch;
  std::string keyBytes;
  // The row the last read gave, while it was read under the file's write
  // lock (in `ahead` or `found`), and the file's generation then.
  const DbFile::Row* current = nullptr;
  std::uint64_t currentGeneration = 0;
  // The bytes of the logical key in the record of the row at the place.
  std::string placeBytes;
  // A walk of a whole key from its first row forward (or its last
  // backward): the rows served so far, and the file as it was when the walk
  // began. Reaching the end of a file nobody changed meanwhile, it has
  // served every row the table holds, or the key index disagrees with them.
  bool wholeWalk = false;
  bool wholeForward = true;
  std::int64_t walked = 0;
  std::optional<DbFile::WriteStamp> walkStamp;

  void DropAhead() {
    current = nullptr;
    ahead.clear();
    aheadAt = 0;
    batch = kFirstBatch;
  }
};

RecordManager::RecordManager() : instance_(NextInstance()) {}

RecordManager& DefaultRecordManager() {
  static RecordManager manager;
  return manager;
}

Status BTRCALL(std::uint16_t operation, void* positionBlock, void* dataBuffer,
               std::uint16_t* dataLength, void* keyBuffer, std::uint8_t keyLength,
               std::int8_t keyNumber) {
  return DefaultRecordManager().Call(operation, positionBlock, dataBuffer, dataLength, keyBuffer,
                                     keyLength, keyNumber);
}

Status RecordManager::Fail(Status s, std::string message) {
  message_ = std::move(message);
  return s;
}

RecordManager::Cursor* RecordManager::Find(const void* positionBlock) const {
  if (positionBlock == nullptr) return nullptr;
  const auto* p = static_cast<const std::uint8_t*>(positionBlock);
  if (std::memcmp(p, kMagic, 4) != 0 || LoadU32(p + 4) != instance_) return nullptr;
  auto it = cursors_.find(LoadU32(p + 8));
  return it == cursors_.end() ? nullptr : it->second.get();
}

DbFile* RecordManager::FileOf(const void* positionBlock) const {
  const Cursor* c = Find(positionBlock);
  return c != nullptr ? c->file.get() : nullptr;
}

void RecordManager::CloseAll() {
  AbortTransaction();
  cursors_.clear();
  files_.clear();
}

RecordManager::~RecordManager() { AbortTransaction(); }

Status RecordManager::Call(std::uint16_t operation, void* positionBlock, void* dataBuffer,
                           std::uint16_t* dataLength, void* keyBuffer, std::uint8_t keyLength,
                           std::int8_t keyNumber) {
  message_.clear();
  switch (operation) {
    case op::kOpen:
      return Open(positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
    case op::kCreate:
      return Create(dataBuffer, dataLength != nullptr ? *dataLength : 0, keyBuffer, keyLength,
                    keyNumber);
    case op::kStop:
      CloseAll();
      return status::kSuccess;
    case op::kBeginTransaction:
      return BeginTransaction(false);
    case op::kBeginTransaction + op::kConcurrent:
      return BeginTransaction(true);
    case op::kEndTransaction:
      return EndTransaction();
    case op::kAbortTransaction:
      if (!transaction_) return Fail(status::kEndAbortTransaction, "no transaction is going on");
      return AbortTransaction();
    default:
      break;
  }
  const bool known = operation == op::kClose || operation == op::kInsert ||
                     operation == op::kUpdate || operation == op::kDelete ||
                     operation == op::kStat ||
                     (operation >= op::kGetEqual && operation <= op::kGetLast) ||
                     (operation >= op::kGetEqual + op::kKeyOnly &&
                      operation <= op::kGetLast + op::kKeyOnly);
  if (!known) return Fail(status::kInvalidOperation, "operation " + std::to_string(operation) + " is not supported");
  Cursor* c = Find(positionBlock);
  if (c == nullptr) return Fail(status::kFileNotOpen, "the position block names no open file");
  switch (operation) {
    case op::kClose: {
      const auto* p = static_cast<const std::uint8_t*>(positionBlock);
      cursors_.erase(LoadU32(p + 8));
      std::memset(positionBlock, 0, kPositionBlockSize);
      return status::kSuccess;
    }
    case op::kInsert:
    case op::kUpdate:
    case op::kDelete:
      if (!transaction_ && !c->file->readOnly() && keepsHistoryOf(*c->file)) {
        return WriteAsJob(*c, operation, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
      }
      return Write(*c, operation, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
    case op::kStat:
      return Stat(*c, dataBuffer, dataLength, keyBuffer, keyLength);
    default:
      return Get(*c, operation, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
  }
}

Status RecordManager::Open(void* positionBlock, void* dataBuffer, std::uint16_t* dataLength,
                           const void* keyBuffer, std::uint8_t keyLength, std::int8_t openMode) {
  (void)dataBuffer;
  (void)dataLength;
  if (positionBlock == nullptr) return Fail(status::kInvalidOperation, "no position block");
  const std::string path = PathFromKey(keyBuffer, keyLength);
  if (path.empty()) return Fail(status::kInvalidFileName, "no file name was given");
  const StoreLocation where = LocateStore(path);
  // A folder by the store's name (or the .DAT's) is no missing file, and is
  // never moved aside for a store converted from the .DAT.
  std::error_code ec;
  for (const fs::path& p : {where.db, where.dat}) {
    if (!where.dbExists && fs::is_directory(p, ec)) {
      return Fail(status::kIoError, p.filename().string() + ": is a folder, where a record-manager store should be");
    }
  }
  if (!where.dbExists && !where.datExists) return Fail(status::kFileNotFound, path + ": no such file");

  const bool readOnly = openMode == mode::kReadOnly;
  const std::string shareKey = ShareKey(where.db, readOnly);
  std::erase_if(files_, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<DbFile> file = files_[shareKey].lock();
  if (!file) {
    // The .DAT is the original: a store is made from it when there is none,
    // or when the .DAT was changed after the store was made (as the host
    // emulator does, so both see the same world). Opening for reading only
    // reads the .DAT into memory and writes nothing.
    bool fromDat = !where.dbExists;
    if (!fromDat && where.datExists) {
      const auto datTime = fs::last_write_time(where.dat, ec);
      const auto dbTime = ec ? datTime : fs::last_write_time(where.db, ec);
      fromDat = !ec && datTime > dbTime;
    }
    std::string why;
    Status s = status::kSuccess;
    if (fromDat && readOnly) {
      s = LoadDatInMemory(where.dat, file, why);
    } else {
      if (fromDat) {
        Conversion done;
        DbFile::RowProgress progress;
        if (conversionProgress_) {
          progress = [this, &where](std::size_t stored, std::size_t total) {
            conversionProgress_(where.dat, stored, total);
          };
        }
        s = ConvertDat(where.dat, where.db, done, why, progress);
        if (s != status::kSuccess) return Fail(s, why);
      }
      s = DbFile::Open(where.db, readOnly, file, why);
    }
    if (s != status::kSuccess) return Fail(s, why);
    files_[shareKey] = file;
  }
  return Attach(positionBlock, std::move(file));
}

Status RecordManager::Attach(void* positionBlock, std::shared_ptr<DbFile> file) {
  if (positionBlock == nullptr || !file) return Fail(status::kInvalidOperation, "no position block");
  // Reopening through a block that is still open closes it first.
  if (Find(positionBlock) != nullptr) {
    cursors_.erase(LoadU32(static_cast<const std::uint8_t*>(positionBlock) + 8));
  }
  const std::uint32_t handle = nextHandle_++;
  auto cursor = std::make_unique<Cursor>();
  cursor->file = std::move(file);
  cursors_.emplace(handle, std::move(cursor));
  auto* p = static_cast<std::uint8_t*>(positionBlock);
  std::memset(p, 0, kPositionBlockSize);
  std::memcpy(p, kMagic, 4);
  StoreU32(p + 4, instance_);
  StoreU32(p + 8, handle);
  return status::kSuccess;
}

Status RecordManager::Create(const void* dataBuffer, std::uint16_t dataLength,
                             const void* keyBuffer, std::uint8_t keyLength,
                             std::int8_t keyNumber) {
  const std::string path = PathFromKey(keyBuffer, keyLength);
  if (path.empty()) return Fail(status::kInvalidFileName, "no file name was given");
  if (dataBuffer == nullptr) return Fail(status::kDataBufferLength, "no file layout");
  FileSpec spec;
  std::string why;
  Status s = ParseCreateSpec(static_cast<const std::uint8_t*>(dataBuffer), dataLength, spec, why);
  if (s != status::kSuccess) return Fail(s, path + ": " + why);
  const StoreLocation where = LocateStore(path);
  if (keyNumber == -1 && (where.dbExists || where.datExists)) {
    return Fail(status::kFileExists, path + ": the file exists already");
  }
  // A store that is open here cannot be replaced under its readers.
  for (bool readOnly : {true, false}) {
    auto it = files_.find(ShareKey(where.db, readOnly));
    if (it != files_.end() && !it->second.expired()) {
      return Fail(status::kFileInUse, where.db.filename().string() + ": the file is open");
    }
  }
  const int version = StoreVersionFor(spec);
  s = DbFile::Create(where.db, spec, version, why);
  if (s != status::kSuccess) return Fail(s, why);
  return status::kSuccess;
}

Status RecordManager::Get(Cursor& c, std::uint16_t operation, void* dataBuffer,
                          std::uint16_t* dataLength, void* keyBuffer, std::uint8_t keyLength,
                          std::int8_t keyNumber) {
  const bool keyOnly = operation >= op::kKeyOnly;
  const std::uint16_t base = keyOnly ? static_cast<std::uint16_t>(operation - op::kKeyOnly) : operation;
  DbFile& file = *c.file;
  const FileSpec& spec = file.spec();
  if (keyNumber < 0 || static_cast<std::size_t>(keyNumber) >= spec.keys.size()) {
    return Fail(status::kInvalidKeyNumber, "key " + std::to_string(keyNumber) + " does not exist");
  }
  const KeyDefinition& key = spec.keys[static_cast<std::size_t>(keyNumber)];
  if (keyLength < key.length() || keyBuffer == nullptr) {
    return Fail(status::kKeyBufferTooShort, "the key buffer is shorter than key " +
                                                std::to_string(keyNumber));
  }

  // Inside an exclusive transaction the file's write lock is taken at its
  // first call of any kind, so that what is read here cannot change before
  // it is written back; rows read ahead before that are not served. A
  // concurrent transaction locks a file only when it first writes to it.
  if (!concurrent_) {
    if (Status s = Join(c.file); s != status::kSuccess) return s;
  }

  const DbFile::Row* row = nullptr;
  bool fromAhead = false;
  Status s = status::kSuccess;
  switch (base) {
    case op::kGetNext:
    case op::kGetPrevious: {
      if (!c.logical) return Fail(status::kInvalidPositioning, "there is no current position to move from");
      if (c.logicalKey != keyNumber) {
        return Fail(status::kDifferentKeyNumber, "the current position is on another key");
      }
      const bool forward = base == op::kGetNext;
      if (c.aheadAt < c.ahead.size && c.aheadForward == forward &&
          c.aheadGeneration == file.generation()) {
        row = &c.ahead[c.aheadAt];
        fromAhead = true;
        break;
      }
      const std::size_t batch = c.aheadForward == forward ? c.batch : kFirstBatch;
      c.DropAhead();
      c.aheadForward = forward;
      c.aheadGeneration = file.generation();
      s = file.Query(keyNumber, forward ? Seek::After : Seek::Before, c.logicalValue, c.logicalId,
                     batch, c.ahead);
      c.batch = std::min(batch * 2, kLargestBatch);
      if (s == status::kSuccess && !c.ahead.empty()) {
        row = &c.ahead[0];
        fromAhead = true;
      }
      break;
    }
    default: {
      Seek seek = Seek::First;
      switch (base) {
        case op::kGetEqual: seek = Seek::Equal; break;
        case op::kGetGreater: seek = Seek::Greater; break;
        case op::kGetGreaterOrEqual: seek = Seek::GreaterEq; break;
        case op::kGetLess: seek = Seek::Less; break;
        case op::kGetLessOrEqual: seek = Seek::LessEq; break;
        case op::kGetFirst: seek = Seek::First; break;
        case op::kGetLast: seek = Seek::Last; break;
        default: break;
      }
      KeyValue search;
      if (seek != Seek::First && seek != Seek::Last) {
        search = EncodeKey(key, static_cast<const std::uint8_t*>(keyBuffer));
      }
      c.found.clear();
      s = file.Query(keyNumber, seek, search, 0, 1, c.found);
      if (s == status::kSuccess && !c.found.empty()) row = &c.found[0];
      break;
    }
  }
  if (s != status::kSuccess) {
    c.DropAhead();
    return Fail(s, file.message());
  }
  const bool fromEnd = base == op::kGetFirst || base == op::kGetLast;
  if (fromEnd) StartWholeWalk(c, base == op::kGetFirst);
  if (row == nullptr) {
    if (fromEnd || base == op::kGetNext || base == op::kGetPrevious) {
      if (Status d = CheckWholeWalk(c, keyNumber, base != op::kGetPrevious && base != op::kGetLast);
          d != status::kSuccess) {
        return d;
      }
    }
    return base == op::kGetEqual ? Fail(status::kKeyNotFound, "no row has that key")
                                 : Fail(status::kEndOfFile, "no further row in that direction");
  }
  if (base == op::kGetNext || base == op::kGetPrevious) {
    // The next row lies beyond the current place in key order, the previous
    // one before it. One that does not comes from a key index that no longer
    // matches its rows: going on from it would walk the same rows again and
    // again (or skip some), so the walk stops here.
    const int order = CompareWalkOrder(key, row->key, row->id, c.logicalValue, c.logicalId);
    if (base == op::kGetNext ? order <= 0 : order >= 0) {
      c.DropAhead();
      return Fail(status::kIoError, file.path().filename().string() + ": the key index and the rows disagree (key " +
                                        std::to_string(keyNumber) + ": the row " +
                                        (base == op::kGetNext ? "after" : "before") + " row " +
                                        std::to_string(c.logicalId) + " is row " + std::to_string(row->id) +
                                        ", out of key order); " + DbFile::kDamagedAdvice);
    }
  }
  if (!keyOnly) {
    if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < row->data.size()) {
      return Fail(status::kDataBufferLength, "the data buffer is shorter than the record (" +
                                                 std::to_string(row->data.size()) + " bytes)");
    }
    std::memcpy(dataBuffer, row->data.data(), row->data.size());
    *dataLength = static_cast<std::uint16_t>(row->data.size());
  }
  ExtractKeyBytes(key, row->data.data(), row->data.size(), c.keyBytes);
  std::memcpy(keyBuffer, c.keyBytes.data(), c.keyBytes.size());

  c.physical = row->id;
  c.hasPhysical = true;
  // Read under the file's write lock: an update of this row right after
  // need not read it again for its key checks.
  c.current = file.inTransaction() ? row : nullptr;
  c.currentGeneration = file.generation();
  c.logical = true;
  c.logicalKey = keyNumber;
  c.logicalValue = row->key;
  c.logicalId = row->id;
  c.placeBytes = c.keyBytes;
  if (fromEnd) {
    c.walked = 1;
  } else if (c.wholeWalk && (base == op::kGetNext || base == op::kGetPrevious) &&
             c.wholeForward == (base == op::kGetNext)) {
    ++c.walked;
  } else {
    c.wholeWalk = false;
  }
  if (fromAhead) {
    ++c.aheadAt;
  } else {
    c.DropAhead();
  }
  return status::kSuccess;
}

void RecordManager::StartWholeWalk(Cursor& c, bool forward) {
  c.walked = 0;
  c.wholeForward = forward;
  c.walkStamp = c.file->Stamp();
  c.wholeWalk = c.walkStamp.has_value();
}

Status RecordManager::CheckWholeWalk(Cursor& c, int keyNumber, bool forward) {
  if (!c.wholeWalk || c.wholeForward != forward) return status::kSuccess;
  c.wholeWalk = false;
  DbFile& file = *c.file;
  // Rows written since the walk began (by us or by another program) may
  // rightly make it serve more or fewer rows than the table holds now.
  if (file.Stamp() != c.walkStamp) return status::kSuccess;
  std::int64_t rows = 0;
  if (Status s = file.CountTableRows(rows); s != status::kSuccess) return Fail(s, file.message());
  if (rows == c.walked) return status::kSuccess;
  c.DropAhead();
  return Fail(status::kIoError, file.path().filename().string() + ": the key index and the rows disagree (key " +
                                    std::to_string(keyNumber) + " lists " + std::to_string(c.walked) +
                                    (c.walked == 1 ? " row" : " rows") + ", the table holds " +
                                    std::to_string(rows) + "); " + DbFile::kDamagedAdvice);
}

Status RecordManager::Write(Cursor& c, std::uint16_t operation, void* dataBuffer,
                            std::uint16_t* dataLength, void* keyBuffer, std::uint8_t keyLength,
                            std::int8_t keyNumber) {
  DbFile& file = *c.file;
  const FileSpec& spec = file.spec();
  const KeyDefinition* key = nullptr;
  if (keyNumber >= 0 && operation != op::kDelete) {
    if (static_cast<std::size_t>(keyNumber) >= spec.keys.size()) {
      return Fail(status::kInvalidKeyNumber, "key " + std::to_string(keyNumber) + " does not exist");
    }
    key = &spec.keys[static_cast<std::size_t>(keyNumber)];
    if (keyBuffer == nullptr || keyLength < key->length()) {
      return Fail(status::kKeyBufferTooShort, "the key buffer is shorter than key " +
                                                  std::to_string(keyNumber));
    }
  }
  if (operation != op::kInsert && !c.hasPhysical) {
    return Fail(status::kInvalidPositioning, "there is no current row");
  }
  if (Status s = Join(c.file); s != status::kSuccess) return s;
  if (operation != op::kUpdate) c.current = nullptr;
  // Rows read ahead stay good across a write of the row at the place in key
  // order they continue from, as long as that place does not move: the write
  // touches no other row, and that row is behind them. A walk that rewrites
  // or deletes each row as it goes then reads the file in batches, not row by row.
  const bool aheadCurrent = c.aheadGeneration == file.generation();
  const bool atPlace = c.logical && c.logicalId == c.physical;
  if (operation == op::kDelete) {
    const Status s = file.Delete(c.physical);
    if (s != status::kSuccess) return Fail(s, file.message());
    // The position stays where the row was: next and previous go on from
    // there, and a second delete finds nothing.
    if (aheadCurrent && atPlace) {
      c.aheadGeneration = file.generation();
    } else {
      c.DropAhead();
    }
    return status::kSuccess;
  }

  const std::size_t given = dataLength != nullptr ? *dataLength : 0;
  if (dataBuffer == nullptr && given > 0) return Fail(status::kDataBufferLength, "no data buffer");
  const auto* data = static_cast<const std::uint8_t*>(dataBuffer);
  RecordBytes record;
  if (spec.variableLength) {
    if (given < spec.recordLength) {
      return Fail(status::kDataBufferLength, "the record is shorter than its fixed part (" +
                                                 std::to_string(spec.recordLength) + " bytes)");
    }
    record.assign(data, data + given);
  } else {
    // A fixed-length record is the first record-length bytes of the buffer,
    // zero-filled when the buffer is shorter.
    record.assign(spec.recordLength, 0);
    if (given > 0) std::memcpy(record.data(), data, std::min<std::size_t>(given, spec.recordLength));
  }

  std::int64_t id = c.physical;
  // The row as this cursor read it under the lock, when nothing has been
  // written to the file since (the generation counts our writes, and moved
  // on when the lock was taken).
  const RecordBytes* known = c.current != nullptr && c.current->id == id &&
                                     c.currentGeneration == file.generation() && file.inTransaction()
                                 ? &c.current->data
                                 : nullptr;
  c.current = nullptr;
  const Status s = operation == op::kInsert ? file.Insert(record, id) : file.Update(id, record, known);
  if (s != status::kSuccess) return Fail(s, file.message());
  if (operation == op::kInsert) {
    // Numbers given by autoincrement keys go back to the caller's buffer.
    if (given > 0) std::memcpy(dataBuffer, record.data(), std::min(given, record.size()));
  }
  // The written row becomes current; its key sets the place in key order.
  const bool samePlace = operation == op::kUpdate && atPlace && (key == nullptr || keyNumber == c.logicalKey);
  c.physical = id;
  c.hasPhysical = true;
  if (key != nullptr) {
    c.logical = true;
    c.logicalKey = keyNumber;
    c.logicalId = id;
  }
  bool moved = !samePlace;
  if (c.logical && c.logicalId == id) {
    const KeyDefinition& logicalKey = spec.keys[static_cast<std::size_t>(c.logicalKey)];
    ExtractKeyBytes(logicalKey, record.data(), record.size(), c.keyBytes);
    // A row rewritten with the key bytes it had stays where the key index
    // has it: the place keeps the value read from the store. (Taking the
    // value the record's bytes give would move a walk over a row whose
    // record and index disagree back to where its bytes say, round and round.)
    if (!(samePlace && c.keyBytes == c.placeBytes)) {
      KeyValue value = EncodeKey(logicalKey, reinterpret_cast<const std::uint8_t*>(c.keyBytes.data()));
      moved = moved || !(value == c.logicalValue);
      c.logicalValue = std::move(value);
      c.placeBytes = c.keyBytes;
    }
  }
  if (aheadCurrent && !moved) {
    c.aheadGeneration = file.generation();
  } else {
    c.DropAhead();
  }
  if (key != nullptr) {
    ExtractKeyBytes(*key, record.data(), record.size(), c.keyBytes);
    std::memcpy(keyBuffer, c.keyBytes.data(), c.keyBytes.size());
  }
  return status::kSuccess;
}

Status RecordManager::Stat(Cursor& c, void* dataBuffer, std::uint16_t* dataLength,
                           void* keyBuffer, std::uint8_t keyLength) {
  if (!concurrent_) {
    if (Status s = Join(c.file); s != status::kSuccess) return s;
  }
  std::int64_t count = 0;
  if (Status s = c.file->Count(count); s != status::kSuccess) return Fail(s, c.file->message());
  const auto reply = EncodeCreateSpec(
      c.file->spec(), static_cast<std::uint32_t>(std::min<std::int64_t>(count, UINT32_MAX)));
  if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < reply.size()) {
    return Fail(status::kDataBufferLength,
                "the data buffer is shorter than the " + std::to_string(reply.size()) + "-byte reply");
  }
  std::memcpy(dataBuffer, reply.data(), reply.size());
  *dataLength = static_cast<std::uint16_t>(reply.size());
  if (keyBuffer != nullptr && keyLength > 0) static_cast<std::uint8_t*>(keyBuffer)[0] = 0;
  return status::kSuccess;
}

Status RecordManager::BeginTransaction(bool concurrent) {
  if (transaction_) return Fail(status::kTransactionActive, "a transaction is going on already");
  transaction_ = true;
  concurrent_ = concurrent;
  joined_.clear();
  return status::kSuccess;
}

Status RecordManager::Join(const std::shared_ptr<DbFile>& file) {
  // A file open for reading only takes no lock: its writes are refused anyway.
  if (!transaction_ || file->inTransaction() || file->readOnly()) return status::kSuccess;
  if (Status s = file->BeginTransaction(!oneFile_ || keepsHistoryOf(*file)); s != status::kSuccess) {
    return Fail(s, file->message());
  }
  joined_.push_back(file);
  return status::kSuccess;
}

Status RecordManager::EndTransaction() {
  if (!transaction_) return Fail(status::kEndAbortTransaction, "no transaction is going on");
  transaction_ = false;
  partial_ = false;
  oneFile_ = false;
  lastJob_ = 0;
  std::vector<std::shared_ptr<DbFile>> joined = std::move(joined_);
  joined_.clear();
  std::vector<DbFile*> written;
  for (auto& file : joined) {
    if (!file->transactionChanges().empty() || file->untrackedWrites() || file->transactionLost()) {
      written.push_back(file.get());
    }
  }
  // The history first: a change is never kept without its entry.
  History* history = nullptr;
  std::int64_t job = 0;
  if (const Status s = RecordJob(written, history, job); s != status::kSuccess) {
    const std::string why = message_;
    for (auto& file : joined) file->AbortTransaction();
    return Fail(s, why);
  }
  Status result = status::kSuccess;
  if (written.size() <= 1) {
    // One store commits whole or not at all. The first that cannot commit
    // (another program holds it, the disk is full, a write failed in a way
    // that undid its transaction) undoes the transactions of the stores
    // after it; it is reported, naming its file.
    std::string why;
    for (auto& file : joined) {
      if (result != status::kSuccess) {
        file->AbortTransaction();
        continue;
      }
      result = file->CommitTransaction();
      if (result != status::kSuccess) why = file->message();
    }
    if (result != status::kSuccess) Fail(result, why);
  } else {
    result = CommitSeveral(joined, written);
  }
  EndJob(history, job, result);
  return result;
}

Status RecordManager::RecordJob(const std::vector<DbFile*>& written, History*& history, std::int64_t& job) {
  std::vector<std::int64_t> undoes = std::move(undoes_);
  undoes_.clear();
  if (written.empty() || !keepsHistoryOf(*written.front())) return status::kSuccess;
  for (DbFile* file : written) {
    if (file->transactionLost()) return status::kSuccess;  // nothing will be kept: the commit says why
  }
  history = HistoryFor(written.front()->path().parent_path());
  if (history == nullptr) return status::kIoError;
  ChangeJournal* journal = history->journal.get();
  std::vector<StoreChanges> stores;
  for (DbFile* file : written) {
    stores.push_back({file->path().filename().string(), file->spec().keys.empty() ? nullptr : &file->spec().keys[0],
                      &file->transactionChanges()});
  }
  if (const Status s = journal->Begin(CurrentChangeSource(), stores, job, undoes); s != status::kSuccess) {
    message_ = journal->message() + "; the change is not made without its entry in the history, so nothing was kept";
    return s;
  }
  return status::kSuccess;
}

void RecordManager::EndJob(History* history, std::int64_t job, Status committed) {
  if (history == nullptr || job == 0) return;
  ChangeJournal* journal = history->journal.get();
  if (committed == status::kSuccess) {
    // Should marking it done fail, the job stays going on; the next open of
    // the world settles it against the stores.
    if (journal->Finish(job, history->bounds) == status::kSuccess) lastJob_ = job;
    journal->Release(job);
    return;
  }
  if (partial_) {
    // The rest of the run is saved from its commit record at the next open,
    // which then settles the job too.
    journal->Release(job);
    return;
  }
  journal->Drop(job);
  journal->Release(job);
}

Status RecordManager::CommitSeveral(std::vector<std::shared_ptr<DbFile>>& joined, const std::vector<DbFile*>& written) {
  auto abortAll = [&] {
    for (auto& file : joined) file->AbortTransaction();
  };
  for (DbFile* file : written) {
    if (file->untrackedWrites()) {
      abortAll();
      return Fail(status::kTransactionError,
                  file->path().filename().string() +
                      ": a run begun for one file wrote to several; nothing was kept, since they could not be "
                      "committed as one");
    }
    if (file->transactionLost()) {
      const Status s = file->CommitTransaction();  // refused, with the words of what undid it
      const std::string why = file->message();
      abortAll();
      return Fail(s, why);
    }
  }
  // The stores written commit one after the other; the commit record,
  // on the disk before the first of them, lets a run cut off in between be
  // finished when the world is opened next.
  CommitRecord record;
  std::string why;
  if (const Status s = record.Write(CommitRecordFolder(written.front()->path().parent_path()), written, why);
      s != status::kSuccess) {
    abortAll();
    return Fail(s, why);
  }
  // The changes are needed again should a store fail to commit: the stores
  // committed before it are then put back as they were.
  std::vector<std::pair<DbFile*, std::vector<DbFile::Change>>> saved;
  std::string failed;
  Status first = status::kSuccess;
  for (auto& file : joined) {
    const bool writes = std::find(written.begin(), written.end(), file.get()) != written.end();
    if (first != status::kSuccess) {
      file->AbortTransaction();
      continue;
    }
    std::vector<DbFile::Change> changes = writes ? file->takeTransactionChanges() : std::vector<DbFile::Change>{};
    const Status s = file->CommitTransaction();
    if (s != status::kSuccess) {
      first = s;
      failed = file->message();
      continue;
    }
    if (!writes) continue;
    saved.emplace_back(file.get(), std::move(changes));
    if (commitHook_) commitHook_(saved.size());
  }
  if (first == status::kSuccess) {
    record.Remove();
    return status::kSuccess;
  }
  // Each row is put back only where it is still as the run left it; a row
  // another program has changed since keeps that program's change.
  std::string message = failed;
  std::string notBack;
  for (auto& [file, changes] : saved) {
    std::vector<DbFile::Change> reverse;
    reverse.reserve(changes.size());
    for (auto& c : changes) reverse.push_back({c.id, std::move(c.after), std::move(c.before)});
    const FinishedStore back = FinishStore(*file, reverse);
    const std::string name = file->path().filename().string();
    if (back.status == status::kSuccess) {
      message += "; " + name + ": saved, then put back as it was";
      if (back.kept > 0) message += " (but for " + std::to_string(back.kept) + " rows another program changed since)";
    } else {
      notBack += "; " + name + ": saved, and could not be put back (" + back.message + ")";
    }
  }
  if (notBack.empty()) {
    record.Remove();
    return Fail(first, message);
  }
  // Some files keep the run's rows: the rest are saved from the commit
  // record when the world is next opened, so that the run is whole.
  partial_ = true;
  return Fail(first, message + notBack + ". The commit record " + record.path().string() +
                         " is kept: the rest of the run is saved when the world is next opened");
}

Status RecordManager::WriteAsJob(Cursor& c, std::uint16_t operation, void* dataBuffer, std::uint16_t* dataLength,
                                 void* keyBuffer, std::uint8_t keyLength, std::int8_t keyNumber) {
  if (Status s = BeginTransaction(true); s != status::kSuccess) return s;
  const Status s = Write(c, operation, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
  if (s != status::kSuccess) {
    const std::string why = message_;
    AbortTransaction();
    return Fail(s, why);
  }
  return EndTransaction();
}

void RecordManager::keepHistory(const fs::path& folder, HistoryBounds bounds) {
  History& h = histories_[FolderKey(folder)];
  h.bounds = bounds;
}

void RecordManager::stopHistory() { histories_.clear(); }

bool RecordManager::keepsHistoryOf(const DbFile& file) const {
  return !histories_.empty() && !file.path().empty() && histories_.count(FolderKey(file.path().parent_path())) != 0;
}

RecordManager::History* RecordManager::HistoryFor(const fs::path& folder) {
  auto it = histories_.find(FolderKey(folder));
  if (it == histories_.end()) return nullptr;
  if (!it->second.journal) {
    std::string why;
    if (ChangeJournal::Open(ChangeJournal::PathFor(folder), true, it->second.journal, why) != status::kSuccess) {
      Fail(status::kIoError, why + "; the change is not made without its entry in the history, so nothing was kept");
      return nullptr;
    }
  }
  return &it->second;
}

std::shared_ptr<DbFile> RecordManager::OpenStore(const fs::path& path) const {
  auto it = files_.find(ShareKey(path, false));
  return it == files_.end() ? nullptr : it->second.lock();
}

Status RecordManager::PutRow(const std::shared_ptr<DbFile>& file, std::int64_t id,
                             const std::optional<RecordBytes>& expected, const std::optional<RecordBytes>& record) {
  if (!transaction_) return Fail(status::kTransactionError, "a row is put back only inside a transaction");
  if (Status s = Join(file); s != status::kSuccess) return s;
  DbFile::Row row;
  const Status found = file->Fetch(id, -1, row);
  if (found != status::kSuccess && found != status::kKeyNotFound) return Fail(found, file->message());
  const std::optional<RecordBytes> current =
      found == status::kSuccess ? std::optional<RecordBytes>(std::move(row.data)) : std::nullopt;
  const std::string name = file->path().filename().string();
  if (current != expected) {
    return Fail(status::kConflict, name + ": row " + std::to_string(id) + " has been changed since");
  }
  if (current == record) return status::kSuccess;
  // Cursors that read ahead on the file drop what they read.
  Status s = status::kSuccess;
  if (!record) {
    s = file->Delete(id);
  } else if (!current) {
    s = file->InsertWithId(id, *record);
  } else {
    RecordBytes bytes = *record;
    s = file->Update(id, bytes, &*current);
  }
  return s == status::kSuccess ? s : Fail(s, file->message());
}

Status RecordManager::AbortTransaction() {
  oneFile_ = false;
  undoes_.clear();
  for (auto& file : joined_) file->AbortTransaction();
  joined_.clear();
  transaction_ = false;
  return status::kSuccess;
}

}  // namespace qst::btrieve
