// The World Map: laying out a whole map and drawing it.
//
// On the full demo world (four maps of 5,000 rooms), its largest map:
// BM_KeyWalkLargestMap: the baseline, a plain walk by key over the map's
//   rooms (get greater or equal, then get next, each row converted).
// BM_ReadAndLayOutLargestMap: the same walk taking what the layout needs,
//   and the layout with every exit judged.
// BM_LayOutLargestMap: the layout alone, on rooms already read.
// BM_ReadWorldRooms: the walk of the whole room file that gives the window
//   its list of maps and the rooms of other maps that exits lead to.
//
// Picture files as quillstone-cli map-image makes them (the rooms read, laid
// out, the picture written; the peak memory counter is the whole run's, so
// run one alone to read it):
// BM_SvgLargestMap / BM_PngLargestMap: the full world's largest map.
// BM_SvgEveryExitToOneRoom2000 / BM_PngEveryExitToOneRoom2000: a map of
//   2,000 rooms whose every exit leads to room 1.
//
// On a world whose one map has 20,000 rooms (a grid with one-way, broken
// and bent exits), the goal being the layout and first drawing within 0.5 s:
// BM_KeyWalk20000: the baseline walk.
// BM_OpenMap20000: reading the world's rooms and the map, and the layout.
// With the windows built, painted with QPainter as the window paints:
// BM_OpenAndFirstDrawing20000: BM_OpenMap20000, then a 1,200 x 800 view at
//   full size around the first room.
// BM_WholeMapDrawing20000: the whole map in that view (every room, least
//   detail), the most a view ever draws.
// BM_WorldMapWindow20000: the World Map window made, shown and painted on
//   that map (the list of maps read, the map laid out, the first view).
// BM_PanStep20000: a view at full size moved by 40 pixels, repainted.
// On a map of 65,535 rooms whose every exit leads to room 1:
// BM_WholeMapDrawingCrowded65535: the whole map in one view.
// BM_PanStepCrowded65535: a view at full size over room 1, moved by 40 pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include "bench_world.h"
#include "btrieve/db_file.h"
#include "btrieve/file_names.h"
#include "core/data/conversions.h"
#include "core/data/field_map.h"
#include "core/data/game_files.h"
#include "core/demo/demo_world.h"
#include "core/map/world_layout.h"
#include "core/map/world_map_drawing.h"

#ifdef QST_BENCH_WINDOWS
#include <QImage>
#include <QPainter>

#include <QApplication>

#include "gui/map/world_map_window.h"
#include "paint/map_painter.h"
#endif

namespace core = qst::core;
namespace bt = qst::btrieve;

namespace {

// The map of the full demo world with the most rooms.
std::int32_t LargestMap(core::GameFileSet& files) {
  bt::Status s = 0;
  const core::WorldRooms world = core::ReadWorldRooms(files, s);
  std::int32_t map = 0;
  std::size_t most = 0;
  for (const auto& [number, count] : world.Maps()) {
    if (count > most) map = number, most = count;
  }
  return map;
}

// A plain walk by key over the rooms of `map`, each row converted.
std::size_t KeyWalk(core::GameFileSet& files, std::int32_t map) {
  core::GameFile& f = files.file(core::GameFileId::Room);
  std::uint8_t key[core::RoomKey::kSize];
  core::RoomKey{map, std::numeric_limits<std::int32_t>::min()}.Write(key);
  std::size_t rooms = 0;
  for (bt::Status s = f.CallWithKey(bt::op::kGetGreaterOrEqual, key, sizeof key); s == 0; s = f.Call(bt::op::kGetNext)) {
    f.ToRecord();
    if (files.Room.MapNumber != map) break;
    ++rooms;
  }
  return rooms;
}

void BM_KeyWalkLargestMap(benchmark::State& state) {
  auto& world = qst::bench::TheWorld();
  const std::int32_t map = LargestMap(*world.files);
  std::size_t rooms = 0;
  for (auto _ : state) rooms = KeyWalk(*world.files, map);
  state.counters["rooms"] = static_cast<double>(rooms);
}

void BM_ReadAndLayOutLargestMap(benchmark::State& state) {
  auto& world = qst::bench::TheWorld();
  const std::int32_t map = LargestMap(*world.files);
  bt::Status s = 0;
  const core::WorldRooms all = core::ReadWorldRooms(*world.files, s);
  std::size_t rooms = 0;
  for (auto _ : state) {
    const core::WorldLayout layout = core::LayOutMap(map, core::ReadMapRooms(*world.files, map, s), all);
    rooms = layout.rooms.size();
  }
  state.counters["rooms"] = static_cast<double>(rooms);
}

void BM_LayOutLargestMap(benchmark::State& state) {
  auto& world = qst::bench::TheWorld();
  const std::int32_t map = LargestMap(*world.files);
  bt::Status s = 0;
  const core::WorldRooms all = core::ReadWorldRooms(*world.files, s);
  const std::vector<core::MapRoom> rooms = core::ReadMapRooms(*world.files, map, s);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<core::MapRoom> copy = rooms;
    state.ResumeTiming();
    benchmark::DoNotOptimize(core::LayOutMap(map, std::move(copy), all));
  }
  state.counters["rooms"] = static_cast<double>(rooms.size());
}

