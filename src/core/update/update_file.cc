#include "core/update/update_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "btrieve/file_names.h"
#include "btrieve/leftovers.h"
#include "btrieve/little_endian.h"
#include "btrieve/record_manager.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"

namespace qst::core {
namespace bt = qst::btrieve;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kCaption = "Compiling Update File";
constexpr std::size_t kKeyBufferSize = 255;

// The store a run builds is named after the update file with ".new." and the
// number of the process that builds it ("WCCUPDA2.NEW.4711.DB"), a name the
// game never reads; SQLite may keep a journal beside it.
constexpr std::string_view kBuildPart = "UPDA2.NEW";

std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// For the name of a run's build store or of its journal ("W", two call
// letters, "UPDA2.NEW", then "." and the maker's process number, ".DB", in
// any case): what stands for the process number, empty in the name earlier
// versions of this program gave every run ("WCCUPDA2.NEW.DB"). Nullopt for
// any other name.
std::optional<std::string> BuildNumberPart(std::string_view fileName) {
  std::string name = Upper(fileName);
  for (std::string_view journal : {"-JOURNAL", "-WAL", "-SHM"}) {
    if (name.ends_with(journal)) {
      name.resize(name.size() - journal.size());
      break;
    }
  }
  if (name.size() < 3 + kBuildPart.size() + 3 || name[0] != 'W' ||
      std::string_view(name).substr(3, kBuildPart.size()) != kBuildPart || !name.ends_with(".DB")) {
    return std::nullopt;
  }
  const std::string middle = name.substr(3 + kBuildPart.size(), name.size() - 3 - kBuildPart.size() - 3);
  if (middle.empty()) return middle;
  if (middle[0] != '.') return std::nullopt;
  return middle.substr(1);
}

std::optional<long> BuildMaker(std::string_view fileName) {
  const auto part = BuildNumberPart(fileName);
  if (!part || part->empty()) return std::nullopt;
  return bt::ReadPid(*part);
}

// Removes the build stores (with their journals) that runs which died left in
// the host folder. A build named without a process number can only come from
// an earlier version of this program and goes too.
void RemoveDeadBuilds(const fs::path& folder) {
  bt::RemoveLeftovers(folder, BuildMaker);
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto part = BuildNumberPart(it->path().filename().string());
    std::error_code rm;
    if (part && part->empty() && it->is_regular_file(rm)) fs::remove(it->path(), rm);
  }
}

// The operating system's words for why `folder` cannot take a new file, or
// empty when it can.
std::string FolderRefusal(const fs::path& folder) {
  if (::access((folder.empty() ? fs::path(".") : folder).c_str(), W_OK | X_OK) == 0) return {};
  return std::strerror(errno);
}

// One run of the compiler: the update file's own position block and name,
// whether it is open, the record being written (Sequence, RecordType and the
// read buffer of 2024 bytes behind them) and the per-file counter.
class CompileRun {
 public:
  CompileRun(GameFileSet& files, SettingsSource& settings, Prompter& prompter, Progress& progress,
             const CompileShell& shell, CompileResult& result)
      : files_(files), manager_(files.manager()), prompter_(prompter), progress_(progress),
        shell_(shell), result_(result) {
    letters_ = CallLetters(settings.ReadSetting("Settings", "DatCallLetters"));
    const std::string folder = settings.ReadSetting("Settings", "WGPath");
    result_.path = UpdateFilePath(folder, letters_);
    folder_ = fs::path(result_.path).parent_path();
    // The file being built: the update file's name with ".new." and this
    // process's number for ".dat".
    buildPath_ = GameFilePath(folder, letters_, ("upda2.new." + std::to_string(::getpid())).c_str());
  }

  // Creates the new file, copies every source row into it, and on success
  // puts it in the update file's place. True when the run completed.
  bool Run();
  // Closes the new file, throwing it away unless the run completed.
  void CleanUp(bool completed);

