/*
 * Ties a record-manager transaction to an object's lifetime; open_ decides whether End and Abort
 * do anything.
 */
#include "core/data/write_transaction.h"

namespace qst::core {
namespace bt = qst::btrieve;

WriteTransaction::WriteTransaction(bt::RecordManager& manager) : manager_(manager) {
  // Leaves begin_ at success and open_ false: begun() holds, while End and Abort leave the outer
  // transaction alone.
  if (manager_.inTransaction()) return;
  begin_ = Control(bt::op::kBeginTransaction);
  open_ = begin_ == bt::status::kSuccess;
}

bt::Status WriteTransaction::End() {
  if (!open_) return bt::status::kSuccess;
  open_ = false;
  return Control(bt::op::kEndTransaction);
}

void WriteTransaction::Abort() {
  if (!open_) return;
  open_ = false;
  Control(bt::op::kAbortTransaction);
}

bt::Status WriteTransaction::Control(std::uint16_t operation) {
  std::uint16_t length = 0;
  return manager_.Call(operation, nullptr, nullptr, &length, nullptr, 0, 0);
}

}  // namespace qst::core
