// Saving a solved tree and opening it again.
#include <chrono>
#include <stdexcept>
#include <string>

#include "engine/api/post_flop_gto_solver.h"
#include "engine/storage/solution_body.h"

namespace Kestrune {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Brotli quality of the body: the fastest setting. Learning buffers are noisy floats that
// higher qualities shrink only a little, at many times the cost.
constexpr int kBodyQuality = 0;

}  // namespace

void PostFlopGTOSolver::saveSolution(const std::string& path, SolutionKind kind, const std::string& spotPayload,
                                     const std::string& applicationVersion) {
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
    SolutionFileWriter writer(path, header, kBodyQuality);
    writeSolutionBody(root, kind, writer);
    writer.commit();
    m_log.info("Solution saved: " + std::to_string(size.bytes) + " bytes of tree state in " +
              std::to_string(secondsSince(start)) + " s");
}

void PostFlopGTOSolver::openSolution(SolutionFileReader& reader, const PostFlopStartingGameState& startingState) {
    if (m_solving.load()) throw std::runtime_error("cannot open a solution while a solve is running; stop it first");
    const SolutionHeader& header = reader.header();
    const auto start = std::chrono::steady_clock::now();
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
