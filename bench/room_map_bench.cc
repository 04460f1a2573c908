// One step on the room map over the full demo world (20,000 rooms): read the
// new centre and the rooms behind its exits, and draw them. A step must feel
// instant (well under 20 ms), and it reads only the rooms it shows, never the
// whole room file, so its time does not grow with the world.
//
// BM_MapStep: the map alone (core), between two ordinary rooms.
// BM_MapStepTenNeighbours: the same between two rooms with all ten exits.
// BM_MapWindowStep (with the windows built): the Mini Map window's step, with
// the room editor showing the new room (its names beside the numbers), and
// what changed in both windows painted.
// BM_MapWindowStepRepaintAll: the same, painting both windows whole.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/map/room_map.h"
#include "bench_world.h"

#ifdef QST_BENCH_WINDOWS
#include <QApplication>

#include "gui/app/window_manager.h"
#include "gui/editors/room_editor.h"
#include "gui/map/room_map_window.h"
#endif

namespace core = qst::core;
namespace bt = qst::btrieve;

namespace {

using core::ExitDirection;

// Rooms 2000 and 2001 of map 1 lie side by side; the bench gives both all
// ten exits to rooms of the world.
constexpr core::RoomKey kWest{1, 2000};
constexpr core::RoomKey kEast{1, 2001};

using qst::bench::TheWorld;
using qst::bench::World;

// Gives rooms 2000 and 2001 all ten exits (each other east and west).
void TenExits(World& world) {
  core::GameFile& f = world.files->file(core::GameFileId::Room);
  for (const core::RoomKey key : {kWest, kEast}) {
    if (core::ReadRoom(*world.files, key) != 0) std::abort();
    for (std::size_t k = 0; k < core::kExitCount; ++k) world.files->Room.Exit[k] = static_cast<std::int32_t>(100 + 37 * k);
    world.files->Room.Exit[static_cast<std::size_t>(ExitDirection::E)] = kEast.RoomNumber;
    world.files->Room.Exit[static_cast<std::size_t>(ExitDirection::W)] = kWest.RoomNumber;
    f.FromRecord();
    if (f.Call(bt::op::kUpdate) != 0) std::abort();
  }
}

void Steps(benchmark::State& state, bool tenExits) {
  World& world = TheWorld();
  if (tenExits) TenExits(world);
  core::RoomMap map(*world.files, world.prompter, [] {});
  core::MapOptions options;
  map.DrawAt(kWest);
  bool east = true;
  for (auto _ : state) {
    map.Walk(east ? ExitDirection::E : ExitDirection::W, options);
    east = !east;
  }
  if (map.current() != kWest && map.current() != kEast) state.SkipWithError("the walk left the two rooms");
  if (!world.prompter.shown().empty()) state.SkipWithError("the walk asked something");
  state.SetItemsProcessed(state.iterations());
}

void BM_MapStep(benchmark::State& state) { Steps(state, false); }
void BM_MapStepTenNeighbours(benchmark::State& state) { Steps(state, true); }

#ifdef QST_BENCH_WINDOWS
class NoSettings : public qst::gui::SettingsWriter {
 public:
  std::string Read(const std::string& section, const std::string& key) override { return values_[section + key]; }
  void Write(const std::string& section, const std::string& key, const std::string& value) override {
    values_[section + key] = value;
  }

 private:
  std::map<std::string, std::string> values_;
};

void WindowSteps(benchmark::State& state, bool repaintAll) {
  World& world = TheWorld();
  TenExits(world);
  NoSettings settings;
  qst::gui::RoomEditor editor(*world.files, world.prompter, {});
  editor.show();
  if (core::ReadRoom(*world.files, kWest) != 0) std::abort();
  editor.DispRoomInfo();
  qst::gui::RoomMapWindow map(editor, *world.files, settings, world.prompter, {});
  map.show();
  QApplication::processEvents();
  bool east = true;
  for (auto _ : state) {
    map.Walk(east ? ExitDirection::E : ExitDirection::W);
    // What the event loop does next: paint what the step changed, in the
    // map and in the room editor.
    QApplication::processEvents();
    if (repaintAll) {
      map.repaint();
      editor.repaint();
    }
    east = !east;
  }
  if (!world.prompter.shown().empty()) state.SkipWithError("the walk asked something");
  state.SetItemsProcessed(state.iterations());
}

void BM_MapWindowStep(benchmark::State& state) { WindowSteps(state, false); }
void BM_MapWindowStepRepaintAll(benchmark::State& state) { WindowSteps(state, true); }
#endif

}  // namespace

BENCHMARK(BM_MapStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapStepTenNeighbours)->Unit(benchmark::kMicrosecond);
#ifdef QST_BENCH_WINDOWS
BENCHMARK(BM_MapWindowStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapWindowStepRepaintAll)->Unit(benchmark::kMicrosecond);
#endif
