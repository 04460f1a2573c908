// A store damaged as a bad disk block damages it: one page in the middle of
// the file overwritten with random bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace qst::test {

// Overwrites the page in the middle of a store (an SQLite file) with bytes
// drawn from `seed`, and returns that page's number counted from 0. The page
// size is read from the file's header.
inline std::uintmax_t OverwriteMiddlePage(const std::filesystem::path& store, unsigned seed = 20261215) {
  std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char header[100] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) {
    throw std::runtime_error(store.string() + ": no store header");
  }
  std::uintmax_t pageSize = (static_cast<std::uintmax_t>(header[16]) << 8) | header[17];
  if (pageSize == 1) pageSize = 65536;
  const std::uintmax_t pages = std::filesystem::file_size(store) / pageSize;
  if (pages < 3) throw std::runtime_error(store.string() + ": too few pages to damage one in the middle");
  const std::uintmax_t page = pages / 2;
  std::mt19937 random(seed);
  std::string bytes(pageSize, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  file.seekp(static_cast<std::streamoff>(page * pageSize));
  if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush()) {
    throw std::runtime_error(store.string() + ": cannot write the damaged page");
  }
  return page;
}

}  // namespace qst::test
