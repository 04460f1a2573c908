// Reading a text file of the text export back into its lines and values:
// the encoding, the header line, the tabs, the line ends, the "[TBLOCK]"
// entries that span lines, and what common spreadsheets change when they
// save tab-separated text (LF line ends, a trailing tab dropped or added,
// rows padded with empty cells, a cell in double quotes with its quotes
// doubled). The game is not known here: the caller gives the file's column
// names and whether its last column holds "[TBLOCK]" entries.
//
// Encoding: the export writes code page 437 bytes. A file that begins with
// a UTF-8 byte-order mark, or that is valid UTF-8 and holds a byte above
// 127, is read as UTF-8 and its text mapped back to code page 437; a file
// that begins with a UTF-16 byte-order mark (a spreadsheet's "Unicode
// text") is read as UTF-16 the same way; any other file is code page 437
// byte for byte. Each value also keeps its bytes exactly as the file holds
// them, so that a file the export wrote and nobody changed reads back as
// the export wrote it, whatever the guess.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qst::core {

// A line of a text file that cannot be read whole: where, and why.
struct ImportError {
  std::string file;        // "QST-Items.txt"
  std::size_t line = 0;    // from 1; 0 for the file as a whole
  std::size_t column = 0;  // from 1; 0 for the line as a whole
  std::string columnName;  // the header's name of that column
  std::string message;
};

// "QST-Items.txt, line 4, column 7 "Weight": "12a" is not a whole number",
// its control characters escaped (Escaped).
std::string ImportErrorText(const ImportError& error);

// `text` with every control character (codes below 32, and 127) written
// as "\x1b" and the like, so that a message shows what a file holds and
// never hands a terminal its escape sequences.
std::string Escaped(std::string_view text);

// "the line has more values than the 97 columns of the header".
std::string OverfullMessage(std::size_t columns);

enum class TextEncoding { Cp437, Utf8, Utf16 };
// "code page 437", "UTF-8", "UTF-16".
const char* EncodingName(TextEncoding encoding);

// One value of a line.
struct TextValue {
  // The value's bytes as they stand in the file (its quotes, if it has any,
  // included; a "[TBLOCK]" entry from its opening to its closing marker).
  std::string_view raw;
  // The value as read, when it differs from `raw`: quotes taken off, UTF-8
  // or UTF-16 mapped to code page 437, a "[TBLOCK]" entry's lines joined.
  std::string decoded;
  bool isDecoded = false;
  // False when the text held a character code page 437 does not have.
  bool lossless = true;
  std::size_t line = 0;  // where the value begins

  std::string_view text() const { return isDecoded ? std::string_view(decoded) : raw; }
};

// One record: one line, or several for a "[TBLOCK]" entry or a quoted cell
// holding line breaks.
struct TextRecord {
  std::size_t line = 0;     // where it begins
  std::string_view raw;     // its bytes in the file, without its line end
  std::vector<TextValue> values;  // one per column, in column order
  // The line holds more values than the header has columns (only with
  // TableShape::passOverfull): `values` holds them all, as they stand.
  bool overfull = false;
};

struct TableShape {
  std::string fileName;              // for the errors
  std::vector<std::string> columns;  // the header's names, in order
  bool textblockLast = false;        // the last column holds "[TBLOCK]" entries
  // A line with more values than columns is given to the caller (marked
  // `overfull`) rather than refused here: the export writes a text's tab
  // as it is, so the caller may know the line for a stored row's.
  bool passOverfull = false;
};

// Reads one file record by record (a file of 20,000 rooms is never held as
// values all at once). The values point into the reader's bytes, which
// stay where they are for the reader's life.
class TextReader {
 public:
  // Decides the encoding and reads the header line. Errors go to `errors`.
  TextReader(std::string bytes, TableShape shape, std::vector<ImportError>& errors);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next record that can be read whole; false at the end of the file.
  // A line that cannot be read whole adds an error and is passed over; a
  // wrong header line or a "[TBLOCK]" entry without its end adds an error
  // and ends the reading.
  bool Next(TextRecord& record);

  TextEncoding encoding() const { return encoding_; }
  // The file holds no line at all (the export leaves the file of an empty
  // game file so): no header, no records.
  bool empty() const { return empty_; }
  // Line ends are LF alone (the header line's end decides).
  bool lineFeedsOnly() const { return lineFeedsOnly_; }
  const TableShape& shape() const { return shape_; }

 private:
  struct Read;
  void Error(std::size_t line, std::size_t column, std::string message);
  bool LineEndAt(std::size_t at) const;
  std::size_t PastLineEnd(std::size_t at) const;
  std::size_t SkipTabs(std::size_t at) const;
  void SkipBlankLines();
  bool QuotedAt(std::size_t at, std::string& text, std::size_t& after) const;
  std::size_t CountLineFeeds(std::size_t from, std::size_t to) const;
  void Value(TextValue& v, std::size_t& at, bool quotes, std::size_t line, bool& quoted);
  void ReadValues(Read& r, bool quotes, bool textblock);
  void Entry(TextValue& v, std::size_t& at, std::size_t& line, Read& r);
  std::string EntryLine(std::size_t from, std::size_t to) const;
  void Unended(std::size_t line, Read& r);
  std::string_view Break(std::size_t at) const;
  std::string JoinLines(std::string_view text) const;
  bool Header();
  std::size_t Counted(const Read& r) const;
  static void ToCodePage(TextValue& v);

  std::string bytes_;
  std::string_view b_;
  TableShape shape_;
  std::vector<ImportError>& errors_;
  TextEncoding encoding_ = TextEncoding::Cp437;
  bool empty_ = true;
  bool lineFeedsOnly_ = false;
  bool ended_ = false;
  std::size_t p_ = 0;
  std::size_t line_ = 1;
};

}  // namespace qst::core
