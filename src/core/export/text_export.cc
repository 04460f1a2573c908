#include <memory>

#include "core/data/replacing_file.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/export/database_export.h"
#include "core/export/export_values.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr std::size_t kChunk = 1 << 16;

std::vector<const ExportFile*> CheckedInOrder(const ExportRequest& request) {
  std::vector<const ExportFile*> checked;
  for (const ExportFile& f : ExportFiles()) {
    for (GameFileId id : request.checked) {
      if (id == f.id) {
        checked.push_back(&f);
        break;
      }
    }
  }
  return checked;
}

int Percent(std::size_t value, std::size_t maximum) { return static_cast<int>(value * 100 / maximum); }

std::string FailureText(const ReplacingFile& file, const std::string& error) {
  return "Export, " + file.target().string() + ", Error: " + error;
}

constexpr const char* kNothingReplaced = "no file was replaced.";

// How the export of one game file ended.
enum class Ended { Whole, Failed, Cancelled };

// Writes one game file into its text file. Anything but Whole ends the
// export; the message of a failure has been shown.
class TextFileExport {
 public:
  TextFileExport(GameFileSet& files, const ExportFile& info, const ExportRequest& request, ReplacingFile& out,
                 Prompter& prompter, Progress& progress, ExportOutcome& outcome)
      : file_(files.file(info.id)),
        info_(info),
        request_(request),
        out_(out),
        prompter_(prompter),
        progress_(progress),
        outcome_(outcome),
        columns_(TextExportColumns(info.id), file_.map) {}

  Ended Run() {
    progress_.setPanel(1, ExportStatusName(info_.id, request_.callLetters));
    progress_.setPanel(2, "1");
    bt::Status s = file_.Call(bt::op::kGetFirst);
    if (s == bt::status::kEndOfFile) return Empty();
    if (s != bt::status::kSuccess) return Unreadable(info_.firstReadFailure, s);
    chunk_ = columns_.Header(info_.headerEndsWithTab) + kLineEnd;
    for (;;) {
      file_.ToRecord();
      try {
        columns_.AppendLine(chunk_, file_.record(), info_.lineEndsWithTab);
      } catch (const RuntimeFailure& failure) {
        ShowRuntimeError(prompter_, failure.failureClass());
        return Ended::Failed;
      }
      chunk_ += kLineEnd;
      ++outcome_.rows;
      if (chunk_.size() >= kChunk && !Write()) return Ended::Failed;
      s = file_.Call(bt::op::kGetNext);
      progress_.setPanel(2, std::to_string(outcome_.rows + 1));
      progress_.pump();
      if (s == bt::status::kEndOfFile) break;
      if (s != bt::status::kSuccess) return Unreadable(info_.nextReadFailure, s);
      if (progress_.cancelled()) return Ended::Cancelled;
    }
    if (!Write()) return Ended::Failed;
    outcome_.result = ExportOutcome::Result::Written;
    return Ended::Whole;
  }

 private:
  // An empty game file: its message, and a text file without rows (users
  // and bankbooks with their header line).
  Ended Empty() {
    prompter_.message(info_.firstReadFailure + StatusText(bt::status::kEndOfFile));
    if (info_.headerWhenUnread) chunk_ = columns_.Header(info_.headerEndsWithTab) + kLineEnd;
    if (!Write()) return Ended::Failed;
    outcome_.result = ExportOutcome::Result::Unread;
    return Ended::Whole;
  }

  // A read that fails: the rows read so far are no whole file, so the
  // export ends.
  Ended Unreadable(const char* prefix, bt::Status s) {
    prompter_.message(ExportStoppedText(file_, prefix, s, kNothingReplaced));
    return Ended::Failed;
  }

  bool Write() {
    std::string error;
    if (!out_.Write(chunk_, error)) {
      prompter_.message(FailureText(out_, error));
      return false;
    }
    chunk_.clear();
    return true;
  }

  GameFile& file_;
  const ExportFile& info_;
  const ExportRequest& request_;
  ReplacingFile& out_;
  Prompter& prompter_;
  Progress& progress_;
  ExportOutcome& outcome_;
  BoundColumns columns_;
  std::string chunk_;
};

// The text files of every exportable game file, whose temporary files a
// dead run may have left.
std::vector<std::string> TextFileNames() {
  std::vector<std::string> names;
  for (const ExportFile& f : ExportFiles()) names.emplace_back(f.textFile);
  return names;
}

}  // namespace

ExportReport ExportTextFiles(GameFileSet& files, const ExportRequest& request, Prompter& prompter,
                             Progress& progress) {
  ExportReport report;
  report.output = request.folder;
  const std::vector<const ExportFile*> checked = CheckedInOrder(request);
  for (const ExportFile* f : checked) report.files.push_back({f->id});

  const auto end = [&] {
    progress.setPanel(1, "");
    progress.setPanel(2, "");
    progress.setValue(0);
    return report;
  };
  // An export that ends early replaces no file; its temporary files go.
  std::vector<std::unique_ptr<ReplacingFile>> outputs;
  const auto failed = [&] {
    for (auto& out : outputs) out->Abandon();
    for (ExportOutcome& o : report.files) o = {o.id};
    return end();
  };

  ReplacingFile::RemoveDeadTemporaries(request.folder, TextFileNames());
  // Every text file is made (under its temporary name) before any is
  // written, so a folder that cannot take them stops the export at once.
  for (const ExportFile* f : checked) {
    outputs.push_back(std::make_unique<ReplacingFile>());
    const std::filesystem::path target = request.folder / f->textFile;
    std::string error;
    if (!outputs.back()->Open(target, error)) {
      prompter.message("Export, " + target.string() + ", Error: " + error);
      return failed();
    }
  }

  const std::size_t maximum = checked.size() + 1;
  progress.setValue(Percent(1, maximum));
  progress.pump();
  for (std::size_t i = 0; i < checked.size(); ++i) {
    TextFileExport one(files, *checked[i], request, *outputs[i], prompter, progress, report.files[i]);
    const Ended ended = one.Run();
    if (ended == Ended::Cancelled) {
      failed();
      report.cancelled = true;
      prompter.message(std::string("Export cancelled; ") + kNothingReplaced, Icon::Exclamation);
      return report;
    }
    if (ended != Ended::Whole) return failed();
    progress.setValue(Percent(i + 2, maximum));
  }
  // The files replace the earlier ones together, once all are written: one
  // flush to disk commits them all, then each is renamed into place and
  // the folder flushed once.
  std::string error;
  for (auto& out : outputs) {
    if (!out->Complete(error)) {
      prompter.message(FailureText(*out, error));
      return failed();
    }
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!outputs[i]->Place(error, false)) {
      prompter.message(FailureText(*outputs[i], error));
      for (std::size_t k = i; k < report.files.size(); ++k) report.files[k] = {report.files[k].id};
      SyncFolder(request.folder);
      return end();
    }
  }
  if (!outputs.empty()) SyncFolder(request.folder);
  prompter.message("Export Complete.", Icon::Information);
  report.complete = true;
  return end();
}

}  // namespace qst::core
