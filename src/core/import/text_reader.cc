#include "core/import/text_reader.h"

#include <cstdint>

#include "core/data/cp437.h"

namespace qst::core {

namespace {

constexpr std::string_view kOpen = "[TBLOCK]";
constexpr std::string_view kClose = "[/TBLOCK]";

bool ValidUtf8(std::string_view bytes, bool& high) {
  high = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    high = true;
    std::size_t n = 0;
    char32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
      n = 1;
      c = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2;
      c = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3;
      c = b & 0x07u;
    } else {
      return false;
    }
    if (i + n >= bytes.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<std::uint8_t>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3Fu);
    }
    // Overlong forms, surrogates and values past the last character.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// UTF-16 text (after its byte-order mark) as UTF-8; a lone surrogate
// becomes U+FFFD, which code page 437 does not have.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<std::uint8_t>(bytes[i]);
    const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A line that begins as a textblock's record does: three whole numbers
// (in quotes or not), then "[TBLOCK]".
bool StartsEntry(std::string_view line) {
  for (int k = 0; k < 3; ++k) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    std::string_view number = line.substr(0, tab);
    if (number.size() >= 2 && number.front() == '"' && number.back() == '"') number = number.substr(1, number.size() - 2);
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return false;
    line.remove_prefix(tab + 1);
  }
  if (!line.empty() && line.front() == '"') line.remove_prefix(1);
  return StartsWith(line, kOpen);
}

}  // namespace

std::string OverfullMessage(std::size_t columns) {
  return "the line has more values than the " + std::to_string(columns) + " columns of the header";
}

std::string Escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b != 0x7f) {
      out += c;
      continue;
    }
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string ImportErrorText(const ImportError& e) {
  std::string text = e.file;
  if (e.line > 0) text += ", line " + std::to_string(e.line);
  if (e.column > 0) {
    text += ", column " + std::to_string(e.column);
    if (!e.columnName.empty()) text += " " + Quoted(e.columnName);
  }
  return Escaped(text + ": " + e.message);
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Cp437: return "code page 437";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16: return "UTF-16";
  }
  return "";
}

// A record as first read, before its values are counted.
struct TextReader::Read {
  std::size_t start = 0;
  std::size_t end = 0;     // after its line end
  std::size_t rawEnd = 0;  // before its line end
  std::size_t line = 0;
  std::size_t lines = 0;   // line ends inside and at its end
  std::size_t count = 0;   // values read into the record's values
  std::vector<TextValue>* values = nullptr;
  bool quoted = false;     // a value was read in quotes
  bool broken = false;     // a "[TBLOCK]" entry could not be read (error added)
  std::size_t resumeAt = 0;    // when not 0: where the next record begins after it
  std::size_t resumeLine = 0;

  TextValue& Add() {
    if (values->size() <= count) values->emplace_back();
    TextValue& v = (*values)[count++];
    v.raw = {};
    v.decoded.clear();
    v.isDecoded = false;
    v.lossless = true;
    return v;
  }
};

TextReader::TextReader(std::string bytes, TableShape shape, std::vector<ImportError>& errors)
    : bytes_(std::move(bytes)), shape_(std::move(shape)), errors_(errors) {
  std::string_view view(bytes_);
  if (StartsWith(view, "\xEF\xBB\xBF")) {
    encoding_ = TextEncoding::Utf8;
    bytes_.erase(0, 3);
  } else if (StartsWith(view, "\xFF\xFE") || StartsWith(view, "\xFE\xFF")) {
    encoding_ = TextEncoding::Utf16;
    bytes_ = Utf16ToUtf8(view.substr(2), view[0] == '\xFE');
  } else if (bool high = false; ValidUtf8(view, high) && high) {
    encoding_ = TextEncoding::Utf8;
  }
  b_ = bytes_;
  SkipBlankLines();
  if (p_ >= b_.size()) {
    ended_ = true;
    return;
  }
  empty_ = false;
  if (!Header()) ended_ = true;
}

