#include <memory>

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
  const auto failed = [&](const std::string& error) {
    clearPanels();
    prompter.message("Export, " + path.string() + ", Error: " + error);
    return report;
  };

  progress.setPanel(2, "Creating Database...");
  progress.pump();
  std::string error;
  // The new database is built beside the old one and replaces it only when
  // it is complete.
  std::unique_ptr<jet::MdbWriter> writer = jet::MdbWriter::Create(path.string(), error);
  if (writer == nullptr) {
    clearPanels();
    prompter.message("Database was not created successfully\r\n\r\n" + error);
    return report;
  }

  progress.setPanel(2, "Creating Tables...");
  progress.pump();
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
    // A read that fails takes back the rows written so far: the table holds
    // the whole file or nothing.
    const auto mark = writer->Mark();
    const auto unread = [&](const char* prefix, bt::Status s) {
      prompter.message(prefix + StatusText(s));
      outcome.rows = 0;
      outcome.result = ExportOutcome::Result::Unread;
      return writer->Rollback(*mark, error);
    };
    bt::Status s = file.Call(bt::op::kGetFirst);
    if (s != bt::status::kSuccess) {
      if (!unread(info.firstReadFailure, s)) return failed(error);
      continue;
    }
    for (;;) {
      file.ToRecord();
      bound.AccessRow(file.record(), row);
      if (!writer->AppendRow(info.accessTable, row, error)) return failed(error);
      ++outcome.rows;
      s = file.Call(bt::op::kGetNext);
      progress.setPanel(2, std::to_string(outcome.rows + 1));
      progress.pump();
      if (s == bt::status::kEndOfFile) {
        outcome.result = ExportOutcome::Result::Written;
        break;
      }
      if (s != bt::status::kSuccess) {
        if (!unread(info.nextReadFailure, s)) return failed(error);
        break;
      }
    }
  }

  if (!writer->Finish(error)) return failed(error);
  clearPanels();
  prompter.message("Export Complete.", Icon::Information);
  report.complete = true;
  return report;
}

}  // namespace qst::core