void BM_ReadWorldRooms(benchmark::State& state) {
  auto& world = qst::bench::TheWorld();
  bt::Status s = 0;
  std::size_t rooms = 0;
  for (auto _ : state) rooms = core::ReadWorldRooms(*world.files, s).size();
  state.counters["rooms"] = static_cast<double>(rooms);
}

// A world whose map 1 holds `rooms` rooms, each given its name and exits
// by `describe`; the other game files are the small demo world's.
struct OneMapWorld {
  std::filesystem::path dir;
  bt::RecordManager manager;
  core::ScriptedPrompter prompter;
  core::FixedSettings settings;
  std::unique_ptr<core::GameFileSet> files;

  OneMapWorld(int rooms, const std::function<void(core::RoomRecord&)>& describe) {
    std::string d = (std::filesystem::temp_directory_path() / "qst-bench-bigmap-XXXXXX").string();
    if (mkdtemp(d.data()) == nullptr) std::abort();
    dir = d;
    std::string message;
    if (core::WriteDemoWorld(dir, "cc", core::DemoSize::Small, message) != 0) Fail(message);
    const core::FieldMap map = core::FieldMapOf(core::GameFileId::Room);
    std::vector<bt::RecordBytes> rows;
    for (int n = 1; n <= rooms; ++n) {
      core::RoomRecord r{};
      r.MapNumber = 1;
      r.RoomNumber = n;
      describe(r);
      bt::RecordBytes row(core::InfoOf(core::GameFileId::Room).bufferLength, 0);
      core::StructToRow(row.data(), map, &r);
      rows.push_back(std::move(row));
    }
    const auto store = dir / bt::DbNameFor("wcc" + std::string(core::InfoOf(core::GameFileId::Room).suffix));
    if (bt::DbFile::Create(store, core::GameFileSpec(core::GameFileId::Room), bt::DbFile::kNewFileSchema, message,
                           &rows) != 0) {
      Fail(message);
    }
    settings.Set("Settings", "DatCallLetters", "cc");
    settings.Set("Settings", "WGPath", dir.string() + "/");
    files = std::make_unique<core::GameFileSet>(manager);
    if (!core::OpenGameFiles(*files, settings, prompter)) Fail("the world did not open");
  }
  ~OneMapWorld() {
    core::CloseGameFiles(*files, prompter, false);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  [[noreturn]] static void Fail(const std::string& why) {
    std::cerr << why << "\n";
    std::abort();
  }
};

// Map 1 of 20,000 rooms on a grid 142 rooms wide, every neighbour linked
// both ways, but: one room in 30 leads east one-way (its neighbour does not
// lead back), one in 200 leads north to a room that does not exist, and one
// in 100 leads north-east to the room two columns on.
struct BigMapWorld : OneMapWorld {
  static constexpr int kRooms = 20000;
  static constexpr int kWidth = 142;

  BigMapWorld() : OneMapWorld(kRooms, Grid()) {}

