#include "core/editors/user_copy.h"

#include <algorithm>
#include <cstring>

#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/game_files.h"
#include "core/data/name_lists.h"
#include "core/data/prompter.h"
#include "core/data/status_text.h"
#include "core/data/write_transaction.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr std::size_t kKeyWidth = 30;

bt::Status ReadUser(GameFile& file, const std::string& key) {
  return file.CallWithKey(bt::op::kGetEqual, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
}

// Writes the record (update or insert) and ends the transaction: "" when
// both worked, else what failed, in words (a failed end wrote nothing).
std::string WriteAndEnd(GameFile& file, std::uint16_t operation, WriteTransaction& transaction) {
  bt::Status s = file.Call(operation);
  if (s != bt::status::kSuccess) return StatusText(s);
  s = transaction.End();
  return s == bt::status::kSuccess ? std::string() : file.FailureText(s);
}

}  // namespace

std::optional<std::string> UserKeyFor(std::string_view bbsName) {
  std::string key = Utf8ToCp437(bbsName);
  key.erase(0, std::min(key.find_first_not_of(' '), key.size()));
  if (key.size() > kKeyWidth) return std::nullopt;
  key.resize(kKeyWidth, '\0');
  return key;
}

namespace {

// Reads the copied account under the transaction's write lock; false, after
// telling the operator why (with the record manager's words), when it cannot.
bool ReadSource(GameFileSet& files, Prompter& prompter, WriteTransaction& transaction, const std::string& sourceKey) {
  const bt::Status s =
      transaction.begun() ? ReadUser(files.file(GameFileId::User), sourceKey) : transaction.beginStatus();
  if (s == bt::status::kSuccess) return true;
  const std::string cause = files.manager().lastMessage();
  transaction.Abort();
  prompter.message("Error, BGETQUAL: " + StatusText(s, cause));
  return false;
}

}  // namespace

UserCopyResult CopyUser(GameFileSet& files, Prompter& prompter, const std::string& sourceKey,
                        const std::string& targetKey) {
  GameFile& file = files.file(GameFileId::User);
  {
    // The reads of both accounts and the update of an existing target under
    // the file's write lock; every message waits until it is over.
    WriteTransaction transaction(files.manager());
    if (!ReadSource(files, prompter, transaction, sourceKey)) return UserCopyResult::Failed;
    file.ToRecord();
    const UserRecord source = files.User;

    const bt::Status s = ReadUser(file, targetKey);
    if (s == bt::status::kSuccess) {
      // The data buffer holds the target's row: what lies behind the mapped
      // bytes stays the target's.
      file.ToRecord();
      const UserRecord target = files.User;
      UserRecord copy = source;
      CopyNotInterpreted(target, copy);
      copy.FirstName = target.FirstName;
      copy.BbsName = target.BbsName;
      files.User = copy;
      file.FromRecord();
      const std::string failure = WriteAndEnd(file, bt::op::kUpdate, transaction);
      if (!failure.empty()) {
        transaction.Abort();
        prompter.message("Record was found but BUPDATE had an error: " + failure);
        return UserCopyResult::Failed;
      }
      return UserCopyResult::Updated;
    }
    transaction.Abort();
    if (s != bt::status::kKeyNotFound) {
      prompter.message("BGETEQUAL Error: " + StatusText(s));
      return UserCopyResult::Failed;
    }
  }
  const auto answer = prompter.input("Enter New First Name (must be different)", "Enter New First Name", "");
  const std::string firstName = answer ? RemoveChar(Utf8ToCp437(*answer), ' ') : std::string();
  if (firstName.empty()) return UserCopyResult::NotWritten;

  // The question let time pass: the copied user is read again, and the new
  // row made from it, under the file's write lock.
  WriteTransaction transaction(files.manager());
  if (!ReadSource(files, prompter, transaction, sourceKey)) return UserCopyResult::Failed;
  file.ToRecord();
  std::memcpy(files.User.BbsName.data(), targetKey.data(), std::min(targetKey.size(), kKeyWidth));
  WriteFixedText(files.User.FirstName, firstName);
  file.FromRecord();
  const std::string failure = WriteAndEnd(file, bt::op::kInsert, transaction);
  if (!failure.empty()) {
    transaction.Abort();
    prompter.message("Record wasn't found and BINSERT had an error: " + failure);
    return UserCopyResult::Failed;
  }
  return UserCopyResult::Inserted;
}

}  // namespace qst::core
