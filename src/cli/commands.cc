/*
 * Runs the command line of quillstone-cli. RunCli answers help, version and completion queries
 * itself, then looks the first word up in two tables, the commands defined here and those of
 * CommandList, and calls the function it finds with the whole argument list. The commands here
 * parse their arguments, refuse bad ones early, write results to `out` and complaints to `err`,
 * and return the exit status. Info and Dump share ReadOnlyFile, whose position block stands for
 * the open file in each record manager call and which closes the file when it is destroyed. A
 * change source set by RunCli stays in force while a command runs.
 */
#include "cli/commands.h"

#include "btrieve/change_journal.h"
#include "cli/command_list.h"
#include "cli/completion.h"
#include "cli/world.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "btrieve/converter.h"
#include "btrieve/create_spec.h"
#include "btrieve/file_names.h"
#include "btrieve/record_manager.h"
#include "btrieve/sha256.h"
#include "core/abilities/ability_file.h"
#include "core/data/cp437.h"
#include "core/data/scripted_prompter.h"
#include "core/settings/program_folder.h"
#include "core/data/game_files.h"
#include "core/demo/demo_world.h"
#include "core/data/status_text.h"

namespace qst::cli {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kInfoUsage = "  info PATH                      record length, page size and key definitions\n";
constexpr const char* kDumpUsage =
    "  dump PATH [--key N] [--hex] [--fields]\n"
    "                                 every record in key N order: ordinal, length, sha256;\n"
    "                                 --fields: every field of a game file as Name=value\n";
constexpr const char* kDemoWorldUsage =
    "  demo-world DIR [--call-letters CC] [--size small|full] [--force]\n"
    "                                 write the twelve game files of a generated world; --force:\n"
    "                                 write over game files of the same call letters in DIR\n";
constexpr const char* kConvertUsage =
    "  convert IN.DAT [OUT.DB]        make the .DB store from a .DAT (default: the .DB beside it)\n";
constexpr const char* kAbilitiesUsage =
    "  abilities [--home DIR]         the ability table, tab separated (writes the default\n"
    "                                 ability.mdb first when the program folder has none)\n";
// PrintUsage puts this after the commands of this file, because it speaks of their PATH argument,
// and before the world commands.
constexpr const char* kDatNote = "A PATH ending in .DAT is read directly; nothing is written beside it.\n";
constexpr const char* kHelpLine =
    "  COMMAND --help                 the usage of one command\n"
    "  --version                      the program's name and version\n";

// Reports a status that came back from the record manager or a store, with `detail` on a second
// line when there is any. It returns kExitError so that a caller can report and leave in one
// statement.
int Failure(std::ostream& err, const std::string& command, const std::string& path, int status,
            const std::string& detail) {
  err << "quillstone-cli: " << command << ": " << path << ": " << StatusWords(status) << "\n";
  if (!detail.empty()) err << "  " << detail << "\n";
  return kExitError;
}

std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0xa5 gives digit 10, "a", then digit 5, "5".
    s[2 * i] = digits[p[i] >> 4];
    s[2 * i + 1] = digits[p[i] & 15];
  }
  return s;
}

// Names the set bits in the fixed order of the calls below, joined by commas, for example
// "duplicates,modifiable". Bits without a name here are passed over, and "-" stands for no named
// bit, so the column is never blank.
std::string FlagWords(std::uint16_t a) {
  std::string words;
  auto add = [&](std::uint16_t bit, const char* word) {
    if ((a & bit) == 0) return;
    if (!words.empty()) words += ",";
    words += word;
  };
  add(bt::attr::kDuplicates, "duplicates");
  add(bt::attr::kModifiable, "modifiable");
  add(bt::attr::kOldBinary, "binary");
  add(bt::attr::kNullAll, "null");
  add(bt::attr::kSegmented, "segmented");
  add(bt::attr::kAcs, "acs");
  add(bt::attr::kDescending, "descending");
  add(bt::attr::kRepeatingDuplicates, "repeating-duplicates");
  add(bt::attr::kExtendedType, "extended-type");
  add(bt::attr::kNullAny, "null-any");
  add(bt::attr::kPerKeyAcs, "key-acs");
  return words.empty() ? "-" : words;
}

