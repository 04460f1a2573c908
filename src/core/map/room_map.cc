/*
 * Draws the map around one room and lets the operator walk from it, making or linking a room where
 * an exit leads nowhere. Walk looks at the slots of the last drawing: a room that was read there
 * is gone to, otherwise Choose settles from the options and questions whether Link or Create runs.
 * Both write the current room's exit first, in a transaction of its own, and the other room in a
 * second one, so a failure in between leaves the first write standing and the message says so. The
 * steps share files_.Room, the room file's data buffer and view_.centre, and a change keeps to one
 * order: read, Show, alter the record, Update.
 */
#include "core/map/room_map.h"

#include <limits>
#include <optional>

#include "core/data/conversions.h"
#include "core/data/game_files.h"
#include "core/data/lookups.h"
#include "core/data/name_lists.h"
#include "core/data/prompter.h"
#include "core/data/runtime_error.h"
#include "core/data/status_text.h"
#include "core/data/write_transaction.h"

namespace qst::core {
namespace bt = qst::btrieve;

namespace {

constexpr const char* kBreak = "\r\n\r\n";

// One numbering serves the directions, the drawing's slots, the room's exit arrays and
// DirectionName.
std::size_t Slot(ExitDirection d) { return static_cast<std::size_t>(d); }
std::string Long(ExitDirection d) { return DirectionName(static_cast<int>(d), true); }

// A number answered in an input box; nothing for an empty answer or Cancel.
// A number that does not fit 32 bits is the overflow failure.
std::optional<std::int32_t> AskNumber(Prompter& prompter, const std::string& prompt, const std::string& title,
                                      const std::string& proposed) {
  const std::optional<std::string> answer = prompter.input(prompt, title, proposed);
  if (!answer || answer->empty()) return std::nullopt;
  return static_cast<std::int32_t>(ReadNumberBox(*answer, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Unlike AskNumber, this has no answer to mean "nothing": an empty text goes to ReadNumberBox like
// any other.
std::int32_t NumberOf(const std::string& text) {
  return static_cast<std::int32_t>(
      ReadNumberBox(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::string RoomWords(RoomKey key) {
  return "room " + std::to_string(key.RoomNumber) + " of map " + std::to_string(key.MapNumber);
}

// "the north exit of room 10 of map 1, to room 100 of map 1"
std::string ExitWords(ExitDirection d, RoomKey from, RoomKey to) {
  return "the " + Long(d) + " exit of " + RoomWords(from) + ", to " + RoomWords(to);
}

// Which of the two writes of a link or a creation was made, and which not.
std::string HalfWritten(const std::string& written, const std::string& notWritten) {
  return std::string(kBreak) + "Written: " + written + ".\r\nNot written: " + notWritten + ".";
}

// Text fields of a new room: the characters before the first NUL without
// trailing blanks, one NUL, blanks to the width, as an editor stores them.
template <std::size_t N>
void Retrimmed(FixedText<N>& field) {
  std::string text(TextOf(field));
  const auto end = text.find_last_not_of(' ');
  // A text of blanks alone has no last character to keep and becomes empty.
  text.erase(end == std::string::npos ? 0 : end + 1);
  WriteFixedText(field, text);
}

}  // namespace

// On success the room is in both the data buffer and files.Room; on failure files.Room is not
// refreshed, so callers must test the status before using it.
bt::Status ReadRoom(GameFileSet& files, RoomKey key) {
  GameFile& file = files.file(GameFileId::Room);
  std::uint8_t bytes[RoomKey::kSize];
  key.Write(bytes);
  const bt::Status s = file.CallWithKey(bt::op::kGetEqual, bytes, sizeof bytes);
  if (s == bt::status::kSuccess) file.ToRecord();
  return s;
}

// Para1 is a map number only for an exit of the map-change type; any other exit stays on the
// room's own map. A slot without an exit gives room 0, so callers test the exit's room number
// first.
RoomKey ExitTarget(const RoomRecord& room, std::size_t slot) {
  const std::int32_t map = room.ExitType[slot] == kExitTypeMapChange ? room.Para1[slot] : room.MapNumber;
  return {map, room.Exit[slot]};
}

// From map 1 to room 100 of map 2, the slot gets Exit 100, the map-change type and Para1 2. Within
// the same map, only a former map change is reset, since its Para1 would still name the other map;
// an exit of another type keeps its type and parameters.
void SetExit(RoomRecord& room, std::size_t slot, std::int32_t ownMap, std::int32_t toMap, std::int32_t to) {
  room.Exit[slot] = to;
  if (toMap != ownMap) {
    room.ExitType[slot] = kExitTypeMapChange;
    room.Para1[slot] = toMap;
  } else if (room.ExitType[slot] == kExitTypeMapChange) {
    room.ExitType[slot] = 0;
    room.Para1[slot] = 0;
  }
}

// Whatever is not set here is taken over from the room walked from. Contents, monsters and exits
// are emptied so that they are not doubled, and the one exit left leads back: a room made on map 2
// from room 10 of map 1 gets Exit 10 with Para1 1 in the opposite slot.
RoomRecord NewRoomFrom(const RoomRecord& from, ExitDirection d, std::int32_t map, std::int32_t room) {
  RoomRecord r = from;
  r.MapNumber = map;
  r.RoomNumber = room;
  Retrimmed(r.Name);
  Retrimmed(r.AnsiMap);
  for (auto& line : r.Desc) Retrimmed(line);
  r.PermNPC = 0;
  r.Runic = r.Platinum = r.Gold = r.Silver = r.Copper = 0;
  r.RoomItem.fill(0);
  r.RoomItemQty.fill(0);
  r.HiddenItem.fill(0);
  r.HiddenItemQty.fill(0);
  r.CurrentRoomMon.fill(0);
  r.Exit.fill(0);
  r.ExitType.fill(0);
  r.Para1.fill(0);
  r.Para2.fill(0);
  r.Para3.fill(0);
  r.Para4.fill(0);
  r.PlacedItem.fill(0);
  SetExit(r, Slot(OppositeDirection(d)), map, from.MapNumber, from.RoomNumber);
  return r;
}

// Tells by the name text alone, not by a status, which is why Walk reads the room again before it
// offers to make one.
bool MapNeighbour::missing() const { return name == kRoomDoesNotExist; }

MapView DrawRoomMap(GameFileSet& files, RoomKey centre) {
  MapView view;
  view.centre = centre;
  // Any failed read, not only a key that is not there, gives this name with `found` false and the
  // slots left at their defaults.
  if (ReadRoom(files, centre) != bt::status::kSuccess) {
    view.name = kRoomDoesNotExist;
    return view;
  }
  view.found = true;
  // The neighbours' reads replace the shared record: take what is needed first.
  const RoomRecord& room = files.Room;
  // The whole width of the field is taken, with its NUL and padding.
  view.name.assign(room.Name.data(), room.Name.size());
  for (std::size_t k = 0; k < kExitCount; ++k) {
    view.slots[k].exitRoom = room.Exit[k];
    view.slots[k].exitType = room.ExitType[k];
    view.slots[k].target = ExitTarget(room, k);
  }
  for (MapNeighbour& n : view.slots) {
    if (n.exitRoom != 0) n.name = GetRoomName(files, n.target.MapNumber, n.target.RoomNumber);
  }
  return view;
}

std::string MapBoxTitle(RoomKey key) {
  return "Map: " + std::to_string(key.MapNumber) + " Room: " + std::to_string(key.RoomNumber);
}

// A type outside the table is shown as its number: -1 gives "Exit Type: -1".
std::string MapExitTypeLine(std::int16_t type) {
  const bool known = type >= 0 && static_cast<std::size_t>(type) < kExitTypeNames.size();
  return "Exit Type: " + (known ? std::string(kExitTypeNames[static_cast<std::size_t>(type)]) : std::to_string(type));
}

std::string MapExitsLine(const MapView& view) {
  std::string line = "Exits: ";
  for (std::size_t k = 0; k < kExitCount; ++k) {
    if (view.slots[k].exitRoom != 0) line += DirectionName(static_cast<int>(k), true) + ", ";
  }
  // The last separator (or, with no exits, the blank after the colon and
  // the colon itself) gives way to the full stop.
  line.erase(line.size() - 2);
  return line + ".";
}

RoomMap::RoomMap(GameFileSet& files, Prompter& prompter, std::function<void()> show)
    : files_(files), file_(files.file(GameFileId::Room)), prompter_(prompter), show_(std::move(show)) {}

const MapView& RoomMap::DrawAt(RoomKey key) {
  view_ = DrawRoomMap(files_, key);
  return view_;
}

// Makes the room in the data buffer the current one. It has to follow a successful read or write
// directly, before the drawing's reads of the neighbours.
void RoomMap::Show() {
  file_.ToRecord();
  view_.centre = RoomKey::Of(files_.Room);
  if (show_) show_();
}

// A failed read leaves the centre where it was.
void RoomMap::Goto(std::int32_t map, std::int32_t room) {
  const bt::Status s = ReadRoom(files_, {map, room});
  if (s == bt::status::kSuccess) {
    Show();
  } else {
    prompter_.message("cmdGoto_Click(), BGETEQUAL, Room, Error: " + StatusText(s));
  }
  Draw();
}

void RoomMap::Walk(ExitDirection d, MapOptions& options) {
  const MapNeighbour& n = view_.slots[Slot(d)];
  if (n.exitRoom != 0 && !n.missing()) {
    Goto(n.target.MapNumber, n.target.RoomNumber);
    return;
  }
  if (n.exitRoom != 0) {
    // The room behind the exit did not read: only a room that is not in the
    // file may be made or linked here, never one the file could not give.
    const bt::Status s = ReadRoom(files_, n.target);
    // The room can be read after all, so it is gone to like any other.
    if (s == bt::status::kSuccess) {
      Show();
      Draw();
      return;
    }
    if (s != bt::status::kKeyNotFound) {
      prompter_.message("cmdGoto_Click(), BGETEQUAL, Room, Error: " + StatusText(s, files_.manager().lastMessage()));
      return;
    }
  }
  // A number too large for 32 bits, typed or in the "Next New RM #" box, ends the link or creation
  // here. The numbers are all read before the first write, so nothing has been written by then.
  try {
    switch (Choose(d, options)) {
      case Choice::Nothing: return;
      case Choice::Link: Link(d, options); break;
      case Choice::Create: Create(d, options); break;
    }
  } catch (const RuntimeFailure& f) {
    ShowRuntimeError(prompter_, f.failureClass());
    Draw();
  }
}

// The order of the tests is their precedence: "Dont Ask Anything" wins over everything, and "Auto
// New" or "Auto Existing" spare both questions. "Auto Create" alone skips only the first one.
RoomMap::Choice RoomMap::Choose(ExitDirection d, const MapOptions& options) {
  if (options[MapOption::DontAskAnything]) return Choice::Nothing;
  if (options[MapOption::AutoNew]) return Choice::Create;
  if (options[MapOption::AutoExisting]) return Choice::Link;
  if (!options[MapOption::AutoCreate]) {
    const bool noExit = view_.slots[Slot(d)].exitRoom == 0;
    const std::string question =
        (noExit ? "There is no exit to the " + Long(d) : "The room to the " + Long(d) + " doesn't exist.") + kBreak +
        "Would you like to create or select one?";
    if (prompter_.ask(question, "", Buttons::YesNo, Answer::No, Icon::Question) != Answer::Yes) {
      return Choice::Nothing;
    }
  }
  switch (prompter_.ask("Will this be an existing room?", "", Buttons::YesNoCancel, Answer::No, Icon::Question)) {
    case Answer::Yes: return Choice::Link;
    case Answer::No: return Choice::Create;
    default: return Choice::Nothing;
  }
}

// Reads the current room again inside the transaction, so that the update starts from the stored
// row and not from what was drawn earlier. It also sets the file's position, which the Btrieve
// update works on.
bool RoomMap::ReadCurrent(WriteTransaction& transaction) {
  const bt::Status s = transaction.begun() ? ReadRoom(files_, view_.centre) : transaction.beginStatus();
  if (s != bt::status::kSuccess) {
    // Taken before Abort, so that the rollback cannot replace it.
    const std::string cause = files_.manager().lastMessage();
    transaction.Abort();
    prompter_.message("Error getting current room, BGETEQUAL Error: " + SaveStatusText(s, cause));
    Draw();
    return false;
  }
  return true;
}

// Writes files_.Room over the row last read, so no other room may be read between that read and
// this call. The update counts only once End has succeeded. `afterFailure` lets the caller add
// what an earlier transaction already wrote.
bool RoomMap::Update(WriteTransaction& transaction, const std::string& afterFailure) {
  file_.FromRecord();
  bt::Status s = file_.Call(bt::op::kUpdate);
  std::string failure;
  if (s != bt::status::kSuccess) {
    failure = StatusText(s);
  } else if (s = transaction.End(); s != bt::status::kSuccess) {
    failure = file_.FailureText(s);  // the update was not kept
  }
  if (!failure.empty()) {
    // The transaction is given up before the message waits for the operator.
    transaction.Abort();
    prompter_.message("Error Saving room, BUPDATE: " + failure + afterFailure);
    Draw();
    return false;
  }
  Show();
  return true;
}

std::optional<std::int32_t> RoomMap::TargetMap(const MapOptions& options, const std::string& title) {
  if (options[MapOption::AutoUseSameMap]) return view_.centre.MapNumber;
  return AskNumber(prompter_, "New Map Number:", title, std::to_string(view_.centre.MapNumber));
}

bool RoomMap::WriteExitTo(ExitDirection d, RoomKey to) {
  // Also stops a creation with "Auto Use Next Room" while the box still holds its default "0".
  if (to.RoomNumber == 0) {
    prompter_.message("Room number 0 stands for no exit; nothing was written.");
    return false;
  }
  const RoomKey from = view_.centre;
  // The re-read and the update under the room file's write lock.
  WriteTransaction transaction(files_.manager());
  if (!ReadCurrent(transaction)) return false;
  Show();
  SetExit(files_.Room, Slot(d), from.MapNumber, to.MapNumber, to.RoomNumber);
  return Update(transaction);
}

void RoomMap::Link(ExitDirection d, const MapOptions& options) {
  const RoomKey from = view_.centre;
  const auto map = TargetMap(options, "Enter Existing Map Number");
  if (!map) return;
  const auto room = AskNumber(prompter_, "Enter Existing Room Number:", "Enter Existing Room Number",
                              std::to_string(from.RoomNumber + std::int64_t{1}));
  // Nothing is written until both numbers are answered, so Cancel at either box leaves the file as
  // it was.
  if (!room) return;
  const RoomKey to{*map, *room};
  if (!WriteExitTo(d, to)) return;

  const ExitDirection back = OppositeDirection(d);
  // The room linked to, read and written back under the file's write lock.
  WriteTransaction transaction(files_.manager());
  const bt::Status s = transaction.begun() ? ReadRoom(files_, to) : transaction.beginStatus();
  if (s != bt::status::kSuccess) {
    const std::string cause = files_.manager().lastMessage();
    transaction.Abort();
    prompter_.message("That room doesn't exist!, BGETEQUAL Error: " + SaveStatusText(s, cause) +
                      HalfWritten(ExitWords(d, from, to), "the way back, as " + RoomWords(to) + " could not be read"));
    Draw();
    return;
  }
  // From here the linked room is the centre, so the map moves there even when its own exit is
  // kept.
  Show();
  // A room that already has an exit the other way keeps it.
  if (files_.Room.Exit[Slot(back)] != 0) {
    transaction.Abort();
    Draw();
    return;
  }
  SetExit(files_.Room, Slot(back), to.MapNumber, from.MapNumber, from.RoomNumber);
  if (!Update(transaction, HalfWritten(ExitWords(d, from, to), ExitWords(back, to, from)))) return;
  Draw();
}

void RoomMap::Create(ExitDirection d, MapOptions& options) {
  const RoomKey from = view_.centre;
  const auto map = TargetMap(options, "Creating New Room");
  if (!map) return;
  // Read even when the number is asked for, because the box moves on below if the answer equals
  // it.
  const std::int32_t next = NumberOf(options.nextNewRoom);
  std::int32_t room = next;
  if (!options[MapOption::AutoUseNextRoom]) {
    const auto answer = AskNumber(prompter_, "New Room Number:", "Creating New Room", options.nextNewRoom);
    if (!answer) return;
    room = *answer;
  }
  const RoomKey to{*map, room};
  if (!WriteExitTo(d, to)) return;

  // The new row goes out through the data buffer that holds the current
  // room, so the bytes behind the mapped row are the current room's.
  files_.Room = NewRoomFrom(files_.Room, d, to.MapNumber, to.RoomNumber);
  // The insert sends the data buffer, not the record, so the new row must be copied there first.
  file_.FromRecord();
  WriteTransaction transaction(files_.manager());
  bt::Status s = transaction.begun() ? file_.Call(bt::op::kInsert) : transaction.beginStatus();
  std::string failure;
  if (s != bt::status::kSuccess) {
    transaction.Abort();
    failure = StatusText(s);
  } else if (s = transaction.End(); s != bt::status::kSuccess) {
    failure = file_.FailureText(s);  // the new room was not kept
  }
  // A number taken by another room is used up all the same.
  if (to.RoomNumber == next && (failure.empty() || s == bt::status::kDuplicateKey)) {
    // Added in 64 bits: after room 2147483647 the box shows 2147483648, which the next creation
    // refuses as too large, instead of wrapping to a negative number.
    options.nextNewRoom = std::to_string(to.RoomNumber + std::int64_t{1});
  }
  if (!failure.empty()) {
    prompter_.message("Error inserting new room!, BINSERT Error: " + failure +
                      HalfWritten(ExitWords(d, from, to), "the new " + RoomWords(to)));
    Draw();
    return;
  }
  // The buffer holds the inserted row, so the new room becomes the centre.
  Show();
  Draw();
}

}  // namespace qst::core