 private:
  bt::Status Control(std::uint16_t operation) {
    std::uint16_t length = 0;
    return manager_.Call(operation, nullptr, nullptr, &length, nullptr, 0, 0);
  }
  bt::Status OnFile(std::uint16_t operation, void* data, std::uint16_t length) {
    return manager_.Call(operation, block_.data(), data, &length, key_.data(),
                         static_cast<std::uint8_t>(kKeyBufferSize), 0);
  }
  bool StopAsked() {
    return prompter_.ask("Do you want to stop the process?", "Stop update file creation?", Buttons::YesNo,
                         Answer::Yes, Icon::None) == Answer::Yes;
  }
  // The update file's store as it is on disk (or will be named when new).
  fs::path Target() const { return bt::LocateStore(result_.path).db; }
  // The record manager's words for the last failure.
  const std::string& Cause() const { return manager_.lastMessage(); }
  bool CopySource(std::size_t index);
  bool PutInPlace();

  GameFileSet& files_;
  bt::RecordManager& manager_;
  Prompter& prompter_;
  Progress& progress_;
  const CompileShell& shell_;
  CompileResult& result_;
  std::string letters_;
  fs::path folder_;
  std::string buildPath_;
  std::array<std::uint8_t, bt::kPositionBlockSize> block_{};
  std::array<char, kKeyBufferSize + 1> key_{};
  bool open_ = false;
  bool transaction_ = false;
  std::array<std::uint8_t, kUpdateRecordLength> record_{};
  std::int32_t sequence_ = 1;
  int value_ = 0;
};

bool CompileRun::Run() {
  RemoveDeadBuilds(folder_);
  const std::string target = Target().string();
  if (buildPath_.size() >= kKeyBufferSize) {
    prompter_.message("Create update file " + target + ", Error: " + StatusText(bt::status::kInvalidFileName));
    return false;
  }
  std::memcpy(key_.data(), buildPath_.data(), buildPath_.size());
  std::vector<std::uint8_t> layout = UpdateFileLayout();
  auto layoutLength = static_cast<std::uint16_t>(layout.size());
  bt::Status s = manager_.Call(bt::op::kCreate, block_.data(), layout.data(), &layoutLength, key_.data(),
                               static_cast<std::uint8_t>(kKeyBufferSize), 0);
  if (s != bt::status::kSuccess) {
    // The record manager names the store; where the folder itself refuses
    // new files, the system's words for that follow.
    std::string cause = Cause();
    const std::string refusal = FolderRefusal(folder_);
    if (!refusal.empty() && cause.find(refusal) == std::string::npos) {
      cause += (cause.empty() ? "" : "\r\n") + folder_.string() + ": " + refusal;
    }
    prompter_.message("Create update file " + target + ", Error: " + StatusText(s, cause));
    return false;
  }
  s = OnFile(bt::op::kOpen, nullptr, 0);
  key_.fill(0);
  if (s != bt::status::kSuccess) {
    prompter_.message("Form_Load, BOPEN, " + target + ", Error: " + StatusText(s, Cause()));
    return false;
  }
  open_ = true;

  value_ = 1;
  progress_.setValue(value_);
  progress_.setTitle(kCaption);
  progress_.setLabel(std::string(kCaption) + "...");
  progress_.setPanel(1, "");
  progress_.setPanel(2, "");
  if (shell_.showProgress) shell_.showProgress();
  progress_.pump();

  // One transaction for every record: the file's pages are written once, at
  // the end, instead of once per row. A concurrent one, so that the game
  // files it only reads are not locked against the host while it runs.
  transaction_ = Control(bt::op::kBeginTransaction + bt::op::kConcurrent) == bt::status::kSuccess;
  sequence_ = 1;
  for (std::size_t i = 0; i < UpdateSources().size(); ++i) {
    if (!CopySource(i)) return false;
  }
  progress_.setValue(100);
  progress_.pump();
  if (transaction_) {
    transaction_ = false;
    s = Control(bt::op::kEndTransaction);
    if (s != bt::status::kSuccess) {
      prompter_.message("Update file, END TRANSACTION, Error: " + StatusText(s, Cause()));
      return false;
    }
  }
  return true;
}

