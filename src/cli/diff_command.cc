// quillstone-cli diff WORLD OTHER [--only FILE,...] [--format text|tsv|json]
// [--call-letters CC]: the game files of a world against those of another
// folder (another world, or one of the world's backups), row by row by key
// 0 and field by field. Exits 0 when every file compared is equal, 1 when
// one differs, 2 when a file could not be read or the command line is wrong.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/data/cp437.h"
#include "core/editors/field_text.h"
#include "core/diff/world_diff.h"

namespace qst::cli {
namespace {

// Completion parses the first line of this text too: words must stay one space apart, since two
// spaces end the synopsis, and the placeholders decide what is offered. WORLD and OTHER complete
// as folders, and "FILE,FILE..." as a comma-separated list of game files.
constexpr const char* kUsage =
    "  diff WORLD OTHER [--only FILE,FILE...] [--format text|tsv|json] [--call-letters CC]\n"
    "                                 compare the game files of WORLD with those of OTHER (another\n"
    "                                 world, or a backup folder of WORLD, or its name there): rows\n"
    "                                 matched by key 0, the fields that differ as the editors show\n"
    "                                 them, rows on one side only, bytes outside every field; FILE\n"
    "                                 as delete names them; files OTHER lacks are not compared;\n"
    "                                 exit 0 when equal, 1 when they differ\n";

// The record's text is converted from code page 437 to UTF-8 here, so the three report formats
// name a row alike.
std::string RecordWords(const core::RowChange& c) { return core::Cp437ToUtf8(core::RecordText(c.record)); }

// Only 1 takes the singular: "1 row", but "0 rows" and "2 rows".
std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Two lower-case digits a byte, high half first, so the byte 0x2f becomes "2f". The cast to
// unsigned char matters where char is signed: a byte from 0x80 up would otherwise be negative and
// index before the digits.
std::string HexKey(const std::string& key) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char ch : key) {
    const auto b = static_cast<unsigned char>(ch);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A value in the text report: in quotes, with quotes, backslashes and
// control characters written as escapes, so that every value is one line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // Bytes from 0x80 up are left as they are, which keeps UTF-8 letters readable. The buffer
        // holds exactly a backslash, an x, two digits and the closing null, as for \x1b.
        if (b < 0x20 || b == 0x7f) {
          char esc[5];
          std::snprintf(esc, sizeof esc, "\\x%02x", b);
          out += esc;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// A TSV cell: backslashes, tabs and line breaks written as \\, \t, \r, \n,
// so a value keeps every character and stays in its cell.
std::string Cell(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      // Escaping the backslash itself keeps the cell reversible: a real tab becomes \t, while a
      // typed backslash followed by t becomes \\t.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += ch;
    }
  }
  return out;
}

// Writes one heading per compared file, under it a line per differing row, and under that an
// indented line per differing field. The files that could not be matched and a summary follow at
// the end.
void PrintText(std::ostream& out, const core::WorldDiff& diff) {
  out << "world: " << diff.world.string() << "\n";
  out << "other: " << diff.other.string() << "\n";
  std::size_t differing = 0;
  for (const core::FileDiff& f : diff.files) {
    out << core::FileTitle(f.file, f.worldName) << ": "
        << (f.equal() ? "equal" : Plural(f.rows.size(), "row differs", "rows differ")) << " ("
        << Plural(f.worldRows, "row", "rows");
    // The other side's row count appears only when it differs, as in "3 rows differ (120 rows; the
    // other 118)".
    if (f.otherRows != f.worldRows) out << "; the other " << f.otherRows;
    out << ")\n";
    if (!f.equal()) ++differing;
    for (const core::RowChange& c : f.rows) {
      out << core::InfoOf(c.file).entity << " " << RecordWords(c) << ": " << core::RowChangeText(c.kind) << "\n";
      for (const core::FieldChange& fc : c.fields) {
        // Values outside the fields are printed bare, and field values go through Quoted, so the
        // two kinds can be told apart in the report.
        if (fc.outsideFields) {
          out << "  " << core::FieldLabel(c.file, fc.field) << " (outside the fields): world " << fc.world << ", other " << fc.other << "\n";
        } else {
          out << "  " << core::FieldLabel(c.file, fc.field) << ": world " << Quoted(fc.world) << ", other " << Quoted(fc.other) << "\n";
        }
      }
    }
  }
  if (!diff.notCompared.empty()) {
    out << "not compared, not in the other folder:";
    for (std::size_t i = 0; i < diff.notCompared.size(); ++i) {
      out << (i == 0 ? " " : ", ") << GameFileWord(diff.notCompared[i]);
    }
    out << "\n";
  }
  if (diff.equal()) {
    out << "no differences in " << Plural(diff.files.size(), "file", "files") << " compared\n";
  } else {
    // Combines the rows of every file with the files counted above, for example "5 rows differ in
    // 2 of 12 files compared".
    out << Plural(diff.changedRows(), "row differs", "rows differ") << " in " << differing << " of "
        << Plural(diff.files.size(), "file", "files") << " compared\n";
  }
}

// One line per differing field; a row on one side only is one line with
// the field and the values empty.
void PrintTsv(std::ostream& out, const core::WorldDiff& diff) {
  out << "File\tRecord\tChange\tField\tWorld\tOther\n";
  for (const core::FileDiff& f : diff.files) {
    for (const core::RowChange& c : f.rows) {
      // The head ends with a tab, so the change column can follow directly in both kinds of line
      // below.
      const std::string head = std::string(core::InfoOf(c.file).entity) + "\t" + Cell(RecordWords(c)) + "\t";
      if (c.kind != core::RowChangeKind::Changed) {
        // The three tabs leave Field, World and Other empty but present, so this line has the same
        // six columns as the header.
        out << head << core::RowChangeText(c.kind) << "\t\t\t\n";
        continue;
      }
      for (const core::FieldChange& fc : c.fields) {
        out << head << (fc.outsideFields ? "changed outside the fields" : "changed") << "\t" << Cell(fc.field)
            << "\t" << Cell(fc.world) << "\t" << Cell(fc.other) << "\n";
      }
    }
  }
}

// Builds the JSON by hand as nested arrays: files, their rows, and each row's fields. JsonString
// supplies the quotes around strings, while counts, offsets and booleans are written bare. In each
// array the separator goes before every element but the first, so no comma trails and an empty
// list comes out as [].
void PrintJson(std::ostream& out, const core::WorldDiff& diff) {
  out << "{\"world\": " << JsonString(diff.world.string()) << ", \"other\": " << JsonString(diff.other.string())
      << ", \"callLetters\": " << JsonString(diff.callLetters) << ",\n\"files\": [";
  for (std::size_t i = 0; i < diff.files.size(); ++i) {
    const core::FileDiff& f = diff.files[i];
    out << (i == 0 ? "\n" : ",\n") << "  {\"file\": " << JsonString(GameFileWord(f.file))
        << ", \"world\": " << JsonString(f.worldName) << ", \"other\": " << JsonString(f.otherName)
        << ", \"worldRows\": " << f.worldRows << ", \"otherRows\": " << f.otherRows << ", \"rows\": [";
    for (std::size_t r = 0; r < f.rows.size(); ++r) {
      const core::RowChange& c = f.rows[r];
      // The key is given in hex because its bytes need not be text; the text and TSV reports leave
      // it out.
      out << (r == 0 ? "\n" : ",\n") << "    {\"record\": " << JsonString(RecordWords(c))
          << ", \"change\": " << JsonString(core::RowChangeText(c.kind)) << ", \"key\": " << JsonString(HexKey(c.key))
          << ", \"fields\": [";
      for (std::size_t k = 0; k < c.fields.size(); ++k) {
        const core::FieldChange& fc = c.fields[k];
        out << (k == 0 ? "\n" : ",\n") << "      {\"field\": " << JsonString(fc.field)
            << ", \"world\": " << JsonString(fc.world) << ", \"other\": " << JsonString(fc.other)
            << ", \"offset\": " << fc.offset << ", \"width\": " << fc.width
            << ", \"outsideFields\": " << (fc.outsideFields ? "true" : "false") << "}";
      }
      out << "]}";
    }
    out << "]}";
  }
  out << "],\n\"notCompared\": [";
  for (std::size_t i = 0; i < diff.notCompared.size(); ++i) {
    out << (i == 0 ? "" : ", ") << JsonString(GameFileWord(diff.notCompared[i]));
  }
  out << "],\n\"changedRows\": " << diff.changedRows() << ", \"equal\": " << (diff.equal() ? "true" : "false")
      << "}\n";
}

// Checks the command line first, then compares, and prints only once the comparison has succeeded,
// so a refused run writes nothing to out. The whole result is held in memory as one WorldDiff,
// which the chosen printer reads without changing it.
int RunDiff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--only", "--format"}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "diff", error, kUsage);
  if (parsed->positional.size() != 2) return RefuseWithUsage(err, "diff", "give the world and the other folder", kUsage);
  const std::string format = parsed->value("--format").value_or("text");
  // Checked before the comparison, so a mistyped format is refused without reading any world.
  if (format != "text" && format != "tsv" && format != "json") {
    return Refuse(err, "diff", "--format '" + format + "': text, tsv or json");
  }
  core::DiffRequest request;
  request.world = parsed->positional[0];
  // The second word is resolved against the world, since it may be the name of one of that world's
  // backups and not a path.
  request.other = BackupFolderArg(request.world, parsed->positional[1]);
  request.callLetters = parsed->value("--call-letters");
  // Without --only the request keeps its default selection. One unknown name in the list refuses
  // the whole run instead of comparing the rest.
  if (const auto only = parsed->value("--only")) {
    const auto files = GameFilesNamed(*only, error);
    if (!files) return Refuse(err, "diff", error);
    request.only = *files;
  }