// Both ReadOnlyFile::Open and Info ask this, so the way a file is opened and the way it is
// described agree.
bool IsDat(const std::string& path) { return bt::HasExtension(path, ".DAT"); }

// A file opened for reading only, closed when it goes out of scope. A .DAT
// is read into memory as it is, whether or not a store exists beside it.
struct ReadOnlyFile {
  bt::RecordManager manager;
  // The handle of the open file: the same block goes to the open or attach, to every later call
  // and to the close.
  std::array<std::uint8_t, bt::kPositionBlockSize> block{};
  // Set only after a successful open or attach. The destructor relies on it to leave a file that
  // never opened alone.
  bool open = false;
  std::string message;

  // Takes one of two ways to the same state. A .DAT is loaded into memory and attached to the
  // block, anything else is opened as a store, and afterwards callers use `manager` and `block`
  // without caring which it was.
  bt::Status Open(const std::string& path) {
    if (IsDat(path)) {
      const std::filesystem::path p(path);
      // The path that the lookup returns is the one loaded, not the one typed.
      const auto found = bt::FindInFolder(p.parent_path(), p.filename().string());
      if (!found) {
        message = path + ": no such file";
        return bt::status::kFileNotFound;
      }
      std::shared_ptr<bt::DbFile> file;
      bt::Status s = bt::LoadDatInMemory(*found, file, message);
      // Attached only when the load succeeded. Otherwise `s` keeps the status of the load, and
      // `message` the words that came with it.
      if (s == bt::status::kSuccess) s = manager.Attach(block.data(), std::move(file));
      open = s == bt::status::kSuccess;
      return s;
    }
    const bt::Status s = OpenStore(path);
    if (s != bt::status::kSuccess) message = manager.lastMessage();
    return s;
  }

  bt::Status OpenStore(const std::string& path) {
    // The record manager's open call takes the file name through the key buffer. The zeros matter:
    // std::string::copy writes no terminating NUL, so the untouched rest of the array supplies it.
    std::array<char, 256> key{};
    // At most 255 bytes fit, leaving one for the NUL. That is also the largest value of the
    // one-byte key length passed below; 256 would wrap to 0.
    if (path.size() >= key.size()) return bt::status::kInvalidFileName;
    path.copy(key.data(), path.size());
    std::uint16_t length = 0;
    const bt::Status s = manager.Call(bt::op::kOpen, block.data(), nullptr, &length, key.data(),
                                      static_cast<std::uint8_t>(key.size() - 1), bt::mode::kReadOnly);
    open = s == bt::status::kSuccess;
    return s;
  }
  // Closes through the same block. The body runs before the members are destroyed, so the manager
  // and the block are both still there for the call.
  ~ReadOnlyFile() {
    if (open) {
      std::uint16_t length = 0;
      manager.Call(bt::op::kClose, block.data(), nullptr, &length, nullptr, 0, 0);
    }
  }
};

// Opens the one file that info and dump read; a folder is refused by name,
// with what the command takes, before anything is opened. Returns
// kExitDone when the file is open.
int OpenOneFile(ReadOnlyFile& file, const std::string& command, const std::string& path, std::ostream& err) {
  std::error_code ec;
  // With the error code this does not throw. A path that does not exist gives false and goes on to
  // Open, which reports it as missing.
  if (std::filesystem::is_directory(path, ec)) {
    return Refuse(err, command, "PATH '" + path + "': is a folder; " + command +
                                    " takes one game file (a .DB store or a .DAT) of a world folder");
  }
  if (bt::Status s = file.Open(path); s != bt::status::kSuccess) return Failure(err, command, path, s, file.message);
  return kExitDone;
}

