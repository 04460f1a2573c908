#include "btrieve/store_verify.h"

#include <memory>

#include "btrieve/db_file.h"

namespace qst::btrieve {

StoreVerdict VerifyStore(const std::filesystem::path& store) {
  StoreVerdict verdict;
  std::shared_ptr<DbFile> file;
  std::string message;
  const Status s = DbFile::Open(store, true, file, message);
  if (s != status::kSuccess) {
    // The refusals of a damaged file, or of one that is no store, are
    // faults; the rest (missing, no permission, in use) stop the check.
    if (s == status::kIoError || s == status::kNotBtrieveFile) {
      const std::string prefix = store.filename().string() + ": ";
      const std::string advice = std::string("; ") + DbFile::kDamagedAdvice;
      if (message.starts_with(prefix)) message.erase(0, prefix.size());
      if (message.ends_with(advice)) message.resize(message.size() - advice.size());
      verdict.faults.push_back(message);
    } else {
      verdict.status = s;
      verdict.message = message;
    }
    return verdict;
  }
  verdict.status = file->CheckWhole(verdict.faults, kFaultsListed);
  if (verdict.status != status::kSuccess) verdict.message = file->message();
  return verdict;
}

}  // namespace qst::btrieve
