/*
 * Turns a folder of exported text files into a set of row changes, shows that set as text and
 * hands it on to be written. ReadImport settles which text files to read, then runs each one
 * against the rows its game file holds and gathers the results and the errors in one ImportDiff.
 * ImportSummary and ImportTotals only report on that diff, while ApplyImport passes its rows to
 * ApplyRowChanges. Errors in the lines do not make ReadImport fail: they stay in the diff, and a
 * single one keeps ApplyImport from writing to any game file.
 */
#include "core/import/text_import.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "btrieve/file_names.h"
#include "core/data/cp437.h"
#include "core/diff/apply_changes.h"
#include "core/export/export_files.h"

namespace qst::core {
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

bool ReadBytes(const fs::path& path, std::string& bytes, std::string& why) {
  // Binary mode hands the bytes over as they stand, without line-end conversion, since TextReader
  // works out the encoding from them.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = path.string() + ": cannot be opened for reading";
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  // Only the input stream is asked. Inserting an empty file's buffer sets the fail bit of `all`,
  // not of `in`, so an empty file is read as an empty string and not reported as an error.
  if (in.bad()) {
    why = path.string() + ": cannot be read";
    return false;
  }
  bytes = std::move(all).str();
  return true;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string RecordName(const RowChange& c) {
  // The record text is turned from CP437 into UTF-8 before it is escaped.
  return std::string(InfoOf(c.file).entity) + " " + Escaped(Cp437ToUtf8(RecordText(c.record)));
}

std::string LowerCase(std::string text) {
  // The cast to unsigned char is needed: std::tolower is undefined for a negative value, which a
  // byte above 127 is where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What stands in `folder` under `name` (matched without regard to case)
// when it is no file that can be read: "a FIFO", "a folder", ...; empty
// when nothing of that name is there. A link is judged by what it leads
// to.
std::string NotAFile(const fs::path& folder, const std::string& name, fs::path& found) {
  // Called once FindInFolder has found no file, to tell a name that is absent from one that
  // something else holds. `found` is set only when the result is not empty.
  const std::string wanted = LowerCase(name);
  std::error_code ec;
  // The error_code forms keep a folder that cannot be listed from throwing; the loop then ends and
  // `ec` is looked at below.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (LowerCase(it->path().filename().string()) != wanted) continue;
    found = it->path();
    std::error_code why;
    const fs::file_status target = fs::status(found, why);
    // A loop of links is caught before the switch, where its file type alone would not name the
    // cause.
    if (why == std::errc::too_many_symbolic_link_levels) return "a loop of symbolic links";
    switch (target.type()) {
      case fs::file_type::not_found: return "a symbolic link to nothing";
      case fs::file_type::directory: return "a folder";
      case fs::file_type::fifo: return "a FIFO";
      case fs::file_type::socket: return "a socket";
      case fs::file_type::block:
      case fs::file_type::character: return "a device";
      // Goes on with the next directory entry, as `continue` in a switch belongs to the loop
      // around it.
      case fs::file_type::regular: continue;  // a spelling FindInFolder passed over for another
      default: return why ? "something that cannot be looked at (" + why.message() + ")" : "not a file";
    }
  }
  // A listing that broke off cannot show that the name is absent, so the folder itself is given as
  // the obstacle.
  if (ec) {
    found = folder;
    return "a folder whose names cannot be listed (" + ec.message() + ")";
  }
  return {};
}

// "1 row changed (2 fields), 1 new, 0 deleted".
std::string Counts(std::size_t changed, std::size_t fields, std::size_t added, std::size_t deleted) {
  return Plural(changed, "row changed", "rows changed") + " (" + Plural(fields, "field", "fields") + "), " +
         std::to_string(added) + " new, " + std::to_string(deleted) + " deleted";
}

struct FileCounts {
  std::size_t changed = 0, fields = 0, added = 0, deleted = 0;
};

// The text file is the "other" side of the comparison and the stored rows are the "world": a row
// only in the other is new, one only in the world is deleted. Fields are counted for changed rows
// alone.
FileCounts CountsOf(const FileDiff& diff) {
  FileCounts n;
  for (const RowChange& c : diff.rows) {
    switch (c.kind) {
      case RowChangeKind::Changed:
        ++n.changed;
        n.fields += c.fields.size();
        break;
      case RowChangeKind::OnlyInOther: ++n.added; break;
      case RowChangeKind::OnlyInWorld: ++n.deleted; break;
    }
  }
  return n;
}

}  // namespace

// The pointers lead into this diff's own rows, file by file in reading order, so they hold only
// while the diff lives and its files are not altered.
std::vector<const RowChange*> ImportDiff::changes() const {
  std::vector<const RowChange*> all;
  for (const FileImport& f : files) {
    for (const RowChange& c : f.diff.rows) all.push_back(&c);
  }
  return all;
}

std::size_t ImportDiff::changedRows() const {
  std::size_t n = 0;
  for (const FileImport& f : files) n += CountsOf(f.diff).changed;
  return n;
}

std::size_t ImportDiff::changedFields() const {
  std::size_t n = 0;
  for (const FileImport& f : files) n += CountsOf(f.diff).fields;
  return n;
}

std::size_t ImportDiff::newRows() const {
  std::size_t n = 0;
  for (const FileImport& f : files) n += CountsOf(f.diff).added;
  return n;
}

std::size_t ImportDiff::deletedRows() const {
  std::size_t n = 0;
  for (const FileImport& f : files) n += CountsOf(f.diff).deleted;
  return n;
}

bt::Status ReadImport(GameFileSet& files, const ImportRequest& request, ImportDiff& diff, std::string& why,
                      Progress* progress) {
  // Starts from an empty diff, so nothing of an earlier read remains. When a later step fails, the
  // diff keeps the files read up to then; it is complete only on kSuccess.
  diff = ImportDiff{};
  diff.folder = request.folder;
  diff.deleteMissing = request.deleteMissing;
  std::error_code ec;
  if (!fs::is_directory(request.folder, ec)) {
    why = request.folder.string() + ": no such folder";
    return bt::status::kFileNotFound;
  }
  // The text files to read, in the export's order of work.
  struct Wanted {
    const ExportFile* info;
    fs::path path;
  };
  std::vector<Wanted> wanted;
  for (const ExportFile& f : ExportFiles()) {
    // An empty `only` asks for every file, and then `named` is false throughout: a missing text
    // file is merely noted in `notFound`. A file asked for by name must be there, or the whole
    // read fails.
    const bool named = std::find(request.only.begin(), request.only.end(), f.id) != request.only.end();
    if (!request.only.empty() && !named) continue;
    const auto path = bt::FindInFolder(request.folder, f.textFile);
    // Nothing is read, let alone written, while a text file of the export
    // is there as something that is no file.
    if (fs::path found; !path) {
      if (const std::string what = NotAFile(request.folder, f.textFile, found); !what.empty()) {
        why = Escaped(found.string()) + ": " + what + ", not a text file that can be read";
        return bt::status::kIoError;
      }
    }
    if (!path) {
      if (named) {
        why = (request.folder / f.textFile).string() + ": no such file";
        return bt::status::kFileNotFound;
      }
      diff.notFound.push_back(f.id);
      continue;
    }
    wanted.push_back({&f, *path});
  }
  // Without this, a wrong folder would pass for an import that asks for no change.
  if (wanted.empty()) {
    why = request.folder.string() + ": none of the text files of the export (QST-Items.txt and the others) is here";
    return bt::status::kFileNotFound;
  }

  bt::RecordManager manager;
  if (progress != nullptr) {
    progress->setTitle("Import");
    progress->setValue(0);
  }
  const ImportOptions options{request.deleteMissing};
  std::size_t done = 0;
  for (const Wanted& w : wanted) {
    const GameFile& game = files.file(w.info->id);
    if (progress != nullptr) {
      progress->setLabel(std::string("Reading ") + w.info->textFile);
      progress->pump();
    }
    std::string bytes;
    if (!ReadBytes(w.path, bytes, why)) return bt::status::kIoError;
    if (game.Path.empty()) {
      why = std::string(game.info().entity) + ": the game file is not open";
      return bt::status::kFileNotOpen;
    }
    FileRows stored;
    if (const bt::Status s = ReadFileRows(manager, w.info->id, game.Path, stored, why); s != bt::status::kSuccess) {
      return s;
    }
    // Errors of all files collect in one list and the loop goes on after them, so one run reports
    // every file's errors.
    diff.files.push_back(ImportTextFile(w.info->id, std::move(bytes), stored, options, diff.errors));
    // Multiplying before dividing keeps the integer percentage: with three files the steps are 33,
    // 66 and 100.
    if (progress != nullptr) progress->setValue(static_cast<int>(++done * 100 / wanted.size()));
  }
  return bt::status::kSuccess;
}

ToolOutcome ApplyImport(GameFileSet& files, ToolHost& host, const ImportDiff& diff, const std::string& question) {
  // Checked before the changes, because files without errors still carry their rows in the diff
  // and would otherwise be applied on their own.
  if (diff.hasErrors()) {
    host.prompter.message(Plural(diff.errors.size(), "line of the text files cannot be read",
                                 "lines of the text files cannot be read") +
                              ", so nothing was changed.",
                          Icon::Exclamation, "Import");
    return {};
  }
  // These point into `diff`, which must stay as it is until ApplyRowChanges returns.
  const std::vector<const RowChange*> changes = diff.changes();
  if (changes.empty()) {
    host.prompter.message("The text files ask for no change, so nothing was changed.", Icon::Information, "Import");
    return {};
  }
  return ApplyRowChanges(files, host, changes, {"import", "Import", question});
}

std::string ImportSummary(const ImportDiff& diff) {
  std::string out;
  for (const FileImport& f : diff.files) {
    out += f.textFile + " (" + EncodingName(f.encoding) + "): ";
    if (f.emptyText) {
      out += "empty";
    } else {
      out += Plural(f.textRows, "row", "rows");
    }
    // A file with errors has an empty diff, so without leaving here it would be listed as "no
    // change".
    if (f.errors > 0) {
      out += "; " + Plural(f.errors, "error", "errors") + "\n";
      continue;
    }
    const FileCounts n = CountsOf(f.diff);
    if (f.diff.rows.empty()) {
      out += "; no change\n";
      continue;
    }
    out += "; " + Counts(n.changed, n.fields, n.added, n.deleted) + "\n";
    for (const RowChange& c : f.diff.rows) {
      out += "  " + RecordName(c) + ": ";
      switch (c.kind) {
        case RowChangeKind::Changed:
          out += "changed\n";
          for (const FieldChange& fc : c.fields) {
            // The stored value comes first, then the one from the text file.
            out += "    " + Escaped(fc.field) + ": " + Escaped(fc.world) + " -> " + Escaped(fc.other) + "\n";
          }
          break;
        case RowChangeKind::OnlyInOther: out += "new\n"; break;
        // Such a row appears only under `deleteMissing`; otherwise Importer::Compared leaves
        // unnamed rows out.
        case RowChangeKind::OnlyInWorld: out += "deleted (no line names it)\n"; break;
      }
    }
  }
  for (GameFileId id : diff.notFound) out += std::string(ExportFileOf(id).textFile) + ": not in the folder, not read\n";
  if (!diff.errors.empty()) {
    out += "errors:\n";
    for (const ImportError& e : diff.errors) out += "  " + Cp437ToUtf8(ImportErrorText(e)) + "\n";
  }
  return out + ImportTotals(diff) + "\n";
}

std::string ImportTotals(const ImportDiff& diff) {
  // The counts cover only files without errors, so they can be above zero while the text after
  // them says that nothing is written.
  std::string out = Counts(diff.changedRows(), diff.changedFields(), diff.newRows(), diff.deletedRows());
  if (diff.hasErrors()) {
    out += "; " + Plural(diff.errors.size(), "error", "errors") + ": nothing is written";
  } else if (diff.changes().empty()) {
    out += ": nothing to do";
  }
  return out;
}

}  // namespace qst::core