void TextReader::Error(std::size_t line, std::size_t column, std::string message) {
  ImportError e{shape_.fileName, line, column, {}, std::move(message)};
  if (column > 0 && column <= shape_.columns.size()) e.columnName = shape_.columns[column - 1];
  errors_.push_back(std::move(e));
}

bool TextReader::LineEndAt(std::size_t at) const {
  return at >= b_.size() || b_[at] == '\n' || (b_[at] == '\r' && (at + 1 == b_.size() || b_[at + 1] == '\n'));
}

std::size_t TextReader::PastLineEnd(std::size_t at) const {
  if (at >= b_.size()) return at;
  if (b_[at] == '\r') ++at;
  return at < b_.size() ? at + 1 : at;
}

std::size_t TextReader::SkipTabs(std::size_t at) const {
  while (at < b_.size() && b_[at] == '\t') ++at;
  return at;
}

// Lines holding nothing, or only tabs (a spreadsheet's empty row).
void TextReader::SkipBlankLines() {
  while (p_ < b_.size()) {
    const std::size_t i = SkipTabs(p_);
    if (i < b_.size() && !LineEndAt(i)) return;
    if (i >= b_.size()) {
      p_ = i;
      return;
    }
    p_ = PastLineEnd(i);
    ++line_;
  }
}

// A cell in quotes starting at `at`: its text with doubled quotes made
// single, and where it ends (after the closing quote). Well formed only
// when the closing quote is followed by a tab, a line end or the end.
bool TextReader::QuotedAt(std::size_t at, std::string& text, std::size_t& after) const {
  text.clear();
  std::size_t i = at + 1;
  for (;;) {
    const std::size_t q = b_.find('"', i);
    if (q == std::string_view::npos) return false;
    text.append(b_.substr(i, q - i));
    if (q + 1 < b_.size() && b_[q + 1] == '"') {
      text += '"';
      i = q + 2;
      continue;
    }
    after = q + 1;
    return after >= b_.size() || b_[after] == '\t' || LineEndAt(after);
  }
}

std::size_t TextReader::CountLineFeeds(std::size_t from, std::size_t to) const {
  std::size_t n = 0;
  for (std::size_t i = from; i < to; ++i) n += b_[i] == '\n' ? 1 : 0;
  return n;
}

// One value at `at`; `at` ends on the tab, line end or end after it.
void TextReader::Value(TextValue& v, std::size_t& at, bool quotes, std::size_t line, bool& quoted) {
  v.line = line;
  std::size_t after = 0;
  if (quotes && at < b_.size() && b_[at] == '"' && QuotedAt(at, v.decoded, after)) {
    v.raw = b_.substr(at, after - at);
    v.isDecoded = true;
    quoted = true;
    at = after;
    return;
  }
  v.decoded.clear();
  std::size_t end = at;
  while (end < b_.size() && b_[end] != '\t' && b_[end] != '\n') ++end;
  std::size_t valueEnd = end;
  // The CR of a CR LF, or a CR that ends the file.
  if ((end == b_.size() || b_[end] == '\n') && valueEnd > at && b_[valueEnd - 1] == '\r') --valueEnd;
  v.raw = b_.substr(at, valueEnd - at);
  at = valueEnd;
}

// Reads values from `r.start` until the line end that ends the record.
// With `textblock`, the last column is read as a "[TBLOCK]" entry.
void TextReader::ReadValues(Read& r, bool quotes, bool textblock) {
  std::size_t at = r.start;
  std::size_t line = r.line;
  const std::size_t columns = shape_.columns.size();
  for (;;) {
    TextValue& v = r.Add();
    if (textblock && r.count == columns) {
      Entry(v, at, line, r);
      if (r.broken) return;
    } else {
      const std::size_t from = at;
      Value(v, at, quotes, line, r.quoted);
      line += CountLineFeeds(from, at);
    }
    if (at < b_.size() && b_[at] == '\t') {
      ++at;
      continue;
    }
    r.rawEnd = at;
    r.end = PastLineEnd(at);
    r.lines = line - r.line + (at < b_.size() ? 1 : 0);
    return;
  }
}

