// Saving a solved tree and opening it again.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/base/system_memory.h"
#include "engine/storage/solution_body.h"

namespace Kestrune {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Brotli quality of the body: the fastest setting. Learning buffers are noisy floats that
// higher qualities shrink only a little, at many times the cost.
constexpr int kBodyQuality = 0;

std::string gigabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

}  // namespace

void PostFlopGTOSolver::saveSolution(const std::string& path, SolutionKind kind, const std::string& spotPayload,
                                     const std::string& applicationVersion, const std::atomic<bool>* cancel) {
    const PostFlopPlayerActionNode& root = rootNode();
    if (m_solving.load()) throw std::runtime_error("cannot save while a solve is running; stop it first");
    // Its stand-in regrets would make a file that resumes as if it were the solve's own.
    if (m_browseOnly && kind == SolutionKind::FULL) {
        throw std::invalid_argument(
            "this tree was opened from a browse file, which keeps no regrets: it can only be saved as a browse "
            "file");
    }
    const auto start = std::chrono::steady_clock::now();
    const SolutionBodySize size = solutionBodySize(root, kind);
    SolutionHeader header;
    header.applicationVersion = applicationVersion;
    header.spotPayload = spotPayload;
    header.isomorphism = m_isomorphism.isomorphismsInitialized();
    header.kind = kind;
    header.iterations = m_iterationCount.load();
    header.exploitability = m_exploitability.load();
    header.decisionNodes = size.decisionNodes;
    header.rawBodyBytes = size.bytes;
    header.tree = treeFingerprint(buildCounters());
    SolutionFileWriter writer(path, header, kBodyQuality, cancel);
    writeSolutionBody(root, kind, writer);
    writer.commit();
    m_log.info("Solution saved: " + std::to_string(size.bytes) + " bytes of tree state in " +
              std::to_string(secondsSince(start)) + " s");
}

void PostFlopGTOSolver::openSolution(SolutionFileReader& reader, const PostFlopStartingGameState& startingState,
                                     const OpenSolutionOptions& options) {
    if (m_solving.load()) throw std::runtime_error("cannot open a solution while a solve is running; stop it first");
    const SolutionHeader& header = reader.header();
    const auto start = std::chrono::steady_clock::now();

    // Everything that needs no tree first: a refusal here leaves the current one as it was.
    const std::atomic<bool> neverCancelled{false};
    const BuildCounters counted = countTree(startingState, header.isomorphism, neverCancelled);
    if (header.tree && *header.tree != treeFingerprint(counted)) {
        throw SolutionFileError("the body does not belong to the file's spot: it was written from a tree of " +
                                std::to_string(header.tree->decisionNodes) + " decision nodes and " +
                                std::to_string(header.tree->actionHandEntries) +
                                " action x hand entries, the spot's tree has " + std::to_string(counted.decisionNodes) +
                                " and " + std::to_string(counted.actionHandEntries));
    }
    const std::uint64_t needed = memoryEstimate(counted);
    const std::uint64_t free = options.availableBytes.value_or(availableMemoryBytes());
    const std::uint64_t current = m_root != nullptr ? memoryEstimate(buildCounters()) : 0;
    const std::uint64_t room = free > std::numeric_limits<std::uint64_t>::max() - current ? free : free + current;
    if (needed > room) {
        throw std::runtime_error("out of memory: the tree of the file's spot needs " + gigabytes(needed) + ", only " +
                                 gigabytes(room) + " can be had");
    }
    if (options.ready) options.ready();

    buildTree(startingState, header.isomorphism);
    try {
        createNodeBlocks();
        readSolutionBody(*m_root, header.kind, reader, m_memory.get());
        reader.finish();
    } catch (...) {
        reset();
        throw;
    }
    m_iterationCount = header.iterations;
    m_exploitability = header.exploitability;
    m_browseOnly = header.kind == SolutionKind::BROWSE;
    m_log.info("Solution opened in " + std::to_string(secondsSince(start)) + " s");
}

}  // namespace Kestrune
