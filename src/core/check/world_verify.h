// Verifying the stores of a world: whether each of the twelve game files is
// a whole store (its pages, its key indexes against its rows, its key columns
// against its records), as opposed to the world check, which judges what the
// rows say.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/data/prompter.h"

namespace qst::core {

struct StoreFault {
  std::string file;   // the file's name as it is on disk
  std::string fault;  // what is wrong, in words
};

struct WorldVerdict {
  // Damage found, file by file in the order of the game files.
  std::vector<StoreFault> faults;
  // Files that could not be checked (missing, not readable, held by another
  // program), and why.
  std::vector<StoreFault> errors;
  // Files checked to the end, whole or damaged.
  int checked = 0;
  // The operator stopped the run before every file was checked.
  bool cancelled = false;

  bool whole() const { return faults.empty() && errors.empty() && !cancelled; }
};

// Verifies the store of each game file named by `paths` (built as the host
// builds them: WGPath + "w" + call letters + suffix; the store is the .DB
// beside that name). A game file that has only its .DAT yet is read whole
// instead. The progress hears each file in turn and may stop the run.
WorldVerdict VerifyGameFiles(const std::vector<std::string>& paths, Progress& progress);

// The same for the twelve game files of the world in `folder` with `callLetters`.
WorldVerdict VerifyWorld(const std::filesystem::path& folder, const std::string& callLetters, Progress& progress);

}  // namespace qst::core
