// quillstone-cli room-map WORLD MAP ROOM [DIRECTION ...] [--new-rooms-from N]:
// the room map of the Mini Map window from a shell. It walks from a room
// through the exits named, and with --new-rooms-from lays out new rooms where
// there is no exit (on the same map, numbered from N on, with the exits both
// ways), as the window does with "Auto Use Same Map", "Auto Use Next Room",
// "Auto Create" and "Auto New" checked. Then it prints where it stands.
#include <array>
#include <iostream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/data/conversions.h"
#include "core/data/cp437.h"
#include "core/data/name_lists.h"
#include "core/map/room_map.h"

namespace qst::cli {
namespace {

using core::ExitDirection;

constexpr const char* kRoomMapUsage =
    "  room-map WORLD MAP ROOM [DIR ...] [--new-rooms-from N] [--call-letters CC]\n"
    "                                 walks from room ROOM of map MAP through the exits DIR\n"
    "                                 (n s e w ne nw se sw u d), then prints the room (a line\n"
    "                                 of map, room, name and exits) and one line per exit\n"
    "                                 (direction, map, room, name, exit type), tab-separated;\n"
    "                                 --new-rooms-from N: a step where there is no exit makes\n"
    "                                 a new room there on the same map, numbered from N on,\n"
    "                                 with the exits both ways; the last line then gives the\n"
    "                                 next free number as \"next\" and the number\n";

std::optional<ExitDirection> DirectionOf(const std::string& word) {
  for (int k = 0; k < static_cast<int>(core::kExitCount); ++k) {
    std::string abbreviation = core::DirectionName(k, false);
    for (char& c : abbreviation) c = static_cast<char>(c - 'A' + 'a');
    if (word == abbreviation || word == core::DirectionName(k, true)) return static_cast<ExitDirection>(k);
  }
  return std::nullopt;
}

std::string Name(const std::string& stored) { return core::Cp437ToUtf8(core::TextOf(stored.data(), stored.size())); }

void Print(const core::MapView& v, std::ostream& out) {
  out << v.centre.MapNumber << '\t' << v.centre.RoomNumber << '\t' << Name(v.name) << '\t' << core::MapExitsLine(v)
      << "\n";
  for (std::size_t k = 0; k < core::kExitCount; ++k) {
    const core::MapNeighbour& n = v.slots[k];
    if (n.exitRoom == 0) continue;
    out << core::DirectionName(static_cast<int>(k), false) << '\t' << n.target.MapNumber << '\t'
        << n.target.RoomNumber << '\t' << Name(n.name) << '\t' << core::MapExitTypeLine(n.exitType) << "\n";
  }
}

int RunRoomMap(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto parsed = ParseArgs(args, {"--new-rooms-from"}, {}, error);
  if (!parsed) return RefuseWithUsage(err, "room-map", error, kRoomMapUsage);
  if (parsed->positional.size() < 3) {
    return RefuseWithUsage(err, "room-map", "give the world folder, a map and a room", kRoomMapUsage);
  }
  constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
  const auto map = WholeNumber("MAP", parsed->positional[1], kLowest, kHighest, error);
  if (!map) return Refuse(err, "room-map", error);
  const auto room = WholeNumber("ROOM", parsed->positional[2], kLowest, kHighest, error);
  if (!room) return Refuse(err, "room-map", error);
  std::vector<ExitDirection> steps;
  for (std::size_t i = 3; i < parsed->positional.size(); ++i) {
    const auto d = DirectionOf(parsed->positional[i]);
    if (!d) return Refuse(err, "room-map", "no direction '" + parsed->positional[i] + "'");
    steps.push_back(*d);
  }
  core::MapOptions options;
  const auto from = parsed->value("--new-rooms-from");
  if (from) {
    // Every step may make a room: the number after the last one made is
    // still a room number.
    const auto steps64 = static_cast<std::int64_t>(steps.size());
    const auto first = WholeNumber("--new-rooms-from", *from, 1, kHighest, error);
    if (!first) return Refuse(err, "room-map", error);
    if (*first > kHighest - steps64) {
      return Refuse(err, "room-map",
                    "--new-rooms-from '" + *from + "': the rooms of " + std::to_string(steps64) +
                        (steps64 == 1 ? " step" : " steps") + " would number past " + std::to_string(kHighest) +
                        " (at most " + std::to_string(kHighest - steps64) + ")");
    }
    for (auto o : {core::MapOption::AutoUseSameMap, core::MapOption::AutoUseNextRoom, core::MapOption::AutoCreate,
                   core::MapOption::AutoNew}) {
      core::SetMapOption(options, o, true);
    }
    options.nextNewRoom = std::to_string(*first);
  } else {
    core::SetMapOption(options, core::MapOption::DontAskAnything, true);
  }

  CliWorld world;
  if (!world.Open("room-map", parsed->positional[0], parsed->value("--call-letters"), err)) return kExitError;
  StreamPrompter prompter("room-map", err);
  int shown = 0;  // a step that moved showed the room it stands on now
  core::RoomMap walk(world.files, prompter, [&shown] { ++shown; });
  walk.Goto(static_cast<std::int32_t>(*map), static_cast<std::int32_t>(*room));
  if (!walk.view().found || !prompter.shown().empty()) return kExitError;
  for (const ExitDirection d : steps) {
    const core::RoomKey before = walk.current();
    const int shownBefore = shown;
    walk.Walk(d, options);
    // Any message is a failure of the step; the file holds what it says.
    if (!prompter.shown().empty()) return kExitError;
    if (shown == shownBefore) {
      err << "quillstone-cli: room-map: no exit " << core::DirectionName(static_cast<int>(d), true) << " from room "
          << before.RoomNumber << " of map " << before.MapNumber << "\n";
      return kExitError;
    }
  }
  Print(walk.view(), out);
  if (from) out << "next\t" << options.nextNewRoom << "\n";
  return kExitDone;
}

}  // namespace

CommandEntry RoomMapCommand() { return {"room-map", kRoomMapUsage, &RunRoomMap}; }

}  // namespace qst::cli
