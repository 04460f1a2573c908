// The world commands of quillstone-cli, each in a file of its own: a name, its
// usage lines and the function that runs it with the whole command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qst::cli {

using CommandFunction = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct CommandEntry {
  const char* name;
  const char* usage;  // lines for the usage text, each ending in "\n"
  CommandFunction run;
};

const std::vector<CommandEntry>& CommandList();

}  // namespace qst::cli