// Prints the file's properties, then one line for each key segment. The arguments, the open and
// the record count are all dealt with first, so a failure leaves nothing on `out`.
int Info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error, false);
  if (!parsed) return RefuseWithUsage(err, "info", error, kInfoUsage);
  if (parsed->positional.size() != 1) return RefuseWithUsage(err, "info", "give one PATH", kInfoUsage);
  const std::string& path = parsed->positional[0];
  ReadOnlyFile file;
  if (const int opened = OpenOneFile(file, "info", path, err); opened != kExitDone) return opened;
  // Borrowed from the open file, as is `spec` below: both are used only while `file` is in scope.
  bt::DbFile* db = file.manager.FileOf(file.block.data());
  const bt::FileSpec& spec = db->spec();
  std::int64_t count = 0;
  if (bt::Status s = db->Count(count); s != bt::status::kSuccess) {
    return Failure(err, "info", path, s, db->message());
  }
  // A .DAT has no store behind it, so only a store gets a version line, along with its own path
  // rather than the one typed.
  if (IsDat(path)) {
    out << "file: " << path << " (read directly)\n";
  } else {
    out << "file: " << db->path().string() << "\n";
    out << "store version: " << db->schemaVersion() << "\n";
  }
  out << "record length: " << spec.recordLength << "\n";
  out << "physical record length: " << spec.physicalRecordLength << "\n";
  out << "page size: " << spec.pageLength << "\n";
  out << "variable length: " << (spec.variableLength ? "yes" : "no") << "\n";
  out << "records: " << count << "\n";
  out << "keys: " << spec.keys.size() << "\n";
  for (const auto& key : spec.keys) {
    for (std::size_t s = 0; s < key.segments.size(); ++s) {
      const auto& seg = key.segments[s];
      // Room for "0x", four hexadecimal digits and the NUL, which makes seven.
      char flags[8];
      std::snprintf(flags, sizeof flags, "0x%04x", seg.attributes);
      out << "key " << key.number << " segment " << s << ": offset " << seg.offset << " length "
          << seg.length << " type " << bt::KeyTypeName(seg.dataType) << " ("
          << static_cast<int>(seg.dataType) << ") flags " << flags << " " << FlagWords(seg.attributes)
          << " null " << static_cast<int>(seg.nullValue);
      // The pointer is followed only when the segment says it uses such a table.
      if (seg.usesAcs()) out << " acs " << seg.acs->name;
      out << "\n";
    }
  }
  return 0;
}

// Control characters and the separators of the line, made visible.
std::string Printable(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Unsigned, because a plain char may be signed. Bytes from 0x80 up, which are parts of UTF-8
    // characters here, would then count as below 0x20 and be escaped.
    const auto b = static_cast<unsigned char>(ch);
    // A tab becomes \x09 and a newline \x0a, so neither can break the tab-separated line. The
    // backslash is escaped too, as \x5c, so an escape can't be confused with the same characters
    // in the data.
    if (b < 0x20 || ch == '\\' || b == 0x7f) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02x", b);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out;
}

// Every field of the row as Name=value (arrays Name[k]=value), tab separated:
// text up to its first NUL, in UTF-8; numbers as stored, signed.
void PrintFields(std::ostream& out, core::GameFile& file, std::vector<std::uint8_t>& data, std::size_t length) {
  // The decoder gets at least a full row, whatever the record's length. With a layout of 120 bytes
  // and a record of 100, the last 20 are zeros; a longer record keeps all its bytes.
  std::vector<std::uint8_t> row(std::max<std::size_t>(file.map.rowLength(), length), 0);
  std::memcpy(row.data(), data.data(), length);
  // Decodes into the one record struct that `file` owns, overwriting the row before it. The
  // entries below are read from there, not from `data`.
  core::RowToStruct(row.data(), file.map, file.record());
  for (const auto& e : file.map.entries()) {
    out << '\t' << e.name;
    if (e.index >= 0) out << '[' << e.index << ']';
    out << '=';
    if (e.type == core::FieldType::Text) {
      const std::string_view text = core::EntryText(e, file.record());
      // Without a NUL, find gives npos and the minimum picks the full size, so a field filled to
      // its end is printed whole.
      out << Printable(core::Cp437ToUtf8(text.substr(0, std::min(text.find('\0'), text.size()))));
    } else {
      out << core::EntryNumber(e, file.record());
    }
  }
}

// The game file of `id` with call letters `letters` in `folder`, when one is
// there: its .DB store, or a .DAT that would be converted to it.
std::optional<std::filesystem::path> GameFileIn(const std::filesystem::path& folder, const std::string& letters,
                                                const core::GameFileInfo& info) {
  const bt::StoreLocation where = bt::LocateStore(folder / ("w" + core::CallLetters(letters) + info.suffix));
  // The store is looked at first, so it is the one named when both files are there.
  if (where.dbExists) return where.db;
  if (where.datExists) return where.dat;
  return std::nullopt;
}

