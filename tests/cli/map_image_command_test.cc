#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "btrieve/record_manager.h"
#include "cli/commands.h"
#include "cli/world.h"
#include "core/data/game_files.h"
#include "core/data/scripted_prompter.h"
#include "core/demo/demo_world.h"
#include "core/map/world_layout.h"
#include "core/map/world_map_drawing.h"
#include "support/cli_run.h"
#include "support/room_rows.h"
#include "support/temp_dir.h"

#ifdef QST_HAVE_PAINT
#include <QColor>
#include <QImage>
#include <QXmlStreamReader>

#include "paint/map_painter.h"
#endif

namespace qst::cli {
namespace {

namespace fs = std::filesystem;
using Result = test::CliResult;

// The small demo world with map 1 made to show every mark: room 7 leads
// north to a room that is not there, room 12 no longer leads back west to
// 11, room 25 has no exits and nothing leads to it, and room 13 is the death
// room of room 1. Room 1 leads down to map 2.
class CliMapImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    ASSERT_EQ(core::WriteDemoWorld(world.path(), "cc", core::DemoSize::Small, message), 0) << message;
    CliWorld w;
    std::ostringstream err;
    ASSERT_TRUE(w.Open("test", world.path().string(), std::nullopt, err)) << err.str();
    auto edit = [&](std::int32_t room, auto change) { ASSERT_EQ(test::EditRoom(w.files, {1, room}, change), 0); };
    edit(7, [](core::RoomRecord& r) { r.Exit[0] = 99; });
    edit(12, [](core::RoomRecord& r) { r.Exit[3] = 0; });
    edit(25, [](core::RoomRecord& r) { r.Exit.fill(0); });
    edit(20, [](core::RoomRecord& r) { r.Exit[1] = 0; });
    edit(24, [](core::RoomRecord& r) { r.Exit[2] = 0; });
    edit(1, [](core::RoomRecord& r) { r.DeathRoom = 13; });
  }
  Result Run(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"map-image", world.path().string()};
    args.insert(args.end(), words.begin(), words.end());
    return test::RunCliCaptured(args);
  }
  std::string Out(const std::string& name) const { return (out.path() / name).string(); }

  test::TempDir world;
  test::TempDir out;
};

