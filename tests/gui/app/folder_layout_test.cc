// The window code keeps its layers: the program's top (src/gui/app) uses the
// windows, the windows use the shared pieces (src/gui/widgets), and nothing
// below the top reaches up into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qst::gui {
namespace {

namespace fs = std::filesystem;

// "file:line: include" for every #include of a header under one of
// `forbidden` (paths such as "gui/app/") in the sources under `root` whose
// folder is not one of `allowed` (folder names directly under `root`).
std::vector<std::string> IncludesReachingInto(const fs::path& root, const std::vector<std::string>& forbidden,
                                              const std::vector<std::string>& allowed) {
  static const std::regex include(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cc") continue;
    const fs::path relative = fs::relative(entry.path(), root);
    const std::string folder = relative.has_parent_path() ? relative.begin()->string() : std::string();
    if (std::find(allowed.begin(), allowed.end(), folder) != allowed.end()) continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      for (const std::string& prefix : forbidden) {
        if (m[1].str().rfind(prefix, 0) == 0) {
          found.push_back(relative.generic_string() + ":" + std::to_string(number) + ": " + m[1].str());
        }
      }
    }
  }
  return found;
}

const fs::path kGui = fs::path(QST_SOURCE_DIR) / "gui";

TEST(FolderLayout, NothingUnderTheWindowsIncludesTheProgramsTop) {
  ASSERT_TRUE(fs::is_directory(kGui / "app")) << kGui;
  // Only the top itself (and the programs' main files in it) uses it.
  EXPECT_EQ(IncludesReachingInto(kGui, {"gui/app/"}, {"app"}), std::vector<std::string>{});
}

TEST(FolderLayout, TheSharedPiecesUseNoWindowFolder) {
  ASSERT_TRUE(fs::is_directory(kGui / "widgets")) << kGui;
  // Every folder but widgets: its includes are what is looked for, and its
  // own files are not scanned.
  std::vector<std::string> others, theirHeaders;
  for (const auto& entry : fs::directory_iterator(kGui)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name == "widgets") continue;
    others.push_back(name);
    theirHeaders.push_back("gui/" + name + "/");
  }
  ASSERT_FALSE(others.empty());
  EXPECT_EQ(IncludesReachingInto(kGui, theirHeaders, others), std::vector<std::string>{});
}

TEST(FolderLayout, TheScanFindsAnIncludeOfTheTopInEveryForm) {
  // A small tree: the top, a window folder that includes it in the ways C++
  // allows, and a program file at the root.
  test::TempDir dir;
  fs::create_directories(dir / "app");
  fs::create_directories(dir / "editors");
  std::ofstream(dir / "app" / "main_window.h") << "#include \"gui/editors/room_editor.h\"\n";
  std::ofstream(dir / "editors" / "room_editor.cc") << "// room editor\n"
                                                        "#include \"gui/widgets/twips.h\"\n"
                                                        "#include \"gui/app/main_window.h\"\n"
                                                        "  #  include <gui/app/twips.h>\n"
                                                        "// #include is a word in this comment\n";
  std::ofstream(dir / "editors" / "notes.txt") << "#include \"gui/app/main_window.h\"\n";
  std::ofstream(dir / "screens.cc") << "#include \"gui/app/window_tour.h\"\n";
  std::vector<std::string> found = IncludesReachingInto(dir.path(), {"gui/app/"}, {"app"});
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"editors/room_editor.cc:3: gui/app/main_window.h",
                                             "editors/room_editor.cc:4: gui/app/twips.h",
                                             "screens.cc:1: gui/app/window_tour.h"}));
}

}  // namespace
}  // namespace qst::gui