// Writes the generated world, but only after making sure that DIR isn't something other than a
// folder and, without --force, that it holds no game file of these call letters.
int DemoWorld(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  // No fifth argument here: the commands in this file that take no call letters pass false, while
  // this one reads --call-letters from the result below.
  const auto parsed = ParseArgs(args, {"--size"}, {"--force"}, error);
  if (!parsed) return RefuseWithUsage(err, "demo-world", error, kDemoWorldUsage);
  if (parsed->positional.size() != 1) return RefuseWithUsage(err, "demo-world", "give one DIR", kDemoWorldUsage);
  const std::string& folder = parsed->positional[0];
  const std::string letters = parsed->value("--call-letters").value_or("cc");
  const std::string sizeName = parsed->value("--size").value_or("small");
  if (sizeName != "small" && sizeName != "full") {
    return Refuse(err, "demo-world", "--size '" + sizeName + "': small or full");
  }
  const core::DemoSize size = sizeName == "full" ? core::DemoSize::Full : core::DemoSize::Small;
  std::error_code ec;
  // Refuses only what exists and is no folder. A DIR that does not exist yet passes and goes on to
  // WriteDemoWorld.
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    return Refuse(err, "demo-world", "DIR '" + folder + "': not a folder");
  }
  // One game file found is enough to refuse, and the message names it. The search ends before
  // anything is written.
  if (!parsed->has("--force")) {
    for (const auto& info : core::GameFileTable()) {
      if (const auto found = GameFileIn(folder, letters, info)) {
        return Refuse(err, "demo-world",
                      "DIR '" + folder + "': holds game files of these call letters (" +
                          found->filename().string() + "); --force writes over them");
      }
    }
  }
  std::string message;
  const bt::Status s = core::WriteDemoWorld(folder, letters, size, message);
  if (s != bt::status::kSuccess) return Failure(err, "demo-world", folder, s, message);
  out << "wrote the twelve game files of a " << (size == core::DemoSize::Full ? "full-size" : "small")
      << " world with call letters \"" << core::CallLetters(letters) << "\" into " << folder << "\n";
  return 0;
}

// Walks the file in the order of the chosen key and writes each record as it is read. Should a
// later read fail, the lines already written stay, but the closing "records=" line is missing.
int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--key"}, {"--hex", "--fields"}, error, false);
  if (!parsed) return RefuseWithUsage(err, "dump", error, kDumpUsage);
  if (parsed->positional.size() != 1) return RefuseWithUsage(err, "dump", "give one PATH", kDumpUsage);
  const std::string& path = parsed->positional[0];
  std::int64_t keyNumber = 0;
  if (const auto key = parsed->value("--key")) {
    // The key number is passed on as a signed byte, so 127 is the highest that survives the cast;
    // 200 would turn into -56.
    const auto n = WholeNumber("--key", *key, 0, 127, error);
    if (!n) return Refuse(err, "dump", error);
    keyNumber = *n;
  }
  const bool hex = parsed->has("--hex");
  const bool fields = parsed->has("--fields");
  const core::GameFileInfo* layout = nullptr;
  if (fields) {
    // The layout is chosen by the file name alone, without its folder, and before the file is
    // opened.
    layout = core::InfoForFileName(std::filesystem::path(path).filename().string());
    if (layout == nullptr) {
      return Refuse(err, "dump", path + ": --fields needs a game file name (\"w\" + call letters + a game file suffix)");
    }
  }
  core::GameFileSet records;
  ReadOnlyFile file;
  if (const int opened = OpenOneFile(file, "dump", path, err); opened != kExitDone) return opened;
  // 65535 bytes, the most that the 16-bit length of a call can express.
  std::vector<std::uint8_t> data(0xffff);
  std::array<std::uint8_t, 256> key{};
  std::uint64_t count = 0;
  // The first read places the position in the block, and each later one moves on from it. That is
  // why `block` and `key` live outside the loop and are not reset between calls.
  std::uint16_t op = bt::op::kGetFirst;
  for (;;) {
    // Set anew for each call: it goes in as the room in `data` and comes back as the length of the
    // record. Left alone, a short record would shrink the room for the next.
    auto length = static_cast<std::uint16_t>(data.size());
    const bt::Status s = file.manager.Call(op, file.block.data(), data.data(), &length, key.data(),
                                           static_cast<std::uint8_t>(key.size() - 1),
                                           static_cast<std::int8_t>(keyNumber));
    // The normal way out. If the first read already answers with this, the output is just
    // "records=0".
    if (s == bt::status::kEndOfFile) break;
    if (s != bt::status::kSuccess) return Failure(err, "dump", path, s, file.manager.lastMessage());
    ++count;
    out << count << " " << length << " " << bt::Sha256Hex(data.data(), length);
    if (hex) out << " " << Hex(data.data(), length);
    if (layout != nullptr) PrintFields(out, records.file(layout->id), data, length);
    out << "\n";
    op = bt::op::kGetNext;
  }
  out << "records=" << count << "\n";
  return 0;
}