  core::WorldDiff diff;
  const btrieve::Status status = [&] {
    // The progress line is gone before anything else is printed.
    TerminalProgress progress;
    return core::DiffWorlds(request, diff, error, &progress);
  }();
  if (status != 0) return Refuse(err, "diff", error);
  if (diff.files.empty()) {
    // Only files the other folder lacks were asked for: nothing to say
    // "equal" of.
    std::string names;
    // Names the files that were asked for, as "A, B", so the message shows what the other folder
    // lacks.
    for (core::GameFileId id : diff.notCompared) names += (names.empty() ? "" : ", ") + GameFileWord(id);
    return Refuse(err, "diff", request.other.string() + ": holds none of the files to compare (" + names + ")");
  }
  if (format == "json") {
    PrintJson(out, diff);
  } else if (format == "tsv") {
    PrintTsv(out, diff);
  } else {
    PrintText(out, diff);
  }
  // The exit code follows from the comparison alone and is the same for each format, so a script
  // may test it without parsing the report.
  return diff.equal() ? kExitDone : kExitFaults;
}

}  // namespace

// The name has to match the word that starts the synopsis in kUsage; otherwise completion finds no
// synopsis line and offers only --help for the command.
CommandEntry DiffCommand() { return {"diff", kUsage, RunDiff}; }

}  // namespace qst::cli
