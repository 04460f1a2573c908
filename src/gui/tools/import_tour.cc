/*
 * Prepares a text export with a few known differences and lets the Import window read it.
 * ShowImportForTour exports the files beside the world's own, edits single cells through
 * ChangeTextCell, and then sets the folder and reads. The edits have to come between the export
 * and the read, or there would be no changed values to list.
 */
#include "gui/tools/import_tour.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "core/data/scripted_prompter.h"
#include "core/export/database_export.h"
#include "gui/tools/import_window.h"

namespace qst::gui {

namespace fs = std::filesystem;

namespace {

// The cells of one line (its line end left out), split at the tabs.
std::vector<std::string> Cells(const std::string& line) {
  // Empty cells are kept: "a\t\tb" gives three cells. An empty line gives one empty cell, so
  // callers may use cells[0] unchecked.
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
    cells.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  cells.push_back(line.substr(from));
  return cells;
}

}  // namespace

bool ChangeTextCell(const fs::path& file, const std::string& key, const std::string& column, const std::string& value) {
  std::string text;
  {
    // Binary mode keeps "\r\n" as it is, here and in the writing below, so untouched lines come
    // out byte for byte.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = std::move(all).str();
  }
  // Lines as the file holds them, each with its line end.
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    // A last line without a line end runs to the end of the text.
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(from, next - from));
    from = next;
  }
  // The length of a line without its "\n" or "\r\n": "1\t5\r\n" has 5 characters and gives 3.
  auto body = [](const std::string& line) {
    std::size_t n = line.size();
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    return n;
  };
  if (lines.empty()) return false;
  const std::vector<std::string> header = Cells(lines[0].substr(0, body(lines[0])));
  std::size_t at = 0;
  while (at < header.size() && header[at] != column) ++at;
  if (at == header.size()) return false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t n = body(lines[i]);
    std::vector<std::string> cells = Cells(lines[i].substr(0, n));
    // A matching line too short to have the column is passed over and the search goes on. The
    // first line that fits is changed and ends the search.
    if (cells[0] != key || at >= cells.size()) continue;
    cells[at] = value;
    std::string changed = cells[0];
    for (std::size_t c = 1; c < cells.size(); ++c) changed += "\t" + cells[c];
    lines[i] = changed + lines[i].substr(n);
    // The file is truncated only once the changed line is ready, so a failed search leaves it
    // untouched.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line;
    return static_cast<bool>(out.flush());
  }
  return false;
}

void ShowImportForTour(ImportWindow& window) {
  core::GameFileSet& files = window.files();
  const fs::path folder = fs::path(files.file(core::GameFileId::Race).Path).parent_path() / "text export";
  std::error_code ec;
  fs::create_directories(folder, ec);
  core::ExportRequest request;
  request.folder = folder;
  for (const core::ExportFile& f : core::ExportFiles()) request.checked.push_back(f.id);
  core::ScriptedPrompter prompter;
  prompter.setFallback(core::Answer::Ok);
  core::SilentProgress progress;
  core::ExportTextFiles(files, request, prompter, progress);

  ChangeTextCell(folder / "QST-Monsters.txt", "2", "HPs", "150");
  ChangeTextCell(folder / "QST-Monsters.txt", "2", "Experience", "2500");
  ChangeTextCell(folder / "QST-Items.txt", "1", "Weight", "4");
  // Setting the folder makes the window look up which text files are there, and Read takes only
  // those, so the files must be written by now.
  window.SetFolder(folder);
  window.Read();
}

}  // namespace qst::gui
