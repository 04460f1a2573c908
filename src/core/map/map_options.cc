/*
 * Keeps the check boxes consistent with each other, whether a click or the settings file sets
 * them. Both go through SetMapOption, which asks MapOptionEnabled whether the box is locked,
 * stores the value and then clears the boxes it rules out. LoadMapOptions starts from cleared
 * boxes and replays the stored values one at a time, so contradictory settings still end in an
 * allowed state.
 */
#include "core/map/map_options.h"

#include "core/data/conversions.h"
#include "core/data/game_files.h"

namespace qst::core {

namespace {

// Writes a box past the lock test, so that SetMapOption can clear boxes which the value it has
// just stored has locked.
bool& At(MapOptions& options, MapOption o) { return options.checked[static_cast<std::size_t>(o)]; }

}  // namespace

const char* MapOptionKey(MapOption option) {
  switch (option) {
    case MapOption::DontAskAnything: return "MiniMapDontAskAnything";
    case MapOption::AutoUseSameMap: return "MiniMapAutoSame";
    case MapOption::AutoUseNextRoom: return "MiniMapAutoNext";
    case MapOption::AutoCreate: return "MiniMapAutoCreate";
    case MapOption::AutoNew: return "MiniMapAutoNew";
    case MapOption::AutoExisting: return "MiniMapAutoExisting";
  }
  return "";
}

bool MapOptionEnabled(const MapOptions& options, MapOption option) {
  switch (option) {
    case MapOption::DontAskAnything: return true;
    case MapOption::AutoUseSameMap:
    case MapOption::AutoUseNextRoom:
    case MapOption::AutoCreate: return !options[MapOption::DontAskAnything];
    // "Dont Ask Anything" needs no test here, as turning it on clears "Auto Create" as well.
    case MapOption::AutoNew:
    case MapOption::AutoExisting: return options[MapOption::AutoCreate];
  }
  return false;
}

void SetMapOption(MapOptions& options, MapOption option, bool checked) {
  // A locked "Auto Use Same Map" only keeps its value; the others are
  // locked cleared.
  if (!MapOptionEnabled(options, option) && option != MapOption::AutoUseSameMap) return;
  At(options, option) = checked;
  switch (option) {
    case MapOption::DontAskAnything:
      if (checked) {
        At(options, MapOption::AutoUseNextRoom) = false;
        At(options, MapOption::AutoCreate) = false;
        // Cleared by hand, because the direct write to "Auto Create" does not run that option's
        // own case.
        At(options, MapOption::AutoNew) = false;
        At(options, MapOption::AutoExisting) = false;
      }
      break;
    case MapOption::AutoCreate:
      if (!checked) {
        At(options, MapOption::AutoNew) = false;
        At(options, MapOption::AutoExisting) = false;
      }
      break;
    case MapOption::AutoNew:
      if (checked) At(options, MapOption::AutoExisting) = false;
      break;
    case MapOption::AutoExisting:
      if (checked) At(options, MapOption::AutoNew) = false;
      break;
    case MapOption::AutoUseSameMap:
    case MapOption::AutoUseNextRoom:
      break;
  }
}

MapOptions LoadMapOptions(SettingsSource& settings, const std::string& proposed) {
  MapOptions options;
  // With "1" stored for "Auto Create", "Auto New" and "Auto Existing" and "0" for "Dont Ask
  // Anything", "Auto New" is set and then cleared by "Auto Existing": the later one wins. Loaded
  // before "Auto Create", both would be refused as locked.
  for (MapOption o : kMapOptionOrder) {
    SetMapOption(options, o, LeadingNumber(settings.ReadSetting(kMapOptionSection, MapOptionKey(o))) != 0);
  }
  // A new settings file holds "0", which is no room a walk could create:
  // the proposal (the room after the one shown) stays until one is stored.
  const std::string stored = settings.ReadSetting(kMapOptionSection, kNextNewRoomKey);
  options.nextNewRoom = LeadingNumber(stored) == 0 ? proposed : stored;
  return options;
}

}  // namespace qst::core
