// quillstone-cli history WORLD [ID] [--file F] [--key K] [--since WHEN]
// [--format text|tsv|json]: the jobs of the world's history, newest first,
// or the rows of one job with their fields before and after.
// quillstone-cli undo WORLD ID...: puts back the rows of those jobs, only
// where each is still as the jobs left it; otherwise nothing is written.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/editors/field_text.h"
#include "core/history/history.h"

namespace qst::cli {
namespace {

namespace bt = qst::btrieve;

// Given to RefuseWithUsage when the words on the command line do not fit, and to the CommandEntry
// at the end. A wrong value, such as a bad --format or ID, goes through Refuse without this text.
constexpr const char* kHistoryUsage =
    "  history WORLD [ID] [--file F] [--key K] [--since YYYY-MM-DD[THH:MM]] [--format text|tsv|json]\n"
    "          [--call-letters CC]\n"
    "                                 the changes Quillstone made to the world, newest job first\n"
    "                                 (tsv: one line per job, its id first); given ID, that job's\n"
    "                                 rows with their fields before and after. F as the exporter's\n"
    "                                 boxes name files (Rooms) or the file on disk; K as refs takes it\n";
constexpr const char* kUndoUsage =
    "  undo WORLD ID... [--call-letters CC]\n"
    "                                 puts back the rows of the jobs ID as they were before them;\n"
    "                                 refused, nothing written, when any row changed since\n";

// RunHistory settles this before it opens the world, so the printers switch over these three
// values and never meet an unknown format.
enum class Format { Text, Tsv, Json };

// Keeps a text inside one tab-separated cell: each tab, line feed or carriage return becomes one
// space, so "a\tb" prints as "a b". It works on its own copy, and the caller's string stays as it
// was.
std::string Tsv(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Joins with a bare comma, so two files A and B give "A,B"; an empty list gives an empty text.
std::string FilesText(const std::vector<std::string>& files) {
  std::string text;
  for (const auto& f : files) text += (text.empty() ? "" : ",") + f;
  return text;
}

// Prints the jobs in the order they come; nothing is sorted here. An empty list prints "[]" as
// json and nothing at all as tsv or text.
void PrintJobs(const std::vector<bt::JournalJob>& jobs, Format format, std::ostream& out) {
  if (format == Format::Json) out << "[";
  bool first = true;
  for (const bt::JournalJob& j : jobs) {
    const std::string source = core::SourceText(j.source);
    std::string undoes;
    // Bare numbers with commas fit all three formats: "7,9" goes into a tsv cell, between the
    // brackets of a json array and after "undoes" in the text line.
    for (auto id : j.undoes) undoes += (undoes.empty() ? "" : ",") + std::to_string(id);
    switch (format) {
      case Format::Tsv:
        // Six cells a line and no header. The last one stays empty for a job that undoes nothing,
        // but its tab is still written, so the count of cells holds.
        out << j.id << "\t" << core::JobTimeText(j.time) << "\t" << Tsv(source) << "\t" << FilesText(j.files) << "\t"
            << j.rows << "\t" << undoes << "\n";
        break;
      case Format::Json:
        // The comma goes before each object except the first, which leaves none hanging before the
        // closing bracket.
        out << (first ? "" : ",") << "\n  {\"id\": " << j.id << ", \"time\": " << JsonString(core::JobTimeText(j.time))
            << ", \"source\": " << JsonString(source) << ", \"files\": [";
        for (std::size_t i = 0; i < j.files.size(); ++i) out << (i ? ", " : "") << JsonString(j.files[i]);
        out << "], \"rows\": " << j.rows << ", \"undoes\": [" << undoes << "]}";
        break;
      case Format::Text:
        out << "job " << j.id << "  " << core::JobTimeText(j.time) << "  " << source << "  " << FilesText(j.files)
            << "  " << j.rows << (j.rows == 1 ? " row" : " rows");
        if (!undoes.empty()) out << "  (undoes " << undoes << ")";
        out << "\n";
        break;
    }
    first = false;
  }
  if (format == Format::Json) out << (jobs.empty() ? "]\n" : "\n]\n");
}

// The diff's "world" side is the row before the job and its "other" side the row after it. A row
// found only in the other side was therefore added, and one found only in the world side was
// deleted.
const char* KindWord(core::RowChangeKind kind) {
  switch (kind) {
    case core::RowChangeKind::OnlyInOther:
      return "added";
    case core::RowChangeKind::OnlyInWorld:
      return "deleted";
    default:
      return "changed";
  }
}

// Prints one job's rows by walking two lists together: the changes from JobDiff say what changed,
// the journal rows give job, sequence number, file and key. They are matched by position alone, so
// JobDiff must keep the order of the rows and give one change for each row whose file
// InfoForFileName knows.
void PrintRows(const std::vector<bt::JournalRow>& rows, Format format, std::ostream& out) {
  const std::vector<core::FileDiff> files = core::JobDiff(rows);
  if (format == Format::Json) out << "[";
  bool first = true;
  // Runs on across the files and is not reset for each. If row 1 of rows 0 to 2 is of an unknown
  // file, the changes take rows 0 and 2, and this ends at 3.
  std::size_t at = 0;
  for (const core::FileDiff& f : files) {
    for (const core::RowChange& c : f.rows) {
      while (at < rows.size() && core::InfoForFileName(rows[at].file) == nullptr) ++at;
      const bt::JournalRow& r = rows[at++];
      const std::string row = core::RowText(r);
      switch (format) {
        case Format::Tsv: {
          std::string fields;
          // All fields share one cell, as in "Level: 3 -> 5; Cost: 0 -> 10". Tsv cleans the joined
          // text below, so a line break inside a value cannot split the line.
          for (const auto& fc : c.fields) {
            fields += (fields.empty() ? "" : "; ") + fc.field + ": " + fc.world + " -> " + fc.other;
          }
          out << r.job << "\t" << r.seq << "\t" << r.file << "\t" << Tsv(r.key) << "\t" << KindWord(c.kind) << "\t"
              << Tsv(fields) << "\n";
          break;
        }
        case Format::Json:
          out << (first ? "" : ",") << "\n  {\"job\": " << r.job << ", \"row\": " << r.seq
              << ", \"file\": " << JsonString(r.file) << ", \"key\": " << JsonString(r.key)
              << ", \"change\": " << JsonString(KindWord(c.kind)) << ", \"fields\": [";
          for (std::size_t i = 0; i < c.fields.size(); ++i) {
            out << (i ? ", " : "") << "{\"field\": " << JsonString(c.fields[i].field)
                << ", \"before\": " << JsonString(c.fields[i].world) << ", \"after\": " << JsonString(c.fields[i].other)
                << "}";
          }
          out << "]}";
          break;
        case Format::Text:
          // Fields as the editors label them; tsv and json keep the names
          // of the field maps, as diff does.
          out << row << ": " << KindWord(c.kind) << "\n";
          for (const auto& fc : c.fields) {
            out << "  " << core::FieldLabel(c.file, fc.field) << ": " << fc.world << " -> " << fc.other << "\n";
          }
          break;
      }
      first = false;
    }
  }
  // The index moves only inside the loop over changes, so 0 here means that no object was printed,
  // even when the job had rows of unknown files.
  if (format == Format::Json) out << (at == 0 ? "]\n" : "\n]\n");
}

// The store file name --file gives: the exporter's name of a game file
// (the world's own file for it) or a file name as the history holds it.
std::optional<std::string> FileArg(CliWorld& world, const std::string& given, std::string& error) {
  // The exporter's names are tried first. Such a name needs the world's own file behind it: an
  // empty store name is an error here, while a file name given below falls back to itself.
  if (const core::ExportFile* file = core::ExportFileNamed(given)) {
    if (const std::string name = world.files.file(file->id).storeName(); !name.empty()) return name;
    error = "--file '" + given + "': the world's " + GameFileWord(file->id) + " file is not open";
    return std::nullopt;
  }
  // A file name in any case, as the history holds it: the world's own file.
  if (const core::GameFileInfo* info = core::InfoForFileName(given)) {
    const std::string name = world.files.file(info->id).storeName();
    // With no store name in the world, the name is passed on as typed, so the history can still be
    // asked about that file.
    return name.empty() ? given : name;
  }
  std::string names;
  for (const core::ExportFile& f : core::ExportFiles()) names += (names.empty() ? "" : ", ") + std::string(f.name);
  error = "--file '" + given + "': no game file (" + names + ", or a file name such as WCCROOM2.DB)";
  return std::nullopt;
}

// Checks what it can of the command line before opening the world. Only --file has to wait,
// because FileArg looks up the world's own store names.
int RunHistory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--file", "--key", "--since", "--format"}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "history", error, kHistoryUsage);
  if (parsed->positional.empty() || parsed->positional.size() > 2) {
    return RefuseWithUsage(err, "history", "give the world folder, and a job's id or none", kHistoryUsage);
  }
  Format format = Format::Text;
  if (const auto f = parsed->value("--format")) {
    if (*f == "tsv") {
      format = Format::Tsv;
    } else if (*f == "json") {
      format = Format::Json;
    } else if (*f != "text") {
      return Refuse(err, "history", "--format '" + *f + "': text, tsv or json");
    }
  }
  std::optional<std::int64_t> id;
  if (parsed->positional.size() == 2) {
    id = WholeNumber("ID", parsed->positional[1], 1, INT64_MAX, error);
    if (!id) return Refuse(err, "history", error);
  }
  bt::JournalFilter filter;
  if (const auto since = parsed->value("--since")) {
    const auto ms = core::ParseSince(*since);
    if (!ms) return Refuse(err, "history", "--since '" + *since + "': a day as YYYY-MM-DD or YYYY-MM-DDTHH:MM");
    filter.since = *ms;
  }
  // A key picks a record within one file, so alone it would not say which record is meant.
  if (parsed->value("--key") && !parsed->value("--file")) {
    return Refuse(err, "history", "--key needs --file: which file's record");
  }
  // No test for --key is needed here: without --file it was refused just above, and with --file
  // this line refuses it.
  if (id && (parsed->value("--file") || parsed->value("--since"))) {
    return Refuse(err, "history", "a job's id lists that job's rows: --file, --key and --since choose jobs");
  }
  CliWorld world;
  if (!world.Open("history", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  if (const auto file = parsed->value("--file")) {
    const auto name = FileArg(world, *file, error);
    if (!name) return Refuse(err, "history", error);
    filter.file = *name;
    filter.key = parsed->value("--key").value_or("");
  }
  // OpenHistory can succeed and leave this null, so each use below tests it first. Without a
  // journal, an ID is reported as not in the history, and a listing prints as an empty one and
  // still exits as done.
  std::unique_ptr<bt::ChangeJournal> journal;
  if (core::OpenHistory(parsed->positional[0], journal, error) != bt::status::kSuccess) {
    return Refuse(err, "history", error);
  }
  if (id) {
    std::optional<bt::JournalJob> job;
    std::vector<bt::JournalRow> rows;
    // The rows are read only once the job itself was found. A failed read is reported with the
    // journal's message, apart from a job that does not exist.
    if (journal && (journal->Job(*id, job) != bt::status::kSuccess ||
                    (job && journal->Rows(*id, rows) != bt::status::kSuccess))) {
      return Refuse(err, "history", journal->message());
    }
    if (!job) return Refuse(err, "history", "job " + std::to_string(*id) + " is not in the history");
    PrintRows(rows, format, out);
    return kExitDone;
  }
  std::vector<bt::JournalJob> jobs;
  if (journal && journal->Jobs(filter, 0, jobs) != bt::status::kSuccess) return Refuse(err, "history", journal->message());
  PrintJobs(jobs, format, out);
  return kExitDone;
}

// Every ID is parsed before the world is opened, so a mistyped last one stops the command before
// any job is touched.
int RunUndo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "undo", error, kUndoUsage);
  if (parsed->positional.size() < 2) return RefuseWithUsage(err, "undo", "give the world folder and the jobs", kUndoUsage);
  core::UndoChoice choice;
  for (std::size_t i = 1; i < parsed->positional.size(); ++i) {
    const auto id = WholeNumber("ID", parsed->positional[i], 1, INT64_MAX, error);
    if (!id) return Refuse(err, "undo", error);
    // The IDs are kept in the order typed, repeats included.
    choice.jobs.push_back(*id);
  }
  CliWorld world;
  if (!world.Open("undo", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  // All jobs go to Undo in one call with one result, so they are accepted or refused together. Its
  // message is printed either way: as the refusal, or as the report on success.
  const core::UndoResult result = core::Undo(world.files, parsed->positional[0], choice);
  if (result.status != bt::status::kSuccess) return Refuse(err, "undo", result.message);
  out << result.message << "\n";
  return kExitDone;
}

}  // namespace

CommandEntry HistoryCommand() { return {"history", kHistoryUsage, RunHistory}; }
CommandEntry UndoCommand() { return {"undo", kUndoUsage, RunUndo}; }

}  // namespace qst::cli
