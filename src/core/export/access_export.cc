/*
 * Fills a new Access database with the rows of the checked game files. Every table is created
 * before the first row is read, and the column bindings made for them stay in `columns` for the
 * reading loop. Each record then passes from the read call through ToRecord and AccessRow into the
 * writer. Once the writer exists, a failed step or a Cancel leaves through `stop`, which drops it
 * and takes back the outcomes.
 */
#include <memory>

#include "core/data/replacing_file.h"
#include "core/data/status_text.h"
#include "core/export/database_export.h"
#include "core/export/export_values.h"
#include "jet/mdb_writer.h"

namespace qst::core {
namespace bt = qst::btrieve;

ExportReport ExportAccessDatabase(GameFileSet& files, const ExportRequest& request, Prompter& prompter,
                                  Progress& progress) {
  ExportReport report;
  const std::filesystem::path path = request.folder / kAccessDatabaseFile;
  report.output = path;
  // The outer loop gives the order of work, and the break lists a file once even if it was checked
  // twice. Users and bankbooks have no Access table, so they get no outcome.
  for (const ExportFile& f : ExportFiles()) {
    for (GameFileId id : request.checked) {
      if (id == f.id && f.accessTable != nullptr) {
        report.files.push_back({f.id});
        break;
      }
    }
  }

  const auto clearPanels = [&] {
    progress.setPanel(1, "");
    progress.setPanel(2, "");
  };
  // An export that ends early leaves the earlier database as it was; the
  // writer removes its temporary file as it goes.
  std::unique_ptr<jet::MdbWriter> writer;
  // Assigning only the id puts each outcome back to NotWritten with 0 rows, also for files already
  // read to their end, because their rows go with the writer.
  const auto stop = [&] {
    writer.reset();
    for (ExportOutcome& o : report.files) o = {o.id};
    clearPanels();
    return report;
  };
  const auto failed = [&](const std::string& error) {
    stop();
    prompter.message("Export, " + path.string() + ", Error: " + error);
    return report;
  };
  const std::string notReplaced = path.string() + " was not replaced.";

  ReplacingFile::RemoveDeadTemporaries(request.folder, {kAccessDatabaseFile});
  progress.setPanel(2, "Creating Database...");
  progress.pump();
  std::string error;
  // The new database is built beside the old one and replaces it only when
  // it is complete.
  writer = jet::MdbWriter::Create(path.string(), error);
  if (writer == nullptr) {
    clearPanels();
    prompter.message("Database was not created successfully\r\n\r\n" + error);
    return report;
  }

  progress.setPanel(2, "Creating Tables...");
  progress.pump();
  // Indexed by the value of the game file's id; ids outside AccessTableOrder() keep a null entry.
  // The row loop dereferences its entry untested, so every file with an Access table must be in
  // that order.
  std::vector<std::unique_ptr<BoundColumns>> columns(kGameFileCount);
  for (GameFileId id : AccessTableOrder()) {
    auto& bound = columns[static_cast<std::size_t>(id)];
    bound = std::make_unique<BoundColumns>(AccessExportColumns(id), files.file(id).map);
    if (!writer->AddTable(ExportFileOf(id).accessTable, bound->AccessColumns(), error)) return failed(error);
  }

  std::vector<jet::Value> row;
  for (ExportOutcome& outcome : report.files) {
    const ExportFile& info = ExportFileOf(outcome.id);
    GameFile& file = files.file(outcome.id);
    const BoundColumns& bound = *columns[static_cast<std::size_t>(outcome.id)];
    progress.setPanel(1, ExportStatusName(outcome.id, request.callLetters));
    progress.setPanel(2, "1");
    bt::Status s = file.Call(bt::op::kGetFirst);
    if (s == bt::status::kEndOfFile) {
      // An empty game file: its table stays empty.
      prompter.message(info.firstReadFailure + StatusText(s));
      outcome.result = ExportOutcome::Result::Unread;
      continue;
    }
    // A read that fails leaves no whole table, so the export ends.
    const auto unreadable = [&](const char* prefix) {
      // `s` is captured by reference, so the text names the status of the latest call, be it the
      // first read or a later one.
      const std::string text = ExportStoppedText(file, prefix, s, notReplaced);
      stop();
      prompter.message(text);
      return report;
    };
    if (s != bt::status::kSuccess) return unreadable(info.firstReadFailure);
    for (;;) {
      file.ToRecord();
      bound.AccessRow(file.record(), row);
      if (!writer->AppendRow(info.accessTable, row, error)) return failed(error);
      ++outcome.rows;
      s = file.Call(bt::op::kGetNext);
      progress.setPanel(2, std::to_string(outcome.rows + 1));
      progress.pump();
      // End of file is tested before Cancel, so a file whose last row is in counts as Written
      // without a look at Cancel.
      if (s == bt::status::kEndOfFile) {
        outcome.result = ExportOutcome::Result::Written;
        break;
      }
      if (s != bt::status::kSuccess) return unreadable(info.nextReadFailure);
      if (progress.cancelled()) {
        stop();
        report.cancelled = true;
        prompter.message("Export cancelled; " + notReplaced, Icon::Exclamation);
        return report;
      }
    }
  }

  // Outcomes marked Written hold only once Finish succeeds; a failure here resets them all.
  if (!writer->Finish(error)) return failed(error);
  clearPanels();
  prompter.message("Export Complete.", Icon::Information);
  report.complete = true;
  return report;
}

}  // namespace qst::core
