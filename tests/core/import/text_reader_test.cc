// Reading a text file of the export back into values: the file as the
// export writes it, as spreadsheets save it (LF line ends, trailing tabs
// dropped or added, rows padded, cells in quotes), in its encodings, with
// "[TBLOCK]" entries that span lines, and the lines that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/import/text_reader.h"

namespace qst::core {
namespace {

struct Parsed {
  std::vector<std::vector<std::string>> rows;  // each record's values as read
  std::vector<std::size_t> lines;              // where each record begins
  std::vector<std::string> errors;             // ImportErrorText of each
  TextEncoding encoding = TextEncoding::Cp437;
  bool empty = false;
};

Parsed Parse(const std::string& bytes, std::vector<std::string> columns, bool textblock = false) {
  Parsed p;
  std::vector<ImportError> errors;
  TextReader reader(bytes, {"QST-Test.txt", std::move(columns), textblock}, errors);
  TextRecord record;
  while (reader.Next(record)) {
    std::vector<std::string> values;
    for (const TextValue& v : record.values) values.emplace_back(v.text());
    p.rows.push_back(values);
    p.lines.push_back(record.line);
  }
  for (const ImportError& e : errors) p.errors.push_back(ImportErrorText(e));
  p.encoding = reader.encoding();
  p.empty = reader.empty();
  return p;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(TextReader, ReadsTheExportsFrameAndWhatSpreadsheetsSaveAlike) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // One table of two records, as written in every way the reader takes.
  const std::vector<Case> cases = {
      {"as the export writes a file whose lines end with a tab", "A\tB\tC\t\r\n1\tx y\t\t\r\n2\tz\t3\t\r\n"},
      {"as the export writes a file without the trailing tab", "A\tB\tC\r\n1\tx y\t\r\n2\tz\t3\r\n"},
      {"LF line ends, no line end after the last line", "A\tB\tC\n1\tx y\t\n2\tz\t3"},
      {"trailing tabs added, rows padded past the columns", "A\tB\tC\t\t\n1\tx y\t\t\t\t\n2\tz\t3\t\n"},
      {"cells in quotes, an empty row between and at the end", "\"A\"\tB\t\"C\"\n1\t\"x y\"\t\"\"\n\t\t\n2\tz\t3\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(c.bytes, {"A", "B", "C"});
    EXPECT_EQ(p.errors, std::vector<std::string>{});
    EXPECT_EQ(p.rows, (Rows{{"1", "x y", ""}, {"2", "z", "3"}}));
  }
}

TEST(TextReader, QuotedCellsHoldTabsQuotesAndLineBreaksAndKeepTheirRawBytes) {
  const std::string bytes = "A\tB\tC\n1\t\"say \"\"hi\"\"\tnow\"\t\"two\nlines\"\n\"3\"\t\"\"\"\"\tend\n";
  std::vector<ImportError> errors;
  TextReader reader(bytes, {"QST-Test.txt", {"A", "B", "C"}, false}, errors);
  TextRecord r;
  ASSERT_TRUE(reader.Next(r));
  EXPECT_EQ(r.values[1].text(), "say \"hi\"\tnow");
  EXPECT_EQ(r.values[1].raw, "\"say \"\"hi\"\"\tnow\"");
  EXPECT_EQ(r.values[2].text(), "two\nlines");
  ASSERT_TRUE(reader.Next(r));
  EXPECT_EQ(r.line, 4u);  // the quoted line break counts
  EXPECT_EQ(r.values[0].text(), "3");
  EXPECT_EQ(r.values[1].text(), "\"");
  EXPECT_FALSE(reader.Next(r));
  EXPECT_TRUE(errors.empty());
}

TEST(TextReader, QuotesThatAreTheTextsOwnCharactersStayText) {
  // The export writes a text beginning with a quote as it is. Where the
  // quotes would join cells, the line is read without them; a quote that
  // does not close a cell is a character.
  const Parsed p = Parse("A\tB\tC\n1\t\"Hi\tthere\"\n2\t\"odd\" one\t\"\n", {"A", "B", "C"});
  EXPECT_EQ(p.errors, std::vector<std::string>{});
  EXPECT_EQ(p.rows, (Rows{{"1", "\"Hi", "there\""}, {"2", "\"odd\" one", "\""}}));
}

TEST(TextReader, TextblockEntriesSpanLines) {
  const std::vector<std::string> columns = {"Number", "Part#", "LinkTo", "Data"};
  // As the export writes them: CR LF inside and after; an empty entry; a
  // "[/TBLOCK]" inside a line is text.
  {
    const Parsed p = Parse(
        "Number\tPart#\tLinkTo\tData\r\n"
        "1\t0\t0\t[TBLOCK]\x1b[1mHi\r\nLine \"two\"\r\n\tthree [/TBLOCK] on[/TBLOCK]\r\n"
        "2\t0\t1\t[TBLOCK][/TBLOCK]\r\n",
        columns, true);
    EXPECT_EQ(p.errors, std::vector<std::string>{});
    EXPECT_EQ(p.rows, (Rows{{"1", "0", "0", "[TBLOCK]\x1b[1mHi\r\nLine \"two\"\r\n\tthree [/TBLOCK] on[/TBLOCK]"},
                            {"2", "0", "1", "[TBLOCK][/TBLOCK]"}}));
    EXPECT_EQ(p.lines, (std::vector<std::size_t>{2, 5}));
  }
  // As a spreadsheet saves the export it read: the entry split into rows,
  // each padded to the columns, a cell holding a quote in quotes (its
  // quotes doubled), LF line ends (read as the CR LF the export wrote). A
  // line in quotes without a doubled quote is the text's own.
  {
    const Parsed p = Parse(
        "Number\tPart#\tLinkTo\tData\n"
        "1\t0\t0\t[TBLOCK]\x1b[1mHi\t\"\"\"a\"\"\"\n\"Line \"\"two\"\"\"\t\t\t\n\"Welcome\"\t\"x\"\"\"\t\t\n"
        "\tthree [/TBLOCK] on[/TBLOCK]\t\t\n"
        "2\t0\t1\t[TBLOCK][/TBLOCK]\n",
        columns, true);
    EXPECT_EQ(p.errors, std::vector<std::string>{});
    EXPECT_EQ(p.rows, (Rows{{"1", "0", "0",
                             "[TBLOCK]\x1b[1mHi\t\"a\"\r\nLine \"two\"\t\t\t\r\n\"Welcome\"\tx\"\t\t\r\n"
                             "\tthree [/TBLOCK] on[/TBLOCK]"},
                            {"2", "0", "1", "[TBLOCK][/TBLOCK]"}}));
  }
  // A whole entry in one quoted cell, and a first line in quotes (the tabs
  // that pad it are the line's, taken off when the text is compared).
  {
    const Parsed p = Parse(
        "Number\tPart#\tLinkTo\tData\n"
        "1\t0\t0\t\"[TBLOCK]a \"\"b\"\"\nc[/TBLOCK]\"\n"
        "2\t0\t0\t\"[TBLOCK]\"\"q\"\"\"\t\t\nrest[/TBLOCK]\n",
        columns, true);
    EXPECT_EQ(p.errors, std::vector<std::string>{});
    EXPECT_EQ(p.rows, (Rows{{"1", "0", "0", "[TBLOCK]a \"b\"\r\nc[/TBLOCK]"}, {"2", "0", "0", "[TBLOCK]\"q\"\t\t\r\nrest[/TBLOCK]"}}));
  }
}

TEST(TextReader, EncodingsAreReadBackIntoCodePage437) {
  const std::vector<std::string> columns = {"A", "B"};
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
  };
  // "Café ─" in code page 437 is 43 61 66 82 20 C4.
  const std::string cp437 = "Caf\x82 \xC4";
  // A spreadsheet's "Unicode text": UTF-16, low byte first, after its mark.
  std::string utf16le("\xFF\xFE", 2);
  for (const char16_t c : std::u16string_view(u"A\tB\n1\tCaf\u00e9 \u2500\n")) {
    utf16le += static_cast<char>(c & 0xFF);
    utf16le += static_cast<char>(c >> 8);
  }
  const std::vector<Case> cases = {
      {"code page 437 (not UTF-8)", "A\tB\n1\t" + cp437 + "\n", TextEncoding::Cp437},
      {"UTF-8 without a mark", "A\tB\n1\tCaf\xC3\xA9 \xE2\x94\x80\n", TextEncoding::Utf8},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "A\tB\n1\tCaf\xC3\xA9 \xE2\x94\x80\n", TextEncoding::Utf8},
      {"UTF-16 with its mark", utf16le, TextEncoding::Utf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(c.bytes, columns);
    EXPECT_EQ(p.encoding, c.encoding);
    EXPECT_EQ(p.errors, std::vector<std::string>{});
    EXPECT_EQ(p.rows, (Rows{{"1", cp437}}));
  }
  // A character code page 437 lacks is marked, for the column to refuse.
  std::vector<ImportError> errors;
  TextReader reader("A\tB\n1\t\xE2\x82\xAC\n", {"QST-Test.txt", columns, false}, errors);
  TextRecord r;
  ASSERT_TRUE(reader.Next(r));
  EXPECT_TRUE(r.values[0].lossless);
  EXPECT_FALSE(r.values[1].lossless);
}

TEST(TextReader, AnEmptyFileHasNoHeaderAndNoRecords) {
  for (const std::string& bytes : {std::string(), std::string("\r\n\r\n"), std::string("\xEF\xBB\xBF")}) {
    const Parsed p = Parse(bytes, {"A"});
    EXPECT_TRUE(p.empty);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_TRUE(p.errors.empty());
  }
  const Parsed header = Parse("A\r\n", {"A"});
  EXPECT_FALSE(header.empty);
  EXPECT_TRUE(header.rows.empty());
}

TEST(TextReader, LinesThatCannotBeReadWholeNameTheirLineAndColumn) {
  const std::vector<std::string> abc = {"A", "B", "C"};
  const std::vector<std::string> block = {"Number", "Part#", "LinkTo", "Data"};
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> columns;
    bool textblock;
    std::vector<std::string> errors;
    std::size_t rows;  // records read whole
  };
  const std::vector<Case> cases = {
      {"a missing column", "A\tB\tC\r\n1\t2\r\n3\t4\t5\r\n", abc, false,
       {"QST-Test.txt, line 2, column 3 \"C\": the line ends before this column"}, 1},
      {"a value too many", "A\tB\tC\r\n1\t2\t3\t4\r\n", abc, false,
       {"QST-Test.txt, line 2, column 4: the line has more values than the 3 columns of the header"}, 0},
      {"a header naming another column", "A\tX\tC\r\n1\t2\t3\r\n", abc, false,
       {"QST-Test.txt, line 1, column 2 \"B\": the header names \"X\" where the export writes \"B\""}, 0},
      {"a header too short", "A\tB\r\n1\t2\t3\r\n", abc, false,
       {"QST-Test.txt, line 1, column 3 \"C\": the header line ends before this column"}, 0},
      {"an entry without its end", "Number\tPart#\tLinkTo\tData\r\n1\t0\t0\t[TBLOCK]a[/TBLOCK]\r\n2\t0\t0\t[TBLOCK]b\r\nc\r\n",
       block, true,
       {"QST-Test.txt, line 3, column 4 \"Data\": \"[TBLOCK]\" without its \"[/TBLOCK]\" before the end of the file"}, 1},
      {"an entry running into the next",
       "Number\tPart#\tLinkTo\tData\r\n1\t0\t0\t[TBLOCK]a\r\nb\r\n\"2\"\t0\t-1\t[TBLOCK]c[/TBLOCK]\r\n", block, true,
       {"QST-Test.txt, line 2, column 4 \"Data\": \"[TBLOCK]\" without its \"[/TBLOCK]\" before the next entry, on line 4"},
       1},
      {"an entry without its start", "Number\tPart#\tLinkTo\tData\r\n1\t0\t0\t[TBLOCK]a[/TBLOCK]\r\n2\t0\t0\tb[/TBLOCK]\r\n",
       block, true, {"QST-Test.txt, line 3, column 4 \"Data\": the text does not begin with \"[TBLOCK]\""}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(c.bytes, c.columns, c.textblock);
    EXPECT_EQ(p.errors, c.errors);
    EXPECT_EQ(p.rows.size(), c.rows);
  }
}

}  // namespace
}  // namespace qst::core
