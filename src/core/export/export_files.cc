/*
 * Holds the fixed tables both exports work from, and the lookups and message texts built on them.
 * The lookups by id and by name search the one static array of ExportFiles(), so the references
 * and pointers they return stay valid while the program runs. The order in which Access tables are
 * created is a second list, which has to name the same files as the entries with an Access table.
 */
#include "core/export/export_files.h"

#include <algorithm>
#include <cctype>

#include "btrieve/file_names.h"

namespace qst::core {

// The order of the entries is the order of work. The three flags are, in turn, the tab after the
// header, the tab after each line and the header kept when no row can be read: Actions end only
// the header with a tab, Bankbooks only the lines.
const std::array<ExportFile, kExportFileCount>& ExportFiles() {
  using G = GameFileId;
  // The monster file's first-read message follows its neighbours' form.
  static const std::array<ExportFile, kExportFileCount> files = {{
      {G::Message, "Messages", "QST-Messages.txt", false, false, false, "GETFIRST Messages, Error: ",
       "GETNEXT Messages, Error: ", "Messages"},
      {G::Item, "Items", "QST-Items.txt", true, true, false, "GETFIRST Items, Error: ", "GETNEXT Items, Error: ",
       "Items"},
      {G::Spell, "Spells", "QST-Spells.txt", false, false, false, "GETFIRST spells, Error: ",
       "GETNEXT spells, Error: ", "Spells"},
      {G::Class, "Classes", "QST-Classes.txt", true, true, false, "GETFIRST classes, Error: ",
       "GETNEXT classes, Error: ", "Classes"},
      {G::Race, "Races", "QST-Races.txt", true, true, false, "GETFIRST races, Error: ", "GETNEXT races, Error: ",
       "Races"},
      {G::Shop, "Shops", "QST-Shops.txt", true, true, false, "GETFIRST shops, Error: ", "GETNEXT shops, Error: ",
       "Shops"},
      {G::Room, "Rooms", "QST-Rooms.txt", true, true, false, "GETFIRST Rooms, Error: ", "GETNEXT Rooms, Error: ",
       "Rooms"},
      {G::Action, "Actions", "QST-Actions.txt", true, false, false, "GETFIRST actions, Error: ",
       "GETNEXT actions, Error: ", "Actions"},
      {G::Monster, "Monsters", "QST-Monsters.txt", true, true, false, "GETFIRST Monsters, Error: ",
       "GETNEXT Monsters, Error: ", "Monsters"},
      {G::User, "Users", "QST-Users.txt", true, true, true, "User, BGETFIRST, Error: ", "User, BGETNEXT, Error: ",
       nullptr},
      {G::Bank, "Bankbooks", "QST-Bankbooks.txt", false, true, true, "Bank, BGETFIRST, Error: ",
       "Bank, BGETNEXT, Error: ", nullptr},
      {G::Textblock, "Textblocks", "QST-Textblocks.txt", false, false, false, "GETFIRST Textblock, Error: ",
       "GETNEXT Textblock, Error: ", "Textblocks"},
  }};
  return files;
}

// `id` must have an entry, because the search result is dereferenced without a test for the end.
const ExportFile& ExportFileOf(GameFileId id) {
  const auto& files = ExportFiles();
  return *std::find_if(files.begin(), files.end(), [id](const ExportFile& f) { return f.id == id; });
}

// Sizes are compared first, so std::equal cannot run past the shorter name: "messages" finds
// Messages, "message" finds nothing. The casts keep characters above 127 from reaching
// std::tolower as negative numbers, which it does not allow.
const ExportFile* ExportFileNamed(std::string_view name) {
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const ExportFile& f : ExportFiles()) {
    if (same(f.name, name)) return &f;
  }
  return nullptr;
}

// A file given an Access table in ExportFiles() has to be listed here too; ExportAccessDatabase
// binds columns only for these ids.
const std::array<GameFileId, kAccessTableCount>& AccessTableOrder() {
  using G = GameFileId;
  static const std::array<GameFileId, kAccessTableCount> order = {
      G::Room, G::Class, G::Race, G::Spell, G::Monster, G::Item, G::Shop, G::Message, G::Textblock, G::Action};
  return order;
}

std::string ExportStatusName(GameFileId id, const std::string& callLetters) {
  return "w" + CallLetters(callLetters) + InfoOf(id).suffix;
}

std::string ExportStoppedText(const GameFile& file, const char* prefix, btrieve::Status s,
                              const std::string& kept) {
  std::string text = prefix + file.FailureText(s) + "\r\n\r\nThe export stopped";
  // Without a path the text goes straight from "stopped" to the semicolon. `kept` brings its own
  // full stop.
  if (!file.Path.empty()) text += " at " + btrieve::LocateStore(file.Path).db.string();
  return text + "; " + kept;
}

}  // namespace qst::core
