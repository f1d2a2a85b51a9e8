// kestrune-cli solve: build a spot, solve it to a target exploitability, report the result.
#pragma once

#include <string>
#include <vector>

namespace Kestrune::Cli {

// Runs `solve [SPOT.json|-] [--target PCT] [--max-iterations N] [--threads N] [--quiet]`.
// Answers the process exit status: 0 solved (or stopped by Ctrl-C), 1 engine failure,
// 2 invalid input (nothing on standard output).
// With --save FILE [--browse] the solved tree is written to a solution file afterwards, and the
// answer gains "saved": {path, kind, bytes, seconds, cpuSeconds}.
int runSolve(const std::vector<std::string>& args);

// Runs `open FILE [--node PATH]... [--target PCT] [--max-iterations N] [--threads N] [--scalar]
// [--quiet] [--save FILE [--browse]]`: opens a solution file and prints its header ({path, kind,
// applicationVersion, iterations, exploitability, payload}, with openSeconds, openCpuSeconds and
// peakRssBytes).
// With --target or --max-iterations it resumes solving the opened tree as solve does (progress,
// Ctrl-C) until it is below the target or has run N more iterations (each limit that is given;
// --max-iterations alone runs N more even past the spot's target), and adds "resumed":
// {exploitability, iterations, solveSeconds}. Then the records of the
// nodes asked for, and with --save the tree written again ("saved"). Exit status 0; 2 for bad
// arguments, a file that cannot be opened, or a browse file asked to resume or to be saved as a
// full one (named on standard error, nothing on standard output); 1 when its tree does not fit in
// memory or the solve or the save fails.
int runOpen(const std::vector<std::string>& args);

}  // namespace Kestrune::Cli
