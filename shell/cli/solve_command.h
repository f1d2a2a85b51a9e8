// kestrune-cli solve: build a spot, solve it to a target exploitability, report the result.
#pragma once

#include <string>
#include <vector>

namespace Kestrune::Cli {

// Runs `solve [SPOT.json|-] [--target PCT] [--max-iterations N] [--threads N] [--quiet]`.
// Answers the process exit status: 0 solved (or stopped by Ctrl-C), 1 engine failure,
// 2 invalid input (nothing on standard output).
// With --save FILE [--browse] the solved tree is written to a solution file afterwards, and the
// answer gains "saved": {path, kind, bytes}.
int runSolve(const std::vector<std::string>& args);

// Runs `open FILE [--node PATH]...`: opens a solution file and prints its header ({path, kind,
// applicationVersion, iterations, exploitability, payload}) with the records of the nodes asked
// for. Exit status 0, 2 for a file that cannot be opened (named on standard error), 1 when its
// tree does not fit in memory.
int runOpen(const std::vector<std::string>& args);

}  // namespace Kestrune::Cli