  static std::function<void(core::RoomRecord&)> Grid() {
    return [random = std::mt19937(26)](core::RoomRecord& r) mutable {
      const int n = r.RoomNumber;
      core::WriteFixedText(r.Name, "Grid Room " + std::to_string(n));
      const int col = (n - 1) % kWidth;
      auto link = [&](core::ExitDirection way, int to) {
        if (to >= 1 && to <= kRooms) r.Exit[static_cast<std::size_t>(way)] = to;
      };
      link(core::ExitDirection::N, n - kWidth);
      link(core::ExitDirection::S, n + kWidth);
      if (col + 1 < kWidth) link(core::ExitDirection::E, n + 1);
      // The west exit is missing where the room to the west leads east one-way.
      if (col > 0 && (n - 1) % 30 != 0) link(core::ExitDirection::W, n - 1);
      if (random() % 200 == 0) r.Exit[static_cast<std::size_t>(core::ExitDirection::N)] = kRooms + n;
      if (random() % 100 == 0 && col + 2 < kWidth) link(core::ExitDirection::NE, n + 2);
      if (n % 10 == 2) r.RoomType = 1;
    };
  }
};

BigMapWorld& TheBigMap() {
  static BigMapWorld world;
  return world;
}

// Map 1 of `rooms` rooms, every exit of each (all ten) leading to room 1.
OneMapWorld CrowdedMap(int rooms) {
  return OneMapWorld(rooms, [](core::RoomRecord& r) {
    core::WriteFixedText(r.Name, "Crowded Room " + std::to_string(r.RoomNumber));
    r.Exit.fill(1);
  });
}
OneMapWorld& TheCrowdedMap() {
  static OneMapWorld world = CrowdedMap(2000);
  return world;
}

core::WorldLayout OpenMap(core::GameFileSet& files) {
  bt::Status s = 0;
  const core::WorldRooms all = core::ReadWorldRooms(files, s);
  return core::LayOutMap(1, core::ReadMapRooms(files, 1, s), all);
}

void BM_KeyWalk20000(benchmark::State& state) {
  auto& world = TheBigMap();
  std::size_t rooms = 0;
  for (auto _ : state) rooms = KeyWalk(*world.files, 1);
  state.counters["rooms"] = static_cast<double>(rooms);
}

void BM_OpenMap20000(benchmark::State& state) {
  auto& world = TheBigMap();
  core::WorldLayout layout;
  for (auto _ : state) layout = OpenMap(*world.files);
  state.counters["rooms"] = static_cast<double>(layout.rooms.size());
  state.counters["clusters"] = layout.clusters;
  state.counters["bent"] = static_cast<double>(
      std::count_if(layout.exits.begin(), layout.exits.end(), [](const core::LaidExit& e) { return e.bent; }));
}

// A picture file of map `map` as the command line makes it: the rooms read
// and laid out, the picture written to a sink that only counts its bytes.
// `png` false: SVG.
void Picture(benchmark::State& state, core::GameFileSet& files, std::int32_t map, bool png) {
  std::size_t bytes = 0;
  const core::PictureSink sink = [&bytes](std::string_view piece, std::string&) { return bytes += piece.size(), true; };
  for (auto _ : state) {
    bt::Status s = 0;
    const core::WorldRooms all = core::ReadWorldRooms(files, s);
    const core::WorldLayout layout = core::LayOutMap(map, core::ReadMapRooms(files, map, s), all);
    bytes = 0;
    std::string error;
    core::PictureScale scale;
    bool written = false;
#ifdef QST_BENCH_WINDOWS
    if (png) {
      scale.scale = qst::paint::kPngScale;
      written = qst::paint::WriteWorldMapPng(layout, core::MapTitle(layout), scale, sink, error);
    }
#endif
    if (!png) written = core::WriteWorldMapSvg(layout, core::MapTitle(layout), scale, sink, error);
    if (!written) state.SkipWithError(error.empty() ? "no picture" : error.c_str());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;  // of the whole run so far
}

void BM_SvgLargestMap(benchmark::State& state) {
  auto& world = qst::bench::TheWorld();
  Picture(state, *world.files, LargestMap(*world.files), false);
}

void BM_SvgEveryExitToOneRoom2000(benchmark::State& state) { Picture(state, *TheCrowdedMap().files, 1, false); }

#ifdef QST_BENCH_WINDOWS
void BM_PngLargestMap(benchmark::State& state) {
  auto& world = qst::bench::TheWorld();
  Picture(state, *world.files, LargestMap(*world.files), true);
}

void BM_PngEveryExitToOneRoom2000(benchmark::State& state) { Picture(state, *TheCrowdedMap().files, 1, true); }

constexpr int kViewWidth = 1200;
constexpr int kViewHeight = 800;

// Paints what a view of kViewWidth x kViewHeight shows of the map at
// `scale`, its top left corner at `at` (units), as the window does.
void PaintView(QImage& image, const core::WorldLayout& layout, core::Point at, double scale) {
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  painter.translate(-at.x, -at.y);
  qst::paint::PainterCanvas canvas(&painter);
  core::DrawOptions options;
  options.visible = {at.x, at.y, kViewWidth / scale, kViewHeight / scale};
  options.detail = core::DetailForScale(scale);
  core::DrawWorldMap(layout, canvas, options);
}

void BM_OpenAndFirstDrawing20000(benchmark::State& state) {
  auto& world = TheBigMap();
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    const core::WorldLayout layout = OpenMap(*world.files);
    const core::Rect first = core::RoomBox(layout, 0);
    PaintView(image, layout, {first.x - kViewWidth / 2.0, first.y - kViewHeight / 2.0}, 1.0);
  }
}

void BM_WholeMapDrawing20000(benchmark::State& state) {
  auto& world = TheBigMap();
  const core::WorldLayout layout = OpenMap(*world.files);
  const core::Rect bounds = core::MapBounds(layout);
  const double scale = std::min(kViewWidth / bounds.w, kViewHeight / bounds.h);
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) PaintView(image, layout, {0, 0}, scale);
  state.counters["scale"] = scale;
}