TEST_F(CliMapImage, TheTextGivesEachRoomItsCellClusterAndMarks) {
  const Result r = Run({"1", "--format", "tsv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::map<int, std::string> lines;
  std::istringstream in(r.out);
  std::string header;
  std::getline(in, header);
  // The columns are named, as in check's tsv; the marks run on to the end.
  EXPECT_EQ(header, "Map\tRoom\tX\tY\tCluster\tMarks");
  for (std::string line; std::getline(in, line);) lines[std::stoi(line.substr(2))] = line;
  ASSERT_EQ(lines.size(), 25u) << r.out;
  const std::map<int, std::string> expected = {
      {1, "1\t1\t0\t0\t1\tmap-change:D>2/1"},
      {2, "1\t2\t1\t0\t1\tshop\tone-way:S>1/7"},
      {7, "1\t7\t1\t1\t1\tbroken:N>1/99"},
      {11, "1\t11\t0\t2\t1\tone-way:E>1/12"},
      {13, "1\t13\t2\t2\t1\tdeath-room"},
      {19, "1\t19\t3\t3\t1"},
      {24, "1\t24\t3\t4\t1"},
      {25, "1\t25\t7\t0\t2\tunreachable"},
  };
  for (const auto& [room, line] : expected) EXPECT_EQ(lines[room], line);
  // Map 2 is the demo's square again, entered from map 1.
  const Result two = Run({"2", "--format", "tsv", "--call-letters", "cc"});
  ASSERT_EQ(two.code, 0) << two.err;
  EXPECT_TRUE(two.out.starts_with("Map\tRoom\tX\tY\tCluster\tMarks\n2\t1\t0\t0\t1\tmap-change:U>1/1\n")) << two.out;
}

TEST_F(CliMapImage, RefusalsNameTheArgumentAndWriteNothing) {
  struct Row {
    std::vector<std::string> words;
    std::string line;  // the one line on stderr, after "quillstone-cli: map-image: "
  };
  const std::vector<Row> rows = {
      {{"1", Out("m.svg"), "--scale", "2"}, "unknown option --scale"},
      {{"1", "--format", "xml"}, "--format 'xml': tsv (a picture takes its kind from OUT: .svg or .png)"},
      {{"1", "--format", "svg", Out("m.svg")}, "--format 'svg': tsv"},
      {{"1", Out("m.svg"), "--format", "tsv"}, "OUT '" + Out("m.svg") + "': --format tsv prints to standard output"},
      {{"x", Out("m.svg")}, "MAP 'x': not a whole number"},
      {{"1.5", Out("m.svg")}, "MAP '1.5': not a whole number"},
      {{"2147483648", Out("m.svg")}, "MAP '2147483648': out of range (-2147483648 to 2147483647)"},
      {{"1", Out("m.jpg")}, "OUT '" + Out("m.jpg") + "': ends neither in .svg nor in .png"},
      {{"1", Out("")}, "ends neither in .svg nor in .png"},
      {{"1", Out("m.svg"), Out("n.svg")}, "'" + Out("n.svg") + "': one picture at a time"},
      {{"1", Out("m.svg"), "--call-letters", "abc"}, "--call-letters 'abc': one or two letters or digits"},
      {{"3", Out("m.svg")}, "MAP '3': the world has no rooms on this map"},
      {{"1", Out("m.svg"), "--call-letters", "zz"}, "wzzrace2.dat: File Not Found (12)"},
  };
  fs::create_directories(out.path() / "folder.svg");
  for (const Row& row : rows) {
    std::string trace;
    for (const auto& w : row.words) trace += "[" + w + "] ";
    SCOPED_TRACE(trace);
    const Result r = Run(row.words);
    EXPECT_EQ(r.code, kExitError);
    EXPECT_EQ(r.out, "");
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind("quillstone-cli: map-image: ", 0), 0u) << r.err;
    EXPECT_NE(first.find(row.line), std::string::npos) << r.err;
  }
  const Result folder = Run({"1", Out("folder.svg")});
  EXPECT_EQ(folder.code, kExitError);
  EXPECT_EQ(folder.err, "quillstone-cli: map-image: OUT '" + Out("folder.svg") + "': is a folder\n");
  const Result few = Run({"1"});
  EXPECT_EQ(few.code, kExitError);
  EXPECT_EQ(few.err.substr(0, few.err.find('\n')),
            "quillstone-cli: map-image: give the world folder, a map and OUT.svg or OUT.png");
  EXPECT_NE(few.err.find("usage:\n  map-image WORLD MAP OUT.svg|OUT.png"), std::string::npos);
  // Nothing but the folder made above.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"folder.svg"});
}

// The SVG is our own text: the same world gives the same bytes, and an XML
// reader finds one <g class="room"> per room, named and titled.
TEST_F(CliMapImage, TheSvgHoldsOneElementPerRoomAndIsTheSameEachTime) {
  const Result r = Run({"1", Out("map.svg")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, Out("map.svg") +
                       ": map 1, 25 rooms in 2 clusters; 1 broken exit, 2 one-way exits, 1 unreachable room.\n");
  const std::string first = test::ReadAll(Out("map.svg"));
  ASSERT_EQ(Run({"1", Out("again.svg")}).code, 0);
  EXPECT_EQ(test::ReadAll(Out("again.svg")), first);
  EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
#ifdef QST_HAVE_PAINT
  QXmlStreamReader xml(QByteArray::fromStdString(first));
  std::vector<std::string> ids, titles, stubLabels;
  std::vector<QString> open;  // the class of each open element ("" when none)
  auto inside = [&](const char* cls) { return std::find(open.begin(), open.end(), QString(cls)) != open.end(); };
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement()) open.pop_back();
    if (!xml.isStartElement()) continue;
    const QString cls = xml.attributes().value("class").toString();
    if (xml.name() == u"g" && cls == "room") {
      EXPECT_FALSE(inside("room")) << "a room inside a room";
      ids.push_back(xml.attributes().value("id").toString().toStdString());
    }
    const bool title = xml.name() == u"title" && !open.empty() && open.back() == "room";
    const bool label = xml.name() == u"text" && inside("exits");
    open.push_back(cls);
    // Reading an element's text also reads its end.
    if (title) titles.push_back(xml.readElementText().toStdString()), open.pop_back();
    if (label) stubLabels.push_back(xml.readElementText().toStdString()), open.pop_back();
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // Row by row: room 25 stands alone to the right of the first row.
  std::vector<std::string> expectedIds;
  for (int n : {1, 2, 3, 4, 5, 25}) expectedIds.push_back("room-1-" + std::to_string(n));
  for (int n = 6; n <= 24; ++n) expectedIds.push_back("room-1-" + std::to_string(n));
  EXPECT_EQ(ids, expectedIds);
  ASSERT_EQ(titles.size(), 25u);
  EXPECT_EQ(titles[0], "Room 1: Town Square of Map 1");
  EXPECT_EQ(titles[5], "Room 25: Silent Tower Path");
  // The stubs: down to map 2, and the broken exit of room 7.
  EXPECT_EQ(stubLabels, (std::vector<std::string>{"\xE2\x96\xBC" "2/1", "1/99"}));
#else
  GTEST_SKIP() << "reading the SVG back needs Qt's XML reader";
#endif
}

#ifdef QST_HAVE_PAINT
// The PNG is the same picture painted: its size is the picture's at twice
// its units, and a room's box shows the colour of its kind.
TEST_F(CliMapImage, ThePngIsTheSamePicturePainted) {
  const Result r = Run({"1", Out("map.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(Out("map.png")), "PNG"));

  paint::PictureApplication application;
  CliWorld w;
  std::ostringstream err;
  ASSERT_TRUE(w.Open("test", world.path().string(), std::nullopt, err)) << err.str();
  btrieve::Status s = 0;
  const core::WorldRooms all = core::ReadWorldRooms(w.files, s);
  const core::WorldLayout layout = core::LayOutMap(1, core::ReadMapRooms(w.files, 1, s), all);
  paint::PainterCanvas measure(nullptr);
  const core::PicturePlan plan = core::PlanPicture(layout, measure, "Map 1");
  EXPECT_EQ(image.width(), static_cast<int>(std::ceil(plan.size.x * 2)));
  EXPECT_EQ(image.height(), static_cast<int>(std::ceil(plan.size.y * 2)));
  // Just inside the bottom left corner of a room's box lies its fill.
  auto fillOf = [&](std::int32_t room) {
    const core::Rect box = core::RoomBox(layout, layout.Find(room));
    return image.pixelColor(static_cast<int>((plan.mapAt.x + box.x + 3) * 2),
                            static_cast<int>((plan.mapAt.y + box.bottom() - 3) * 2));
  };
  EXPECT_EQ(fillOf(8), paint::ColourOf(core::Ink::RoomFill));
  EXPECT_EQ(fillOf(25), paint::ColourOf(core::Ink::UnreachableFill));
  EXPECT_EQ(image.pixelColor(2, 2), paint::ColourOf(core::Ink::Background));
}
#endif

}  // namespace
}  // namespace qst::cli
