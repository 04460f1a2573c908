// quillstone-cli map-image WORLD MAP OUT.svg|OUT.png [--call-letters CC]
// quillstone-cli map-image WORLD MAP --format tsv [--call-letters CC]
// The World Map window's picture of one map from a shell, for documentation
// and web pages: the same layout and the same drawing, written as SVG (our
// own writer: plain text, the same bytes for the same world) or painted
// into a PNG; or the layout itself as text, one line per room.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_list.h"
#include "cli/world.h"
#include "core/data/replacing_file.h"
#include "core/map/world_layout.h"
#include "core/map/world_map_drawing.h"
#ifdef QST_HAVE_PAINT
#include "paint/map_painter.h"
#endif

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "  map-image WORLD MAP OUT.svg|OUT.png [--call-letters CC]\n"
    "  map-image WORLD MAP --format tsv [--call-letters CC]\n"
    "                                 every room of map MAP laid out by its exits, broken and\n"
    "                                 one-way exits, unreachable and special rooms marked, with\n"
    "                                 a legend: an SVG or PNG picture (by OUT's ending), or with\n"
    "                                 --format tsv one line per room on stdout: map, room, x, y,\n"
    "                                 cluster, then its marks (below a header line)\n";

// Tsv comes from --format; Svg and Png come from the ending of OUT.
enum class Output { Tsv, Svg, Png };

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Refuses a wrong command line before opening the world, then reads the rooms, lays out the map
// and writes it in one of the three forms. OUT is opened last, so a failed read or an empty map
// leaves it alone.
int RunMapImage(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const char* name = "map-image";
  std::string error;
  const auto parsed = ParseArgs(args, {"--format"}, {}, error);
  if (!parsed) return RefuseWithUsage(err, name, error, kUsage);
  const auto& words = parsed->positional;
  const auto format = parsed->value("--format");
  if (format && *format != "tsv") {
    return Refuse(err, name, "--format '" + *format + "': tsv (a picture takes its kind from OUT: .svg or .png)");
  }
  Output output = Output::Tsv;
  // With --format exactly two words are allowed, without it exactly three. Too few brings the
  // usage text; too many names the first extra word.
  if (format) {
    if (words.size() > 2) return Refuse(err, name, "OUT '" + words[2] + "': --format tsv prints to standard output");
    if (words.size() < 2) return RefuseWithUsage(err, name, "give the world folder and a map", kUsage);
  } else {
    if (words.size() < 3) return RefuseWithUsage(err, name, "give the world folder, a map and OUT.svg or OUT.png", kUsage);
    if (words.size() > 3) return Refuse(err, name, "'" + words[3] + "': one picture at a time");
    // Only the last extension counts, in any case: "town.old.SVG" gives ".svg". A name without a
    // dot gives an empty ending and is refused below.
    const std::string ending = Lower(fs::path(words[2]).extension().string());
    if (ending == ".svg") {
      output = Output::Svg;
    } else if (ending == ".png") {
      output = Output::Png;
    } else {
      return Refuse(err, name, "OUT '" + words[2] + "': ends neither in .svg nor in .png");
    }
    std::error_code ec;
    if (fs::is_directory(words[2], ec)) return Refuse(err, name, "OUT '" + words[2] + "': is a folder");
#ifndef QST_HAVE_PAINT
    // Stops here in a build without the painter, so the picture branch further down is reached for
    // Png only when it has code to run.
    if (output == Output::Png) {
      return Refuse(err, name, "OUT '" + words[2] + "': PNG pictures need the build with Qt; write .svg");
    }
#endif
  }
  // Negative map numbers are accepted. The limits are those of 32 bits, so the cast to
  // std::int32_t below loses nothing.
  const auto map = WholeNumber("MAP", words[1], std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max(), error);
  if (!map) return Refuse(err, name, error);

  CliWorld world;
  if (!world.Open(name, words[0], parsed->value("--call-letters"), err)) return kExitError;
  core::GameFile& rooms = world.files.file(core::GameFileId::Room);
  btrieve::Status s = 0;
  const core::WorldRooms all = core::ReadWorldRooms(world.files, s);
  // End of file is the good result of both reads: the walk got through to the end. Any other
  // status means the list may be cut short, and no layout is made from it.
  if (s != btrieve::status::kEndOfFile) return Refuse(err, name, "reading the rooms: " + rooms.FailureText(s));
  const auto number = static_cast<std::int32_t>(*map);
  std::vector<core::MapRoom> mapRooms = core::ReadMapRooms(world.files, number, s);
  if (s != btrieve::status::kEndOfFile) return Refuse(err, name, "reading map " + words[1] + ": " + rooms.FailureText(s));
  if (mapRooms.empty()) return Refuse(err, name, "MAP '" + words[1] + "': the world has no rooms on this map");
  // The layout takes the map's own rooms and those of the whole world. mapRooms is moved from and
  // must not be used after this.
  const core::WorldLayout layout = core::LayOutMap(number, std::move(mapRooms), all);

  // Has to return before the picture code, since words[2] does not exist with --format tsv.
  if (output == Output::Tsv) {
    out << "Map\tRoom\tX\tY\tCluster\tMarks\n" << core::LayoutTsv(layout);
    return kExitDone;
  }
  std::string bytes;
  if (output == Output::Svg) {
    bytes = core::WorldMapSvg(layout, core::MapTitle(layout));
  } else {
#ifdef QST_HAVE_PAINT
    // Declared before the painting so that it lives until WorldMapPng has returned.
    paint::PictureApplication application;
    bytes = paint::WorldMapPng(layout, core::MapTitle(layout), error);
    // Empty bytes are the painter's sign of failure, with the cause in error.
    if (bytes.empty()) return Refuse(err, name, "OUT '" + words[2] + "': " + error);
#endif
  }
  core::ReplacingFile file;
  // The steps run in this order and stop at the first that fails, leaving its cause in error. The
  // whole picture is already in memory by now.
  if (!file.Open(words[2], error) || !file.Write(bytes, error) || !file.Commit(error)) {
    return Refuse(err, name, "OUT '" + words[2] + "': " + error);
  }
  out << words[2] << ": map " << number << ", " << core::MapSummary(layout) << "\n";
  return kExitDone;
}

}  // namespace

CommandEntry MapImageCommand() { return {"map-image", kUsage, &RunMapImage}; }

}  // namespace qst::cli