// A "[TBLOCK]" entry at `at`: up to the "[/TBLOCK]" that ends a line (tabs
// after it allowed). A spreadsheet that read the export split the entry
// into rows, one per line, padded them with tabs and put the cells holding
// a quote in quotes; it may also hold the whole entry, or its first line,
// in one quoted cell. The value read is the lines joined (EntryLine);
// `raw` is the bytes as they stand.
void TextReader::Entry(TextValue& v, std::size_t& at, std::size_t& line, Read& r) {
  v.line = line;
  v.isDecoded = true;
  const std::size_t start = at;
  const std::size_t startLine = line;
  // Where the current line's cells are read from, and what of the line was
  // read before them.
  std::size_t from = at;
  std::string prefix;
  std::size_t after = 0;
  if (at < b_.size() && b_[at] == '"' && QuotedAt(at, prefix, after) && StartsWith(prefix, kOpen)) {
    // A quoted cell: a whole entry, or the first line of one.
    line += CountLineFeeds(at, after);
    prefix = JoinLines(prefix);
    from = after;
  } else if (!StartsWith(b_.substr(at), kOpen)) {
    Error(line, shape_.columns.size(), "the text does not begin with \"[TBLOCK]\"");
    r.broken = true;
    return;
  } else {
    prefix.clear();
  }
  for (bool onFirst = true;; onFirst = false) {
    if (!onFirst && from >= b_.size()) return Unended(startLine, r);
    const std::size_t feed = b_.find('\n', from);
    const std::size_t lineEnd = feed == std::string_view::npos ? b_.size() : feed;
    std::size_t contentEnd = lineEnd;
    if (contentEnd > from && b_[contentEnd - 1] == '\r') --contentEnd;
    std::size_t end = contentEnd;
    while (end > from && b_[end - 1] == '\t') --end;
    // An entry that runs into the next one lacks its end.
    if (!onFirst && StartsEntry(b_.substr(from, end - from))) {
      Error(startLine, shape_.columns.size(),
            "\"[TBLOCK]\" without its \"[/TBLOCK]\" before the next entry, on line " + std::to_string(line));
      r.broken = true;
      r.resumeAt = from;
      r.resumeLine = line;
      return;
    }
    std::string piece = prefix + EntryLine(from, contentEnd);
    prefix.clear();
    std::size_t pieceEnd = piece.size();
    while (pieceEnd > 0 && piece[pieceEnd - 1] == '\t') --pieceEnd;
    const std::size_t least = onFirst ? kOpen.size() + kClose.size() : kClose.size();
    if (pieceEnd >= least && EndsWith(std::string_view(piece).substr(0, pieceEnd), kClose)) {
      v.decoded.append(piece, 0, pieceEnd);
      v.raw = b_.substr(start, end - start);
      at = end;
      return;
    }
    // Not the last line: the line with its tabs (a textblock's own).
    v.decoded += piece;
    if (feed == std::string_view::npos) return Unended(startLine, r);
    v.decoded += Break(contentEnd);
    from = feed + 1;
    ++line;
  }
}

// One line of a "[TBLOCK]" entry, from `from` to `to` (its line end left
// out), as read: a cell between tabs that a spreadsheet put in quotes
// because it holds a quote (doubled inside; the export never writes a
// doubled quote in quotes) is read as the cell; everything else is text.
std::string TextReader::EntryLine(std::size_t from, std::size_t to) const {
  std::string out;
  out.reserve(to - from);
  std::string cell;
  for (std::size_t i = from;;) {
    std::size_t after = 0;
    if (i < to && b_[i] == '"' && QuotedAt(i, cell, after) && after <= to && (after == to || b_[after] == '\t') &&
        cell.find('"') != std::string::npos) {
      out += cell;
      i = after;
    } else {
      std::size_t tab = b_.find('\t', i);
      if (tab == std::string_view::npos || tab > to) tab = to;
      out.append(b_.substr(i, tab - i));
      i = tab;
    }
    if (i >= to) return out;
    out += '\t';
    ++i;
  }
}

void TextReader::Unended(std::size_t line, Read& r) {
  Error(line, shape_.columns.size(), "\"[TBLOCK]\" without its \"[/TBLOCK]\" before the end of the file");
  r.broken = true;
}

