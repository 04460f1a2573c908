// quillstone-cli's commands, callable in-process so tests can run them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qst::cli {

// Runs one command line (without the program name); returns the exit code.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qst::cli
