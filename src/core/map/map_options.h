// The options of the room map: how much a walk where there is no exit may do
// without asking, and the number the next new room gets. Each option is kept
// in settings.ini (section "Options") under its own key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qst::core {

class SettingsSource;

enum class MapOption : std::uint8_t {
  DontAskAnything,  // walking where there is no exit does nothing
  AutoUseSameMap,   // a new or linked room is on the current map, without asking
  AutoUseNextRoom,  // a new room takes "Next New RM #", without asking
  AutoCreate,       // no "create or select one?" question first
  AutoNew,          // create a new room, without asking which
  AutoExisting,     // link an existing room, without asking which
};
inline constexpr std::size_t kMapOptionCount = 6;

// The options in the order the map window loads them from the settings file.
inline constexpr std::array<MapOption, kMapOptionCount> kMapOptionOrder = {
    MapOption::DontAskAnything, MapOption::AutoUseSameMap, MapOption::AutoUseNextRoom,
    MapOption::AutoCreate,      MapOption::AutoNew,        MapOption::AutoExisting};

// The key of an option in section "Options" (its value "0" or "1").
const char* MapOptionKey(MapOption option);
// The key of "Next New RM #" in section "Options" (the box's text).
inline constexpr const char* kNextNewRoomKey = "MiniMapNextNewRoom";
inline constexpr const char* kMapOptionSection = "Options";

struct MapOptions {
  std::array<bool, kMapOptionCount> checked{};
  // The text of the "Next New RM #" box: the number proposed for (or, with
  // AutoUseNextRoom, given to) the next new room.
  std::string nextNewRoom = "0";

  bool operator[](MapOption o) const { return checked[static_cast<std::size_t>(o)]; }
};

// Whether an option can be changed now: "Dont Ask Anything" locks the three
// that would act without asking, and "Auto New" and "Auto Existing" need
// "Auto Create".
bool MapOptionEnabled(const MapOptions& options, MapOption option);

// Sets an option as the operator's click (or the loading) does, with what
// follows from it: "Dont Ask Anything" clears "Auto Use Next Room" and "Auto
// Create"; clearing "Auto Create" clears "Auto New" and "Auto Existing"; those
// two exclude each other. An option locked cleared stays clear; a locked
// "Auto Use Same Map" takes the value (as loading gives it).
void SetMapOption(MapOptions& options, MapOption option, bool checked);

// The options from the settings file, loaded one after the other in
// kMapOptionOrder with their consequences. "Next New RM #" is the stored
// text unless it is the default "0" (never set): then `proposed` stays.
MapOptions LoadMapOptions(SettingsSource& settings, const std::string& proposed);

}  // namespace qst::core