bool CompileRun::CopySource(std::size_t index) {
  const UpdateSource& source = UpdateSources()[index];
  GameFile& file = files_.file(source.file);
  progress_.setPanel(1, "w" + letters_ + source.suffix);
  std::size_t counter = 1;
  progress_.pump();
  bt::StoreU32(record_.data() + 4, static_cast<std::uint32_t>(source.recordType));
  std::uint8_t* data = record_.data() + 8;
  // The source is read through the game file's own position block, with its
  // data length, into the zero-filled data part of the record.
  auto read = [&](std::uint16_t operation) {
    std::memset(data, 0, kUpdateDataLength);
    std::uint16_t length = std::min<std::uint16_t>(file.BufferLength, kUpdateDataLength);
    return manager_.Call(operation, file.positionBlock.data(), data, &length, file.key.data(), 255, 0);
  };
  bt::Status s = read(bt::op::kGetFirst);
  bool readOne = false;
  while (s == bt::status::kSuccess) {
    readOne = true;
    bt::StoreU32(record_.data(), static_cast<std::uint32_t>(sequence_));
    const bt::Status inserted = OnFile(bt::op::kInsert, record_.data(), kUpdateRecordLength);
    if (inserted == bt::status::kSuccess) {
      ++result_.records[index];
      ++result_.total;
    } else {
      prompter_.message("Update Insert Error: " + StatusText(inserted, Cause()));
      if (StopAsked()) return false;
    }
    s = read(bt::op::kGetNext);
    // A failed insert's number stays unused.
    ++sequence_;
    ++counter;
    progress_.setPanel(2, std::to_string(counter));
    if (source.file == GameFileId::Room) {
      if (counter == 5000 || counter == 10000 || counter == 15000) {
        value_ += 10;
        progress_.setValue(value_);
      } else if (counter == 20000) {
        value_ += 5;
        progress_.setValue(value_);
      }
    }
    progress_.pump();
    if (s == bt::status::kSuccess && progress_.cancelled()) {
      result_.cancelled = true;
      return false;
    }
  }
  // The end of the file is the normal end. Any other status would leave the
  // update file without rows of this source, so the run stops there.
  if (s != bt::status::kEndOfFile) {
    std::string text = "Compile update file, " + std::string(readOne ? "BGETNEXT" : "BGETFIRST") + ", " +
                       file.Entity + ", Error: " + file.FailureText(s) + kCrLf + kCrLf + "The compile stopped";
    if (!file.Path.empty()) text += " at " + bt::LocateStore(file.Path).db.string();
    prompter_.message(text + ".");
    return false;
  }
  if (index + 1 == UpdateSources().size()) {
    value_ = 100;
  } else {
    value_ += source.step;
  }
  progress_.setValue(value_);
  return true;
}

bool CompileRun::PutInPlace() {
  const fs::path built = bt::LocateStore(buildPath_).db;
  const fs::path target = bt::LocateStore(result_.path).db;
  std::error_code ec;
  fs::rename(built, target, ec);
  if (ec) {
    prompter_.message("The compiled update file could not take the place of " + target.string() + ": " +
                      ec.message());
    return false;
  }
  result_.store = target;
  return true;
}

void CompileRun::CleanUp(bool completed) {
  if (transaction_) {
    Control(bt::op::kAbortTransaction);
    transaction_ = false;
  }
  bool closed = !open_;
  if (open_) {
    const bt::Status s = OnFile(bt::op::kClose, nullptr, 0);
    if (s != bt::status::kSuccess) prompter_.message("BCLOSE, Update file Error: " + StatusText(s, Cause()));
    closed = s == bt::status::kSuccess;
    open_ = false;
  }
  result_.compiled = completed && closed && PutInPlace();
  if (!result_.compiled) {
    std::error_code ec;
    const fs::path built = bt::LocateStore(buildPath_).db;
    fs::remove(built, ec);
    fs::remove(built.string() + "-journal", ec);
  }
  if (shell_.enableMainWindow) shell_.enableMainWindow(true);
  if (shell_.closeProgress) shell_.closeProgress();
}

}  // namespace

void EncodeUpdateRecord(const UpdateRecord& record, std::uint8_t* out) {
  bt::StoreU32(out, static_cast<std::uint32_t>(record.Sequence));
  bt::StoreU32(out + 4, static_cast<std::uint32_t>(record.RecordType));
  std::memcpy(out + 8, record.Data.data(), record.Data.size());
}

