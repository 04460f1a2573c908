/*
 * Walks a store row by row through a record manager: Open fills the position block and notes the
 * key 0 definition, Next steps from the first row to the last, and the destructor closes what Open
 * opened. ReadStoreRows wraps that walk and turns the end-of-file status into success. Fail builds
 * its message from the manager's last one, so it has to run before another call to the manager.
 */
#include "core/data/store_rows.h"

#include <algorithm>
#include <cstring>

#include "btrieve/db_file.h"
#include "core/data/status_text.h"

namespace qst::core {
namespace bt = qst::btrieve;

StoreReader::~StoreReader() {
  if (!open_) return;
  std::uint16_t length = 0;
  manager_.Call(bt::op::kClose, block_.data(), nullptr, &length, nullptr, 0, 0);
}

bt::Status StoreReader::Fail(bt::Status s) {
  // The record manager's words name the store as it is on disk; where they
  // do not, its name goes first.
  std::string cause = manager_.lastMessage();
  const std::string name = store_.filename().string();
  if (!name.empty() && cause.find(name) == std::string::npos) cause = name + ": " + cause;
  message_ = StatusText(s, cause);
  return s;
}

bt::Status StoreReader::Open(const std::filesystem::path& path) {
  store_ = path;
  const std::string text = path.string();
  std::array<std::uint8_t, 256> name{};
  // One byte is kept for the closing NUL and 255 characters are refused too, so the longest path
  // that goes through has 254.
  if (text.size() >= name.size() - 1) {
    message_ = text + ": the path is too long to open";
    return bt::status::kInvalidFileName;
  }
  std::memcpy(name.data(), text.data(), text.size());
  std::uint16_t length = 0;
  const bt::Status s = manager_.Call(bt::op::kOpen, block_.data(), nullptr, &length, name.data(),
                                     static_cast<std::uint8_t>(name.size() - 1), bt::mode::kReadOnly);
  if (s != bt::status::kSuccess) return Fail(s);
  open_ = true;
  const bt::DbFile* db = manager_.FileOf(block_.data());
  if (db != nullptr) {
    store_ = db->path();
    if (!db->spec().keys.empty()) key0_ = db->spec().keys.front();
  }
  return bt::status::kSuccess;
}

bt::Status StoreReader::Next(StoredRow& row) {
  if (!open_) {
    message_ = store_.string() + ": the store is not open";
    return bt::status::kFileNotOpen;
  }
  // Goes in as the room in the buffer and comes back as the length of the row, so it is set afresh
  // for each call.
  auto length = static_cast<std::uint16_t>(buffer_.size());
  const std::uint16_t op = started_ ? bt::op::kGetNext : bt::op::kGetFirst;
  const bt::Status s = manager_.Call(op, block_.data(), buffer_.data(), &length, key_.data(),
                                     static_cast<std::uint8_t>(key_.size() - 1), 0);
  started_ = true;
  if (s == bt::status::kEndOfFile) return s;
  if (s != bt::status::kSuccess) return Fail(s);
  row.data.assign(buffer_.begin(), buffer_.begin() + length);
  row.key.clear();
  // Without a key 0 definition the row's key stays empty.
  if (!key0_.segments.empty()) bt::ExtractKeyBytes(key0_, row.data.data(), row.data.size(), row.key);
  return bt::status::kSuccess;
}

bt::Status ReadStoreRows(bt::RecordManager& manager, const std::filesystem::path& path, std::vector<StoredRow>& rows,
                         std::string& why) {
  rows.clear();
  StoreReader reader(manager);
  bt::Status s = reader.Open(path);
  StoredRow row;
  while (s == bt::status::kSuccess) {
    s = reader.Next(row);
    // The moved-from row can be used again because Next assigns its data and clears its key.
    if (s == bt::status::kSuccess) rows.push_back(std::move(row));
  }
  if (s == bt::status::kEndOfFile) return bt::status::kSuccess;
  rows.clear();
  why = reader.message();
  return s;
}

}  // namespace qst::core
