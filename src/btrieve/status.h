// Status codes of the record manager, as BTRCALL returns them.
#pragma once

#include <cstdint>

namespace qst::btrieve {

using Status = std::int16_t;

namespace status {
// CompareStores returns this for stores that differ as well; the answer is in its `same` flag, not
// in the status.
inline constexpr Status kSuccess = 0;
inline constexpr Status kInvalidOperation = 1;
inline constexpr Status kIoError = 2;
inline constexpr Status kFileNotOpen = 3;
inline constexpr Status kKeyNotFound = 4;
inline constexpr Status kDuplicateKey = 5;
inline constexpr Status kInvalidKeyNumber = 6;
inline constexpr Status kDifferentKeyNumber = 7;
inline constexpr Status kInvalidPositioning = 8;
inline constexpr Status kEndOfFile = 9;
inline constexpr Status kModifiableKeyValue = 10;
inline constexpr Status kInvalidFileName = 11;
// The fallback of CopyStore and CompareStores when a store cannot be opened and StatusOf has no
// closer match for SQLite's result.
inline constexpr Status kFileNotFound = 12;
// Comes from SQLITE_FULL through StatusOf, and from ENOSPC when ReplaceStore creates or fills its
// temporary file.
inline constexpr Status kDiskFull = 18;
inline constexpr Status kKeyBufferTooShort = 21;
inline constexpr Status kDataBufferLength = 22;
inline constexpr Status kPageSize = 24;
inline constexpr Status kCreateIoError = 25;
inline constexpr Status kNumberOfKeys = 26;
inline constexpr Status kInvalidKeyPosition = 27;
inline constexpr Status kInvalidRecordLength = 28;
inline constexpr Status kInvalidKeyLength = 29;
inline constexpr Status kNotBtrieveFile = 30;
inline constexpr Status kTransactionError = 36;
inline constexpr Status kTransactionActive = 37;
inline constexpr Status kEndAbortTransaction = 39;
inline constexpr Status kOperationNotAllowed = 41;
inline constexpr Status kInvalidRecordAccess = 43;
inline constexpr Status kAccessDenied = 46;
inline constexpr Status kInvalidAcs = 48;
inline constexpr Status kAutoincrement = 55;
// CopyStore returns this before it opens anything, so its cleanup on failure cannot delete a
// target that was already there.
inline constexpr Status kFileExists = 59;
inline constexpr Status kConflict = 80;  // the row was changed since it was read
// StatusOf gives this for both SQLITE_BUSY and SQLITE_LOCKED; ReplaceStore also gives it for a
// store in write-ahead-log mode.
inline constexpr Status kFileInUse = 85;
}  // namespace status

}  // namespace qst::btrieve
