// One text file of the export read back against the stored rows of its
// game file: the rows the text asks for, made as FileRows of their own and
// compared with the stored ones (CompareFileRows), so that the import is
// shown and applied as any comparison is.
//
// Each line names its row by its key columns, as the export writes them.
// A line whose key is a stored row's (its text, or else the key as the
// store compares keys) changes that row: the stored row with the line's
// values read back over it (ColumnValues), every byte the text does not
// cover kept. A line whose key no stored row has is a new row, built as the
// editors' Insert builds one when no record is shown (NewRow) with the
// line's values over it. A stored row that no line names is left as it is,
// or deleted with `deleteMissing`. Two lines naming one row are an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data/game_files.h"
#include "core/diff/world_diff.h"
#include "core/import/text_reader.h"

namespace qst::core {

struct ImportOptions {
  // Stored rows that no line of the text names are deleted.
  bool deleteMissing = false;
};

struct FileImport {
  GameFileId file = GameFileId::Race;
  std::string textFile;  // "QST-Items.txt"
  TextEncoding encoding = TextEncoding::Cp437;
  bool emptyText = false;     // the text file holds no line at all
  std::size_t textRows = 0;   // lines (records) read whole
  std::size_t errors = 0;     // errors found in the file
  std::size_t storedRows = 0;  // rows the game file holds now
  std::size_t rowsAfter = 0;   // rows it would hold after the import
  FileDiff diff;               // the rows the text asks for against the stored ones; empty when the file has errors
};

// A new row of `file` as the editors' Insert builds one when no record is
// shown: zero bytes of the file's data length, and for a textblock the
// filler of its key.
std::vector<std::uint8_t> NewRow(GameFileId file);

// Reads the text file `bytes` of game file `file` against `stored` (its
// rows as the store holds them, with the store's key 0). Errors (each line
// or value that cannot be read, duplicate keys) are added to `errors` in
// line order.
FileImport ImportTextFile(GameFileId file, std::string bytes, const FileRows& stored, const ImportOptions& options,
                          std::vector<ImportError>& errors);

}  // namespace qst::core
