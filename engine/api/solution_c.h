// Flat entry points for solution files: saving a solver's tree and opening one again.
//
// As everywhere at this boundary, no exception leaves; failures answer false or null and write
// the reason, one line, into the caller's error buffer (NUL-terminated, cut to its capacity), so
// that the caller can show the user what went wrong with the file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/api/spot_record.h"

namespace Kestrune {
class PostFlopGTOSolver;
class SolutionFileReader;
}  // namespace Kestrune

extern "C" {

// What a solution file's header says. The strings belong to the reader and live as long as it.
struct SolutionFileInfo_C {
    const char* applicationVersion;
    const char* spotPayload;  // the spot's JSON text, as it was saved
    bool isomorphism;
    uint8_t kind;  // 0 = full (can resume), 1 = browse (reading only)
    uint64_t iterations;
    double exploitability;  // % of the starting pot
};

// Writes solver's tree to path (kind 0 full, 1 browse), atomically. spotPayload: the JSON text the
// tree was built from. cancel (may be null): set from any thread, the save gives up at its next
// write. False with the reason in error when there is no tree, a solve runs, the kind is unknown,
// the save was cancelled or the file cannot be written (an earlier file at path is then
// untouched, and no temporary file is left beside it).
bool savePostFlopSolution_C(Kestrune::PostFlopGTOSolver* solver, const char* path, uint8_t kind,
                            const char* spotPayload, const char* applicationVersion, const std::atomic<bool>* cancel,
                            char* error, size_t errorCapacity);

// Opens path and checks the whole file (format, version, size, checksum); a reader to pass to
// solutionFileInfo_C and loadPostFlopSolution_C, released with closeSolutionFile_C. Null with
// the reason in error.
Kestrune::SolutionFileReader* openSolutionFile_C(const char* path, char* error, size_t errorCapacity);

// Fills info from the reader's header. Null arguments do nothing.
void solutionFileInfo_C(const Kestrune::SolutionFileReader* reader, SolutionFileInfo_C* info);

// Called by loadPostFlopSolution_C once the file has passed every check that needs no tree, just
// before the solver's tree is replaced; user is the caller's.
typedef void (*SolutionReadyCallback_C)(void* user);

// Replaces solver's tree with the file's (the caller has parsed and checked the header's spot
// into record): first, touching nothing, counts the record's tree and refuses a body written from
// another tree (files with a fingerprint) and a tree that cannot fit in the memory left ("out of
// memory: ..."); then calls ready (may be null); then builds the tree and fills it from the body.
// False with the reason in error; *treeKept (may be null) then tells whether the solver still
// holds the tree it had (a refusal before the build) or none.
bool loadPostFlopSolution_C(Kestrune::PostFlopGTOSolver* solver, Kestrune::SolutionFileReader* reader,
                            const PostFlopSpotRecord_C* record, SolutionReadyCallback_C ready, void* user,
                            bool* treeKept, char* error, size_t errorCapacity);

// Releases a reader; null does nothing.
void closeSolutionFile_C(Kestrune::SolutionFileReader* reader);

// The solver's tree came from a browse file and cannot be solved further. Null: false.
bool getSolverBrowseOnly_C(const Kestrune::PostFlopGTOSolver* solver);

}  // extern "C"
