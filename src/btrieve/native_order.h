// The record manager's own key order, for keys whose stored values do not
// sort that way: a segmented key stores its segments as one blob of their
// bytes, so a little-endian number in it (a map and room number, a textblock
// number and part) would sort by its low byte first. Such keys are ordered in
// memory by comparing segment by segment as each segment's type requires.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "btrieve/key_spec.h"
#include "btrieve/key_value.h"

namespace qst::btrieve {

// Whether the stored values of `key` sort differently from the key's own order.
bool NeedsNativeOrder(const KeyDefinition& key);

// Compares two stored values of `key` (its segments' bytes concatenated, the
// collating sequence already applied): <0, 0 or >0.
int CompareNative(const KeyDefinition& key, const std::string& a, const std::string& b);

// Where two rows, by their stored values of `key` and their ids, come in a
// walk forward on the key: <0 when (a, idA) comes first, 0 for the same
// place. Rows of equal value come in the order of their ids. Keys ordered in
// memory compare as CompareNative does; the others as SQLite orders the key
// column (NULL, then numbers, text, blobs; reversed for a descending key).
int CompareWalkOrder(const KeyDefinition& key, const KeyValue& a, std::int64_t idA, const KeyValue& b,
                     std::int64_t idB);

// The rows of a file in the key's own order: (stored value, id) pairs.
class NativeIndex {
 public:
  explicit NativeIndex(const KeyDefinition& key) : entries_(Less{&key_}), key_(key) {}
  NativeIndex(const NativeIndex&) = delete;
  NativeIndex& operator=(const NativeIndex&) = delete;

  struct Less {
    const KeyDefinition* key;
    bool operator()(const std::pair<std::string, std::int64_t>& a,
                    const std::pair<std::string, std::int64_t>& b) const {
      const int c = CompareNative(*key, a.first, b.first);
      return c != 0 ? c < 0 : a.second < b.second;
    }
  };
  using Set = std::set<std::pair<std::string, std::int64_t>, Less>;

  void Put(std::int64_t id, std::string value);
  void Erase(std::int64_t id);
  const Set& entries() const { return entries_; }
  const KeyDefinition& key() const { return key_; }

 private:
  Set entries_;
  std::unordered_map<std::int64_t, std::string> byId_;
  KeyDefinition key_;
};

}  // namespace qst::btrieve
