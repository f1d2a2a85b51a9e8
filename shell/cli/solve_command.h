// kestrune-cli solve: build a spot, solve it to a target exploitability, report the result.
#pragma once

#include <string>
#include <vector>

namespace Kestrune::Cli {

// Runs `solve [SPOT.json|-] [--target PCT] [--max-iterations N] [--threads N] [--quiet]`.
// Answers the process exit status: 0 solved (or stopped by Ctrl-C), 1 engine failure,
// 2 invalid input (nothing on standard output).
int runSolve(const std::vector<std::string>& args);

}  // namespace Kestrune::Cli
