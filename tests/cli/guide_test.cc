// The operator's guide (docs/guide.md) against the program: every picture it
// shows is in docs/images (and every picture there is shown), every
// `quillstone-cli COMMAND` it names is a command, and every option it gives a
// command is one that command takes, so that the guide cannot drift from the
// program unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/completion.h"
#include "support/temp_dir.h"

namespace qst::cli {
namespace {

namespace fs = std::filesystem;

const fs::path kDocs = QST_DOCS_DIR;

// Options of the editor, `quillstone`, that the guide names.
const std::set<std::string> kEditorOptions = {"--home", "--version"};

std::string Guide() { return test::ReadAll(kDocs / "guide.md"); }

// What follows each "quillstone-cli " in `text` up to the end of its line or
// code span: the command word and the options after it.
struct Named {
  std::string command;
  std::vector<std::string> options;
  std::string line;
};

std::vector<Named> CommandsNamed(const std::string& text) {
  std::vector<Named> named;
  const std::string head = "quillstone-cli ";
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const std::size_t start = at + head.size();
    const std::size_t end = std::min(text.find_first_of("`\n", start), text.size());
    const std::string rest = text.substr(start, end - start);
    Named n{rest.substr(0, rest.find(' ')), {}, rest};
    static const std::regex kOption("(^|\\s)(--[a-z][a-z-]*)");
    for (std::sregex_iterator it(rest.begin(), rest.end(), kOption), stop; it != stop; ++it) {
      if ((*it)[2] != n.command) n.options.push_back((*it)[2]);
    }
    named.push_back(n);
  }
  return named;
}

TEST(Guide, ShowsEveryPictureItHasAndHasEveryPictureItShows) {
  const std::string guide = Guide();
  static const std::regex kImage("!\\[[^\\]]*\\]\\(([^)]+)\\)");
  std::set<std::string> shown;
  for (std::sregex_iterator it(guide.begin(), guide.end(), kImage), end; it != end; ++it) {
    const std::string link = (*it)[1];
    EXPECT_TRUE(link.starts_with("images/") && link.ends_with(".png")) << link;
    EXPECT_TRUE(fs::is_regular_file(kDocs / link)) << link << " is not in docs/images";
    shown.insert(link);
  }
  EXPECT_GE(shown.size(), 5u);
  for (const auto& e : fs::directory_iterator(kDocs / "images")) {
    const std::string link = "images/" + e.path().filename().string();
    EXPECT_EQ(shown.count(link), 1u) << link << " is in docs/images but the guide does not show it";
  }
}

TEST(Guide, NamesOnlyCommandsAndOptionsTheProgramHas) {
  const std::vector<Named> named = CommandsNamed(Guide());
  EXPECT_GE(named.size(), 20u);
  std::set<std::string> allOptions(kEditorOptions);
  for (const Named& n : named) {
    // "quillstone-cli COMMAND --help", "quillstone-cli help", "--version".
    if (n.command.empty() || (n.command[0] >= 'A' && n.command[0] <= 'Z')) continue;
    if (n.command == "help" || n.command == "--version") {
      std::ostringstream out, err;
      EXPECT_EQ(RunCli({n.command}, out, err), 0) << n.line;
      continue;
    }
    const CommandEntry* command = FindCommand(n.command);
    std::set<std::string> takes;
    if (command != nullptr) {
      for (const OptionWord& o : WordsOf(*command).options) takes.insert(o.name);
    } else {
      ADD_FAILURE() << "the guide names no command of the program: quillstone-cli " << n.line;
      continue;
    }
    allOptions.insert(takes.begin(), takes.end());
    for (const std::string& option : n.options) {
      EXPECT_EQ(takes.count(option), 1u) << n.command << " takes no " << option << ": quillstone-cli " << n.line;
    }
  }
  // Options the text names elsewhere ("`--fail-on any`") are some command's.
  const std::string guide = Guide();
  static const std::regex kOption("`(--[a-z][a-z-]*)");
  for (std::sregex_iterator it(guide.begin(), guide.end(), kOption), end; it != end; ++it) {
    EXPECT_EQ(allOptions.count((*it)[1]), 1u) << "no command takes " << (*it)[1];
  }
}

}  // namespace
}  // namespace qst::cli
