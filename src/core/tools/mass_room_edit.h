// The mass room editor: values typed once, each behind a check box, written
// into every room of a range of room numbers in one map; or every room of
// such a range deleted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/game_files.h"
#include "core/editors/field_binding.h"
#include "core/tools/tool_run.h"

namespace qst::core {

// One value box behind a check box.
struct MassRoomBox {
  enum class Kind { Number, Text, List };
  std::string label;  // as the window labels it ("Delay", "Room #", "Qty - 1", ...)
  Kind kind = Kind::Number;
  FieldRef field;     // the room field it writes
  std::size_t maxLength = 5;                // characters a text box takes
  std::span<const std::string_view> list;   // a list's entries (its value is the position)
  std::string initial;                      // what the box shows when the window opens
};

// One check box and the value boxes it enables, on a page of the window.
struct MassRoomGroup {
  std::string checkBox;  // "chkName", "chkDelay", "chkExits(0)", ...
  std::string page;      // "General", "Exits", ...; empty for the top of the window
  std::vector<MassRoomBox> boxes;
};

// Every check box of the window in the order it shows them, with boxes bound
// to the fields of `room`.
std::vector<MassRoomGroup> MassRoomGroups(RoomRecord& room);

// What the window holds when a run starts: the range and, per check box of
// MassRoomGroups, whether it is checked and the texts of its boxes (a list
// box holds its position as a decimal number).
struct MassRoomForm {
  std::string map = "0";
  std::string fromRoom = "0";
  std::string toRoom = "0";
  std::vector<bool> checked;
  std::vector<std::vector<std::string>> values;

  // A form as the window opens: nothing checked, every box at its initial text.
  static MassRoomForm Initial(const std::vector<MassRoomGroup>& groups);
  // Checks or clears every box ("Select All", "Select None").
  void checkAll(bool on);
  // The position of `checkBox` in the groups, or -1.
  static int IndexOf(const std::vector<MassRoomGroup>& groups, std::string_view checkBox);
};

// "&Go": writes every checked field from its boxes into each room of the
// range, all or nothing, listing the rooms that could not be read or written
// as ranges of numbers (a few lines at most, then how many more).
ToolOutcome RunMassRoomEdit(GameFileSet& files, ToolHost& host, const MassRoomForm& form);
// "Delete Range": asks, then deletes every room of the range.
ToolOutcome RunMassRoomDelete(GameFileSet& files, ToolHost& host, const MassRoomForm& form);

}  // namespace qst::core