UpdateRecord DecodeUpdateRecord(const std::uint8_t* in) {
  UpdateRecord record;
  record.Sequence = static_cast<std::int32_t>(bt::LoadU32(in));
  record.RecordType = static_cast<std::int32_t>(bt::LoadU32(in + 4));
  std::memcpy(record.Data.data(), in + 8, record.Data.size());
  return record;
}

const std::array<UpdateSource, 10>& UpdateSources() {
  static const std::array<UpdateSource, 10> sources = {{
      {GameFileId::Message, "msg2.dat", 8, 10},
      {GameFileId::Textblock, "text2.dat", 9, 10},
      {GameFileId::Race, "race2.dat", 1, 2},
      {GameFileId::Class, "clas2.dat", 2, 3},
      {GameFileId::Spell, "spel2.dat", 6, 5},
      {GameFileId::Item, "item2.dat", 5, 10},
      {GameFileId::Shop, "shop2.dat", 4, 5},
      {GameFileId::Monster, "knms2.dat", 7, 10},
      {GameFileId::Room, "mp002.dat", 3, 5},
      {GameFileId::Action, "acts2.dat", 10, 0},  // the bar is set to 100 after it
  }};
  return sources;
}

std::vector<std::uint8_t> UpdateFileLayout() {
  std::vector<std::uint8_t> b(32, 0);
  bt::StoreU16(b.data() + 0, static_cast<std::uint16_t>(kUpdateRecordLength));
  bt::StoreU16(b.data() + 2, 4096);  // page size
  b[4] = 1;                          // one key
  b[5] = 0x60;                       // file format 6.0
  bt::StoreU16(b.data() + 10, 0x1200);  // no system data
  bt::StoreU16(b.data() + 16, 1);       // key 0 at the first byte of Sequence
  bt::StoreU16(b.data() + 18, 4);
  bt::StoreU16(b.data() + 20, bt::attr::kExtendedType);  // unique, not modifiable
  b[26] = static_cast<std::uint8_t>(bt::KeyType::AutoIncrement);
  return b;
}

std::string UpdateFilePath(const std::string& wgPath, const std::string& callLetters) {
  return GameFilePath(wgPath, callLetters, "upda2.dat");
}

CompileResult CompileUpdateFile(GameFileSet& files, SettingsSource& settings, Prompter& prompter,
                                Progress& progress, const CompileOptions& options) {
  CompileResult result;
  const std::string letters = CallLetters(settings.ReadSetting("Settings", "DatCallLetters"));
  if (options.confirm) {
    const std::string question = "This will close all open forms and compile a w" + letters +
                                 "upda2.dat, are you sure?" + kCrLf + kCrLf +
                                 "NOTE: This will also take anywhere from 1-10 minutes.";
    if (prompter.ask(question, "Compile an update file?", Buttons::YesNo, Answer::Yes, Icon::None) !=
        Answer::Yes) {
      return result;
    }
  }
  result.asked = true;
  const CompileShell& shell = options.shell;
  if (shell.closeChildWindows) shell.closeChildWindows();
  if (shell.enableMainWindow) shell.enableMainWindow(false);

  CompileRun run(files, settings, prompter, progress, shell, result);
  bool completed = false;
  try {
    completed = run.Run();
  } catch (const RuntimeFailure& failure) {
    ShowRuntimeError(prompter, failure.failureClass());
  } catch (const std::bad_alloc&) {
    ShowRuntimeError(prompter, failure::kOutOfMemory);
  }
  run.CleanUp(completed);
  if (result.compiled) {
    prompter.message("Update file compiled successfully.", Icon::Information);
  } else {
    // The earlier update file by its name on disk: its store, or the
    // original host's file when there is no store.
    const bt::StoreLocation previous = bt::LocateStore(result.path);
    const std::string kept =
        previous.dbExists    ? "the previous " + previous.db.string() + " is left as it was."
        : previous.datExists ? "the previous " + previous.dat.string() + " is left as it was."
                             : "no update file was written.";
    prompter.message(std::string(result.cancelled ? "Compiling was cancelled. " : "") +
                         "The update file was not compiled; " + kept,
                     Icon::Exclamation);
  }
  return result;
}

}  // namespace qst::core