void BM_WorldMapWindow20000(benchmark::State& state) {
  auto& world = TheBigMap();
  for (auto _ : state) {
    qst::gui::WorldMapWindow window(*world.files, world.prompter, {});
    window.resize(kViewWidth, kViewHeight);
    window.show();
    window.repaint();
    QApplication::processEvents();
    if (window.layout().rooms.size() != BigMapWorld::kRooms) state.SkipWithError("the map was not laid out");
  }
}

void BM_PanStep20000(benchmark::State& state) {
  auto& world = TheBigMap();
  const core::WorldLayout layout = OpenMap(*world.files);
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
  core::Point at{2000, 2000};
  for (auto _ : state) {
    PaintView(image, layout, at, 1.0);
    at.x += 40;
    if (at.x > core::MapBounds(layout).w - kViewWidth) at.x = 0;
  }
}

// The largest map there can be, every exit leading to room 1: the whole map
// in one view, and a view at full size around room 1 moved by 40 pixels.
OneMapWorld& TheCrowdedMap65535() {
  static OneMapWorld world = CrowdedMap(65535);
  return world;
}

void BM_WholeMapDrawingCrowded65535(benchmark::State& state) {
  const core::WorldLayout layout = OpenMap(*TheCrowdedMap65535().files);
  const core::Rect bounds = core::MapBounds(layout);
  const double scale = std::min(kViewWidth / bounds.w, kViewHeight / bounds.h);
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) PaintView(image, layout, {0, 0}, scale);
  state.counters["scale"] = scale;
}

void BM_PanStepCrowded65535(benchmark::State& state) {
  const core::WorldLayout layout = OpenMap(*TheCrowdedMap65535().files);
  const core::Rect one = core::RoomBox(layout, 0);
  QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
  core::Point at{one.x - kViewWidth, one.y - kViewHeight / 2.0};
  for (auto _ : state) {
    PaintView(image, layout, at, 1.0);
    at.x += 40;
    if (at.x > one.x) at.x = one.x - kViewWidth;
  }
}
#endif

}  // namespace

BENCHMARK(BM_KeyWalkLargestMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndLayOutLargestMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayOutLargestMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorldRooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyWalk20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMap20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgLargestMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgEveryExitToOneRoom2000)->Unit(benchmark::kMillisecond);
#ifdef QST_BENCH_WINDOWS
BENCHMARK(BM_PngLargestMap)->Unit(benchmark::kMillisecond)->UseRealTime();  // bands are painted by other threads
BENCHMARK(BM_PngEveryExitToOneRoom2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAndFirstDrawing20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMapDrawing20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldMapWindow20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStep20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMapDrawingCrowded65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStepCrowded65535)->Unit(benchmark::kMillisecond);
#endif
