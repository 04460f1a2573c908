// libFuzzer entry point for opening and walking a .DB store: the bytes of a
// (small, usually damaged) store are written to a file, opened through the
// record manager and walked over every key forward and backward. Every open
// and every walk must end, with rows or with a status, never crash or hang.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "btrieve/record_manager.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
namespace bt = qst::btrieve;

const fs::path& Folder() { return qst::fuzz::ScratchFolder("qst-fuzz-db"); }

// More steps than a store of this size can hold rows: a walk that takes them
// goes round.
constexpr std::size_t kMostSteps = 100000;

void WalkEveryKey(bt::RecordManager& rm, std::array<std::uint8_t, bt::kPositionBlockSize>& block) {
  std::vector<std::uint8_t> data(65535);
  std::array<std::uint8_t, 256> key{};
  auto call = [&](std::uint16_t operation, std::int8_t keyNumber) {
    std::uint16_t length = static_cast<std::uint16_t>(data.size());
    return rm.Call(operation, block.data(), data.data(), &length, key.data(), 255, keyNumber);
  };
  for (std::int8_t k = 0; k < 120; ++k) {
    for (const bool forward : {true, false}) {
      bt::Status s = call(forward ? bt::op::kGetFirst : bt::op::kGetLast, k);
      if (s == bt::status::kInvalidKeyNumber) return;
      std::size_t steps = 0;
      while (s == bt::status::kSuccess) {
        if (++steps > kMostSteps) __builtin_trap();
        s = call(forward ? bt::op::kGetNext : bt::op::kGetPrevious, k);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path store = Folder() / "FUZZ.DB";
  {
    std::ofstream out(store, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::error_code ec;
  fs::remove(Folder() / "FUZZ.DB-journal", ec);
  for (const std::int8_t mode : {bt::mode::kReadOnly, bt::mode::kNormal}) {
    bt::RecordManager rm;
    std::array<std::uint8_t, bt::kPositionBlockSize> block{};
    std::array<char, 256> name{};
    store.string().copy(name.data(), name.size() - 1);
    std::uint16_t length = 0;
    if (rm.Call(bt::op::kOpen, block.data(), nullptr, &length, name.data(), 255, mode) == bt::status::kSuccess) {
      WalkEveryKey(rm, block);
    }
  }
  return 0;
}
