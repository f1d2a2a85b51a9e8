// Saving the session's tree to a solution file and opening one into it.
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/api/solution_c.h"
#include "engine/api/solve_c.h"
#include "host/protocol/validation.h"
#include "host/session/process_commands.h"
#include "host/session/session.h"
#include "host/session/spot_record.h"

namespace Kestrune::Host {
namespace {

// Handed to the engine with each save. open_solution answers the version read from the file, which
// can differ from this one.
constexpr const char* kApplicationVersion = "4.0.0";
constexpr std::size_t kErrorCapacity = 512;

// Reverses the number save_solution passes to the engine: 0 is full, and anything else reads as
// browse.
const char* kindName(std::uint8_t kind) { return kind == 0 ? "full" : "browse"; }

// A reader of the engine's, released however the command ends.
struct OpenFile {
    SolutionFileReader* reader = nullptr;
    ~OpenFile() { closeSolutionFile_C(reader); }
};

// The tree a file opens into is built with the hand table: made here, once the file has passed
// every check that needs no table, if nobody has asked for it yet. user: the environment.
void makeHandTable(void* user) {
    auto& environment = *static_cast<SessionEnvironment*>(user);
    if (environment.lookUpTableGenerated().load()) return;
    generate_hand_look_up_table(environment);
    while (!environment.lookUpTableGenerated().load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

CommandResult Session::save_solution(const std::string& path, SolutionKindName kind) {
    const char* refusal = nullptr;
    withEntry([&](Solver& s, SolverActivity& a) {
        if (a.building) {
            refusal = "A tree build or an opening file is running; wait for it to finish";
        } else if (!s.treeBuilt) {
            refusal = "No tree has been built; build or open one before saving";
        } else if (a.solving) {
            refusal = "A solve is running; stop it before saving";
        } else if (a.saving) {
            refusal = "A save is already running";
        } else if (a.resetting) {
            refusal = "The solver state is being started over; wait for it to finish";
        } else {
            a.saving = true;
            m_saveCancel = false;
        }
    });
    if (refusal != nullptr) return CommandResult::failure(refusal);
    IPostFlopStartingParameters spot;
    withEntry([&](Solver& s, SolverActivity&) { spot = s.startingParams; });
    char error[kErrorCapacity] = "";
    const bool saved =
        savePostFlopSolution_C(m_entry.engine, path.c_str(), kind == SolutionKindName::BROWSE ? 1 : 0,
                               toJson(spot).dump().c_str(), kApplicationVersion, &m_saveCancel, error, sizeof error);
    withEntry([](Solver&, SolverActivity& a) { a.saving = false; });
    if (!saved) return CommandResult::failure("Could not save the solution: " + std::string(error));
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    nlohmann::ordered_json answer;
    answer["path"] = path;
    answer["kind"] = kind == SolutionKindName::BROWSE ? "browse" : "full";
    answer["bytes"] = ec ? 0 : bytes;
    return CommandResult::success(std::move(answer));
}

CommandResult Session::cancel_save_solution() {
    bool running = false;
    withEntry([&](Solver&, SolverActivity& a) {
        running = a.saving;
        if (running) m_saveCancel = true;
    });
    return CommandResult::success(running);
}

CommandResult Session::open_solution(const std::string& path) {
    // The whole file is read and checked, its spot validated, and the spot's tree counted against
    // the file's own counts and the memory left, before anything heavy is made (the hand table,
    // the tree) and before the current tree is touched: a file that is refused there leaves
    // everything as it was.
    OpenFile file;
    char error[kErrorCapacity] = "";
    file.reader = openSolutionFile_C(path.c_str(), error, sizeof error);
    if (file.reader == nullptr) return CommandResult::failure("Could not open the solution: " + std::string(error));
    SolutionFileInfo_C info{};
    solutionFileInfo_C(file.reader, &info);
    nlohmann::json spotJson;
    std::string problem;
    if (!readJsonText(info.spotPayload, spotJson, problem)) {
        return CommandResult::failure("Could not open the solution: its spot is not valid JSON: " + problem);
    }
    IPostFlopStartingParameters spot;
    std::vector<std::string> problems;
    if (!fromJson(spotJson, spot, problems) || !(problems = validationProblems(spot)).empty()) {
        std::string text;
        for (std::size_t i = 0; i < problems.size(); ++i) text += (i == 0 ? "" : "; ") + problems[i];
        return CommandResult::failure("Could not open the solution: its spot is invalid: " + text);
    }

    const char* refusal = nullptr;
    withEntry([&](Solver&, SolverActivity& a) {
        if (a.building) {
            refusal = "A tree build or an opening file is running; wait for it to finish";
        } else if (a.solving) {
            refusal = "A solve is running; stop it before opening a solution";
        } else if (a.saving) {
            refusal = "A save is running; wait for it to finish";
        } else {
            // Queries and solves wait while it is set; the tree stays built until it is replaced.
            a.building = true;
        }
    });
    if (refusal != nullptr) return CommandResult::failure(refusal);
    cancelEstimationsAndWait();
    waitFor([](const Solver&, const SolverActivity& a) {
        return a.estimations == 0 && a.queries == 0 && a.lockEdits == 0;
    });

    const OwnedSpotRecord record(spot);
    bool treeKept = false;
    const bool loaded = loadPostFlopSolution_C(m_entry.engine, file.reader, &record.record(), &makeHandTable,
                                               &m_environment, &treeKept, error, sizeof error);
    // The file's locks go with its tree (and its measurement, made under them).
    const std::optional<std::string> lockFailure =
        loaded ? applyPayloadLocks(spot.nodeLocks) : std::optional<std::string>();
    const bool opened = loaded && !lockFailure;
    withEntry([&](Solver& s, SolverActivity& a) {
        a.building = false;
        if (opened) {
            s.startingParams = spot;
            s.treeBuilt = true;
        } else if (!treeKept) {
            s.treeBuilt = false;
        }
    });
    if (lockFailure) return CommandResult::failure("Could not open the solution: its spot is invalid: " + *lockFailure);
    if (!loaded) return CommandResult::failure("Could not open the solution: " + std::string(error));

    nlohmann::ordered_json answer;
    answer["path"] = path;
    answer["kind"] = kindName(info.kind);
    answer["applicationVersion"] = info.applicationVersion;
    answer["iterations"] = info.iterations;
    answer["exploitability"] = info.exploitability;
    answer["payload"] = toJson(spot);
    return CommandResult::success(std::move(answer));
}

}  // namespace Kestrune::Host