// Settles the input and the target, refuses folders and a target that is the input itself, and
// only then converts. What was skipped or moved aside is reported after the result line.
int Convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {}, {}, error, false);
  if (!parsed) return RefuseWithUsage(err, "convert", error, kConvertUsage);
  if (parsed->positional.empty() || parsed->positional.size() > 2) {
    return RefuseWithUsage(err, "convert", "give IN.DAT and at most one OUT.DB", kConvertUsage);
  }
  const std::string& given = parsed->positional[0];
  std::error_code ec;
  if (std::filesystem::is_directory(given, ec)) return Refuse(err, "convert", "IN.DAT '" + given + "': is a folder");
  const std::filesystem::path in(given);
  const auto found = bt::FindInFolder(in.parent_path(), in.filename().string());
  if (!found) return Failure(err, "convert", given, bt::status::kFileNotFound, "");
  const bool named = parsed->positional.size() == 2;
  // Without OUT.DB the target is the store that LocateStore gives for the file found.
  const std::filesystem::path target = named ? std::filesystem::path(parsed->positional[1]) : bt::LocateStore(*found).db;
  // A store takes the name only of a file: a folder there is never moved aside.
  if (std::filesystem::is_directory(target, ec)) {
    return Refuse(err, "convert",
                  named ? "OUT.DB '" + target.string() + "': is a folder"
                        : "IN.DAT '" + given + "': its store " + target.string() + " is a folder");
  }
  // Compares the files themselves, not their spelling, so another path or a link to IN.DAT is
  // caught too. A target that does not exist yet yields false with `ec` set, and the conversion
  // goes ahead.
  if (std::filesystem::equivalent(*found, target, ec)) {
    return Refuse(err, "convert", "OUT.DB '" + target.string() + "': is IN.DAT itself");
  }
  bt::Conversion done;
  std::string message;
  // Run on the spot so that `progress` is destroyed before any message below is written. `report`
  // is made from it and so must not outlive it.
  const bt::Status s = [&] {
    // A line on a terminal shows how far the records are stored.
    TerminalProgress progress;
    auto report = core::ReportConversions(progress);
    return bt::ConvertDat(*found, target, done, message,
                          [&](std::size_t stored, std::size_t total) { report(*found, stored, total); });
  }();
  if (s != bt::status::kSuccess) return Failure(err, "convert", given, s, message);
  out << "converted " << done.records << " records from " << found->string() << " into "
      << target.string() << "\n";
  if (done.skipped > 0) {
    out << "left out " << done.skipped << " records that repeat a unique key (the .DAT still holds them)\n";
  }
  if (!done.movedAside.empty()) out << "the previous store is now " << done.movedAside.string() << "\n";
  // A message that comes with success is no failure: it is passed on as a note and the exit status
  // stays 0.
  if (!message.empty()) out << "note: " << message << "\n";
  return 0;
}

// Tab-separated text: tabs and line breaks inside a value become spaces.
std::string Cell(const std::string& text) {
  // Works on a copy, so the table's row keeps its text as it was.
  std::string out = text;
  for (auto& ch : out) {
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  }
  return out;
}

