/*
 * Builds the five help texts as QStrings, one function to a window. Two are fixed literals; the
 * other three add a list drawn from the program's own tables, so those lists follow the tables
 * when they change while the prose around them has to be kept up by hand. Each call builds its
 * text afresh and keeps no state. Lines end in \r\n throughout, and anything added to a list
 * should do the same.
 */
#include "gui/app/help_texts.h"

#include <string>

#include "core/data/status_text.h"
#include "core/records/records.h"

namespace qst::gui {
namespace {

// The codes the general help lists, in the order shown. A number absent here, such as 16 or 42,
// gets no line in the window even if StatusText has a text for it, so a new code must be added
// here too.
const int kStatuses[] = {
1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 35, 36, 37, 38, 39, 40, 41, 43, 44, 46, 51, 52, 54, 55, 58, 66, 67, 68, 69, 71, 72, 73, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 90, 91, 92, 93, 94, 95, 96, 97, 98, 100, 101, 102, 1001, 1002, 1003, 1004, 1005, 1007, 1008, 1009, 1011, 1013, 1014, 1015, 1016, 2001, 2003, 2006, 2007
};

}  // namespace

// The text grows in a std::string because the status texts are std::strings too, and is converted
// once at the end. The status list has to stay last, since the loop appends its lines straight
// after the closing heading.
QString GeneralHelpText() {
  std::string t =
      "QUILLSTONE -- GENERAL HELP\r\n\r\n"
      "Quillstone edits the twelve game files of the host folder set under File, Settings "
      "(the folder and the two call letters make the file names: w + call letters + races, "
      "classes, spells and so on).\r\n\r\n"
      "EDITORS\r\n"
      "Open an editor from the Edit menu. Each editor shows one record at a time. Choosing "
      "another record, Save, or closing the window saves the record shown; Discard reads it "
      "again from the file. Insert asks for a number: enter 0 for the next highest number. "
      "Delete asks before it removes a record. Numbers that do not fit their field stop the "
      "save with an overflow message and nothing is written.\r\n\r\n"
      "Every window remembers where it was when it closed and opens there again.\r\n\r\n"
      "TOOLS\r\n"
      "Tools, Item, No Limited Items removes the game limit from every item except these, "
      "which it does not affect:\r\n"
      "  all ganghouse items (items 1008 to 1065)\r\n"
      "  flaming portal - 1078\r\n"
      "  shimmering portal - 1326\r\n"
      "  shadowy portal - 1531\r\n"
      "  chaotic vortex - 1643\r\n"
      "  hideous face - 1686\r\n"
      "  yellow bone portal - 1749\r\n"
      "  nightblack portal - 839\r\n"
      "Tools, Compile Update File (F8) writes the update file the game picks up; with "
      "AutoCompile set in File, Settings it is compiled whenever Quillstone exits.\r\n\r\n"
      "FILES\r\n"
      "Quillstone opens the .DB files of the host emulator and edits them in place. Where the "
      "host folder holds only the original .DAT files, each is read once into a .DB beside it; "
      "the .DAT itself is never written.\r\n\r\n"
      "CHANGES\r\n"
      "v0.6.6  record manager over the .DB store; .DAT files read and converted; main window, "
      "settings and help.\r\n\r\n"
      "RECORD MANAGER STATUS CODES\r\n";
  for (int status : kStatuses) {
    std::string text = core::StatusText(status);
    // A status text can run over several lines, and the list has room for one. The text is cut at
    // its first line break, so "A\r\nB" is listed as "A"; a text without a break is kept whole.
    const auto cut = text.find("\r\n");
    if (cut != std::string::npos) text.resize(cut);
    t += "  " + std::to_string(status) + "  " + text + "\r\n";
  }
  return QString::fromStdString(t);
}

// Nothing here comes from a table, so the whole text can be one compile-time literal. The limits
// of three lines and 74 characters are typed into the prose and must be edited here if the message
// record changes.
QString MessagesHelpText() {
  return QStringLiteral(
      "QUILLSTONE -- MESSAGES\r\n\r\n"
      "A message record holds three lines of up to 74 characters. Monsters, items, spells and "
      "rooms point to messages by number.\r\n\r\n"
      "IN COMBAT\r\n"
      "  Line 1 is shown to the player the attack is aimed at.\r\n"
      "  Line 2 is shown to the other players in the room.\r\n"
      "  Line 3 is shown to the attacker.\r\n\r\n"
      "ON DEATH\r\n"
      "  Line 1 is shown to the player, line 2 to the room.\r\n\r\n"
      "ON MOVEMENT\r\n"
      "  Line 1 is shown when a monster arrives, line 2 when it leaves.\r\n\r\n"
      "PLACEHOLDERS\r\n"
      "  %s stands for a name the game fills in: the player or monster that acts first, then "
      "the one it acts on. Use them in the order the line needs them.\r\n"
      "  A line that fills all 74 characters is stored without its end mark; shorter lines end "
      "where the text ends.\r\n");
}

// The group number printed is the position of the name in kMonsterGroupNames, counted from 0. The
// order of that table therefore decides what the help says: a name put in the middle would shift
// the number of each one after it.
QString MonstersHelpText() {
  std::string t =
      "QUILLSTONE -- MONSTERS\r\n\r\n"
      "A monster's group and index decide where it appears: rooms regenerate monsters of their "
      "monster type (a group), and the index orders the monsters within a group.\r\n\r\n"
      "GROUP  NAME\r\n";
  for (std::size_t g = 0; g < core::kMonsterGroupNames.size(); ++g) {
    t += "  " + std::to_string(g) + "  " + std::string(core::kMonsterGroupNames[g]) + "\r\n";
  }
  t += "\r\nExperience, hit points and the last-killed date and time are unsigned values; the "
       "editor shows them as the game reads them.\r\n";
  return QString::fromStdString(t);
}

// Fixed prose stands before and after the list of exit types, so the text is built in three steps:
// the opening, the table, then the remaining fields.
QString RoomsHelpText() {
  std::string t =
      "QUILLSTONE -- ROOMS\r\n\r\n"
      "A room is found by its map number and room number. Its name is shown above its seven "
      "description lines. Each room has ten exits: north, south, east, west, northeast, "
      "northwest, southeast, southwest, up and down. An exit names the room it leads to in the "
      "same map, an exit type, and up to four parameters whose meaning depends on the type.\r\n\r\n"
      "EXIT TYPES\r\n";
  // As with the monster groups, the number is the position in the table: the first name is listed
  // as 0 and the tenth as 9. A longer table lengthens the help without a change here.
  for (std::size_t k = 0; k < core::kExitTypeNames.size(); ++k) {
    t += "  " + std::to_string(k) + "  " + std::string(core::kExitTypeNames[k]) + "\r\n";
  }
  t += "\r\nA Map Change exit leads to the room of the map named in its first parameter.\r\n\r\n"
       "OTHER FIELDS\r\n"
       "  Room type and shop number: a shop room sells from the shop named.\r\n"
       "  Permanent NPC: a monster that is always in the room.\r\n"
       "  Room items and hidden items, with their quantities.\r\n"
       "  Light, delay, maximum regeneration and the monster type the room regenerates.\r\n"
       "  Death room and exit room: where players go when they die or are thrown out.\r\n";
  return QString::fromStdString(t);
}

// The colour codes are spelled without their escape character, so the text box shows them as
// readable text. The storage note rests on one byte per character: 223 + 32 = 255 is the highest
// value a byte holds, while 224 would need 256.
QString TextblockTutorialText() {
  return QStringLiteral(
      "QUILLSTONE -- TEXTBLOCK TUTORIAL\r\n\r\n"
      "Textblocks hold the longer texts of the game: room descriptions, monster talk, help "
      "pages. A block has a number and parts (the first part is 0); each part holds up to 2000 "
      "characters. A block whose Link To is not 0 shows the text of the block it links to.\r\n\r\n"
      "COLOURS\r\n"
      "Text is shown on an 80 by 25 colour terminal. Colours are set with ANSI codes, the "
      "escape character followed by [, the colour numbers and m:\r\n"
      "  [0;30m black  [0;31m red  [0;32m green  [0;33m brown\r\n"
      "  [0;34m blue  [0;35m purple  [0;36m cyan  [0;37m gray\r\n"
      "  [1;30m dark gray  [1;31m bright red  [1;32m bright green  [1;33m yellow\r\n"
      "  [1;34m bright blue  [1;35m magenta  [1;36m bright cyan  [1;37m white\r\n"
      "  40 to 47 in place of 30 to 37 set the background colour.\r\n"
      "  [0m resets to the normal colours.\r\n"
      "The colour buttons of the textblock editor insert these codes at the caret; Show Preview "
      "shows the text as a player's terminal shows it.\r\n\r\n"
      "LINES\r\n"
      "The Linebreak button inserts a line break. Keep lines within 80 characters: longer "
      "lines wrap on the player's screen.\r\n\r\n"
      "STORAGE\r\n"
      "The game stores each character as its code plus 32; Quillstone decodes and encodes it "
      "for you. Characters above code 223 cannot be stored and are dropped when you save.\r\n");
}

}  // namespace qst::gui
