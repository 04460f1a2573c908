// What the window tour (scripts/screenshots and the window checks) shows in
// the Import window: the world exported as text, a few values changed in
// the text as a spreadsheet would change them, read back.
#pragma once

#include <filesystem>
#include <string>

namespace qst::gui {

class ImportWindow;

// Sets the cell of column `column` (by its header name) on the line whose
// first cell is `key`, in a text file of the text export, keeping every
// other byte. False when the file, the column or the line is not there.
bool ChangeTextCell(const std::filesystem::path& file, const std::string& key, const std::string& column,
                    const std::string& value);

// Exports every game file of the window's world as text into a folder
// beside its files, gives monster 2 other hit points and experience and
// item 1 another weight in the text, and reads the folder, the first row
// selected. Call it on a demo world only.
void ShowImportForTour(ImportWindow& window);

}  // namespace qst::gui
