#include "engine/api/solution_c.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/api/error_buffer.h"
#include "engine/api/post_flop_gto_solver.h"
#include "engine/storage/solution_file.h"

using Kestrune::detail::guardedWithError;

extern "C" {

bool savePostFlopSolution_C(Kestrune::PostFlopGTOSolver* solver, const char* path, uint8_t kind,
                            const char* spotPayload, const char* applicationVersion, const std::atomic<bool>* cancel,
                            char* error, size_t errorCapacity) {
    return guardedWithError(error, errorCapacity, [&] {
        if (solver == nullptr) throw std::invalid_argument("no solver");
        if (path == nullptr || *path == '\0') throw std::invalid_argument("no file name given");
        if (kind > 1)
            throw std::invalid_argument("unknown solution kind " + std::to_string(kind) + " (0 full, 1 browse)");
        solver->saveSolution(path, static_cast<Kestrune::SolutionKind>(kind), spotPayload == nullptr ? "" : spotPayload,
                             applicationVersion == nullptr ? "" : applicationVersion, cancel);
    });
}

Kestrune::SolutionFileReader* openSolutionFile_C(const char* path, char* error, size_t errorCapacity) {
    Kestrune::SolutionFileReader* reader = nullptr;
    guardedWithError(error, errorCapacity, [&] {
        if (path == nullptr || *path == '\0') throw std::invalid_argument("no file name given");
        reader = new Kestrune::SolutionFileReader(path);
    });
    return reader;
}

void solutionFileInfo_C(const Kestrune::SolutionFileReader* reader, SolutionFileInfo_C* info) {
    if (reader == nullptr || info == nullptr) return;
    const Kestrune::SolutionHeader& h = reader->header();
    // Borrowed pointers into the reader's header; they dangle once the reader is closed.
    info->applicationVersion = h.applicationVersion.c_str();
    info->spotPayload = h.spotPayload.c_str();
    info->isomorphism = h.isomorphism;
    info->kind = static_cast<uint8_t>(h.kind);
    info->iterations = h.iterations;
    info->exploitability = h.exploitability;
}

bool loadPostFlopSolution_C(Kestrune::PostFlopGTOSolver* solver, Kestrune::SolutionFileReader* reader,
                            const PostFlopSpotRecord_C* record, SolutionReadyCallback_C ready, void* user,
                            bool* treeKept, char* error, size_t errorCapacity) {
    bool replacing = false;
    const bool loaded = guardedWithError(error, errorCapacity, [&] {
        if (solver == nullptr) throw std::invalid_argument("no solver");
        if (reader == nullptr) throw std::invalid_argument("no solution file");
        if (record == nullptr) throw std::invalid_argument("spot record is null");
        reader->rewind();
        Kestrune::PostFlopGTOSolver::OpenSolutionOptions options;
        options.ready = [&] {
            if (ready != nullptr) ready(user);
            replacing = true;
        };
        solver->openSolution(*reader, Kestrune::startingStateFromRecord(*record), options);
    });
    if (treeKept != nullptr) *treeKept = !loaded && !replacing;
    return loaded;
}

void closeSolutionFile_C(Kestrune::SolutionFileReader* reader) { delete reader; }

bool getSolverBrowseOnly_C(const Kestrune::PostFlopGTOSolver* solver) {
    return solver != nullptr && solver->browseOnly();
}

}  // extern "C"
