// Runs quillstone-cli's commands in the test process and keeps what they
// print.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace qst::test {

struct CliResult {
  int code;
  std::string out;
  std::string err;
};

inline CliResult RunCliCaptured(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = cli::RunCli(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace qst::test
