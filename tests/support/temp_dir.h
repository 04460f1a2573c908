// A fresh folder under the system temporary folder, removed with its contents.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qst::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The read-only record-manager fixtures.
std::filesystem::path Fixture(const std::string& name);

// Copies a fixture into `dir` with write permission, under `as` (or its own name).
std::filesystem::path CopyFixture(const std::string& name, const TempDir& dir,
                                  const std::string& as = {});

// The bytes of a file.
std::string ReadAll(const std::filesystem::path& path);

// What a world's backups folder holds beside its history (the copies, and
// records of work going on), by name; empty when there is no such folder.
std::vector<std::string> BackupsIn(const std::filesystem::path& world);

// The bytes of every file in `folder` (not in its folders), by name.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder);

}  // namespace qst::test