int Abilities(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--home"}, {}, error, false);
  if (!parsed) return RefuseWithUsage(err, "abilities", error, kAbilitiesUsage);
  if (!parsed->positional.empty()) {
    return RefuseWithUsage(err, "abilities", "'" + parsed->positional[0] + "': abilities takes no PATH",
                           kAbilitiesUsage);
  }
  std::optional<std::filesystem::path> home;
  if (const auto given = parsed->value("--home")) home = *given;
  std::error_code ec;
  // On Linux this link leads to the running program. If it can't be read, `ec` is set and the
  // current folder takes the place of the program's own.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = core::ProgramFolder(home, ec ? std::filesystem::current_path() : self.parent_path());
  std::filesystem::create_directories(folder, ec);
  core::ScriptedPrompter prompter;
  core::AbilityTable table;
  core::OpenAbilityTable(folder, table, prompter);
  // There is nobody to answer a window here, so the scripted prompter collects the texts and they
  // go to `err`, away from the table.
  for (const auto& text : prompter.texts()) err << "quillstone-cli: abilities: " << text << "\n";
  // Anything shown while the table was being opened counts as a failure, and then not even the
  // header is printed.
  if (!prompter.shown().empty()) return kExitError;
  out << "Number\tName\tDescription\tRED\tGREEN\tBLUE\n";
  for (const auto& r : table.rows()) {
    out << r.Number << '\t' << Cell(r.Name) << '\t' << Cell(r.Description) << '\t' << r.Red << '\t' << r.Green
        << '\t' << r.Blue << "\n";
  }
  return 0;
}

// Built on first use and kept until the program ends, so pointers to its entries stay good. The
// order here is the order in the usage text.
const std::vector<CommandEntry>& BuiltinCommands() {
  static const std::vector<CommandEntry> list = {
      {"info", kInfoUsage, Info},          {"dump", kDumpUsage, Dump},
      {"demo-world", kDemoWorldUsage, DemoWorld}, {"convert", kConvertUsage, Convert},
      {"abilities", kAbilitiesUsage, Abilities},
  };
  return list;
}

void PrintUsage(std::ostream& os) {
  os << "usage: quillstone-cli COMMAND ...\n";
  for (const auto& c : BuiltinCommands()) os << c.usage;
  os << kDatNote;
  for (const auto& c : CommandList()) os << c.usage;
  os << kHelpLine;
}

}  // namespace

// Searches this file's commands first, so one of them would win over a world command of the same
// name. The pointer leads into a static list; the caller does not own it.
const CommandEntry* FindCommand(const std::string& name) {
  for (const auto* list : {&BuiltinCommands(), &CommandList()}) {
    for (const auto& c : *list) {
      if (name == c.name) return &c;
    }
  }
  return nullptr;
}

// Gives the commands in the order in which PrintUsage lists them, as pointers into the static
// lists.
std::vector<const CommandEntry*> AllCommands() {
  std::vector<const CommandEntry*> all;
  for (const auto* list : {&BuiltinCommands(), &CommandList()}) {
    for (const auto& c : *list) all.push_back(&c);
  }
  return all;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    // Asked for, the usage is a result and goes to `out`. Printed because no command was given, it
    // is an error and goes to `err`.
    PrintUsage(args.empty() ? err : out);
    return args.empty() ? kExitError : kExitDone;
  }
  if (args[0] == "--version") {
    if (args.size() != 1) return Refuse(err, "--version", "takes no arguments ('" + args[1] + "')");
    out << "quillstone-cli " << QST_VERSION << "\n";
    return kExitDone;
  }
  // The shell's completion asks these; they are no commands of their own.
  if (args[0] == "--commands" || args[0] == "--call-letters-in") return RunCompletionQuery(args, out, err);
  const CommandEntry* command = FindCommand(args[0]);
  if (command == nullptr) {
    err << "quillstone-cli: unknown command '" << args[0] << "'\n";
    PrintUsage(err);
    return kExitError;
  }
  // "--help" anywhere after the command word: its usage, and nothing run.
  if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
    out << "usage:\n" << command->usage;
    return kExitDone;
  }
  // Every change the command makes goes into the world's history as made by
  // it: "quillstone-cli bulk", with the words that follow the world.
  std::string job;
  // Starts at 2 to pass over the command word and the world: "bulk W divide-exp 3" gives
  // "divide-exp 3". With nothing after the world it stays empty.
  for (std::size_t i = 2; i < args.size(); ++i) job += (job.empty() ? "" : " ") + args[i];
  // Has to be a named variable: it lasts until the command has returned, while a temporary would
  // end on this line, before any change was made.
  const btrieve::ChangeSourceScope source("quillstone-cli " + args[0], job);
  return command->run(args, out, err);
}

}  // namespace qst::cli
