/*
 * Fills the race and class lists from their files, names exit directions and trims text. Both
 * loaders share LoadList, which goes through a file from its first row to its last and puts each
 * positive number's name at the list position equal to that number. The lists live in the
 * GameFileSet, and the walk moves the file's position and refills its shared record.
 */
#include "core/data/name_lists.h"

#include <array>

#include "core/data/game_files.h"
#include "core/data/prompter.h"
#include "core/data/status_text.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr std::size_t kNameWidth = 29;

// The record must be the one that the file's ToRecord fills, since the loop reads each row's
// number and name through this reference.
template <typename Record>
void LoadList(GameFileSet& files, GameFileId id, Record& record, std::vector<NameEntry>& list,
              const char* routine, Prompter& prompter, bool unsignedNumbers) {
  GameFile& file = files.file(id);
  const std::string prefix = std::string(routine) + ", ";
  // The old list is dropped before the first read, so if that read fails only the "None" entry
  // remains. Four letters and 25 spaces make up the 29 characters.
  list.assign(1, NameEntry{0, std::string("None") + std::string(kNameWidth - 4, ' ')});
  bt::Status s = file.Call(bt::op::kGetFirst);
  if (s != bt::status::kSuccess) {
    prompter.message(prefix + "BGETFIRST, " + file.Entity + ", Error: " + StatusText(s));
    return;
  }
  file.ToRecord();
  while (s != bt::status::kEndOfFile) {
    // The cast makes a 16-bit number above 32767 positive: a stored -25536 becomes 40000. Without
    // it such a row is skipped by the test below.
    const std::int32_t number = unsignedNumbers ? static_cast<std::uint16_t>(record.Number) : record.Number;
    if (number > 0) {
      if (static_cast<std::size_t>(number) >= list.size()) {
        // Rows may come in any order, as the list grows only when needed. With a list of size 1,
        // number 3 resizes it to 4, and positions 1 and 2 hold number 0 and 29 NULs until their
        // rows arrive.
        list.resize(static_cast<std::size_t>(number) + 1, NameEntry{0, std::string(kNameWidth, '\0')});
      }
      list[static_cast<std::size_t>(number)] = NameEntry{number, std::string(record.Name.data(), kNameWidth)};
    }
    s = file.Call(bt::op::kGetNext);
    if (s == bt::status::kSuccess) {
      file.ToRecord();
    } else if (s != bt::status::kEndOfFile) {
      // Each failure is shown; the rebuild ends at the first one so that a
      // failing file cannot keep it going forever.
      prompter.message(prefix + "BGETNEXT, " + file.Entity + ", Error: " + StatusText(s));
      return;
    }
  }
}

}  // namespace

void LoadRaceArray(GameFileSet& files, Prompter& prompter) {
  LoadList(files, GameFileId::Race, files.Race, files.raceList, "LoadRaceArray", prompter, false);
}

void LoadClassArray(GameFileSet& files, Prompter& prompter) {
  LoadList(files, GameFileId::Class, files.Class, files.classList, "LoadClassArray", prompter, true);
}

std::string DirectionName(int slot, bool full) {
  static const std::array<const char*, 10> words = {"north",     "south",     "east",      "west", "northeast",
                                                    "northwest", "southeast", "southwest", "up",   "down"};
  static const std::array<const char*, 10> letters = {"N", "S", "E", "W", "NE", "NW", "SE", "SW", "U", "D"};
  // The range check comes before the casts, which would turn a negative slot into a huge index.
  if (slot < 0 || slot > 9) return {};
  return full ? words[static_cast<std::size_t>(slot)] : letters[static_cast<std::size_t>(slot)];
}

std::string RemoveChar(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ch) out += c;
  }
  return out;
}

std::string TextBeforeNul(std::string_view text, std::size_t n) {
  // The search is limited to the text's own length, so n may be larger than the text.
  const std::size_t upto = std::min(n, text.size());
  const auto nul = text.substr(0, upto).find('\0');
  return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

}  // namespace qst::core