// The line break at `at` as the entry keeps it: as the file has it, except
// that in a file of LF line ends (a spreadsheet's) a lone LF is the CR LF
// the export wrote.
std::string_view TextReader::Break(std::size_t at) const {
  if (b_[at] == '\r') return "\r\n";
  return lineFeedsOnly_ ? "\r\n" : "\n";
}

std::string TextReader::JoinLines(std::string_view text) const {
  if (!lineFeedsOnly_) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool TextReader::Header() {
  std::vector<TextValue> values;
  Read r;
  r.values = &values;
  r.start = p_;
  r.line = line_;
  ReadValues(r, true, false);
  // The header's own line end decides how the file ends its lines.
  lineFeedsOnly_ = r.rawEnd < b_.size() && b_[r.rawEnd] == '\n';
  const std::size_t n = Counted(r);
  for (std::size_t k = 0; k < shape_.columns.size(); ++k) {
    if (k >= n) {
      Error(r.line, k + 1, "the header line ends before this column");
      return false;
    }
    const std::string_view name = values[k].text();
    if (name != shape_.columns[k]) {
      Error(r.line, k + 1, "the header names " + Quoted(name) + " where the export writes " + Quoted(shape_.columns[k]));
      return false;
    }
  }
  if (n > shape_.columns.size()) {
    Error(r.line, shape_.columns.size() + 1,
          "the header has more columns than the " + std::to_string(shape_.columns.size()) + " of this file");
    return false;
  }
  p_ = r.end;
  line_ += r.lines;
  return true;
}

// The number of values that count: without empty ones past the columns.
std::size_t TextReader::Counted(const Read& r) const {
  std::size_t n = r.count;
  while (n > shape_.columns.size() && (*r.values)[n - 1].text().empty()) --n;
  return n;
}

bool TextReader::Next(TextRecord& record) {
  const std::size_t columns = shape_.columns.size();
  while (!ended_) {
    SkipBlankLines();
    if (p_ >= b_.size()) break;
    Read r;
    r.values = &record.values;
    r.start = p_;
    r.line = line_;
    ReadValues(r, true, shape_.textblockLast);
    if (r.broken && r.resumeAt != 0) {
      p_ = r.resumeAt;
      line_ = r.resumeLine;
      continue;
    }
    if (r.broken) break;
    // Quotes that were the export's own characters (a text beginning with
    // one) can make one cell of several: the line is then read without
    // quotes, when that gives the right count.
    if (r.quoted && Counted(r) != columns) {
      std::vector<TextValue> values;
      Read plain;
      plain.values = &values;
      plain.start = p_;
      plain.line = line_;
      ReadValues(plain, false, shape_.textblockLast);
      if (!plain.broken && Counted(plain) == columns) {
        std::swap(values, record.values);
        plain.values = &record.values;
        r = plain;
      }
    }
    p_ = r.end;
    line_ += r.lines;
    const std::size_t n = Counted(r);
    if (n < columns) {
      Error(r.line, n + 1, "the line ends before this column");
      continue;
    }
    if (n > columns && !shape_.passOverfull) {
      Error(r.line, columns + 1, OverfullMessage(columns));
      continue;
    }
    record.line = r.line;
    record.raw = b_.substr(r.start, r.rawEnd - r.start);
    record.overfull = n > columns;
    record.values.resize(n);
    if (encoding_ != TextEncoding::Cp437) {
      for (TextValue& v : record.values) ToCodePage(v);
    }
    return true;
  }
  ended_ = true;
  return false;
}

// A value of a UTF-8 (or UTF-16) file in code page 437.
void TextReader::ToCodePage(TextValue& v) {
  const std::string_view text = v.text();
  bool high = false;
  for (char c : text) high = high || static_cast<std::uint8_t>(c) >= 0x80;
  if (!high) return;
  bool lossless = true;
  std::string decoded = Utf8ToCp437(text, &lossless);
  v.decoded = std::move(decoded);
  v.isDecoded = true;
  v.lossless = lossless;
}

}  // namespace qst::core
