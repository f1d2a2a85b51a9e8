#include "engine/solving/train.h"

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <tbb/task_group.h>

#include "engine/solving/iteration_estimate.h"
#include "engine/solving/two_player_best_response.h"
#include "engine/solving/two_player_cfr.h"
#include "engine/base/log.h"

namespace Kestrune {
namespace {

using Clock = std::chrono::steady_clock;
using FloatArray = AlignedDynamicFixedArray<float>;

// A negative entry marks a combination without a hand index, so a table of 0, -1, 1, -1 gives 2.
std::size_t handCount(const ReverseLookUp& lookUp) {
    std::size_t n = 0;
    for (const auto h : lookUp) n += h >= 0;
    return n;
}

// Range weights by hand index.
FloatArray reachArray(const Range& range, const ReverseLookUp& lookUp) {
    // Sized by the number of indexed hands, so the table's non-negative entries must run from 0 to
    // one below that count.
    FloatArray reach(handCount(lookUp));
    for (const auto& [hand, weight] : range) {
        const std::int16_t h = lookUp[canonicalIndex(hand[0], hand[1])];
        if (h < 0) continue;
        reach.at(static_cast<std::size_t>(h)) = weight;
    }
    return reach;
}

// Belongs to one solve. The two vectors grow together, entry i of one matching entry i of the
// other, and feed the iteration estimate.
struct Measurements {
    std::vector<double> exploitability;
    std::vector<double> iterations;
    double elapsedNanoseconds = 0;
    std::optional<double> estimateSeconds;  // none until this solve's first estimate
};

void runLoop(const TrainInputs& in, const Clock::time_point start) {
    const PostFlopStartingGameState& state = *in.startingState;
    const FloatArray oopReach = reachArray(state.oopRange(), *in.oopLookUp);
    const FloatArray ipReach = reachArray(state.ipRange(), *in.ipLookUp);
    const std::size_t oopHands = oopReach.size();
    const std::size_t ipHands = ipReach.size();
    const WalkPosition root = WalkPosition::root(state);
    FirstError errors;
    Measurements m;
    // Showdowns without rake run from per-board plans, made for the boards the walks deal; with
    // rake the three-pass sweep needs none.
    std::unique_ptr<const ShowdownPlans> plans;
    if (state.rake() == 0) {
        plans = in.isomorphism != nullptr
                    ? std::make_unique<const ShowdownPlans>(*in.strengths, *in.isomorphism, root.board)
                    : std::make_unique<const ShowdownPlans>(*in.strengths);
    }

    in.exited->store(false);
    std::uint64_t lockVersion = in.locks != nullptr ? in.locks->current().version : 0;
    while (!in.stop->load()) {
        const std::uint64_t t = in.iteration->load();
        if (in.maxIterations != 0 && t >= in.maxIterations) break;
        if (in.target != 0 && !(in.exploitability->load() - 0.01 >= in.target)) break;
        const auto t0 = Clock::now();
        // The locks of this iteration; the history measured another game once they changed.
        PublishedNodeLocks::Snapshot locks;
        if (in.locks != nullptr) {
            locks = in.locks->current();
            if (locks.version != lockVersion) {
                lockVersion = locks.version;
                m.exploitability.clear();
                m.iterations.clear();
                m.estimateSeconds.reset();
            }
        }
        const NodeLocks* locked = locks.locks != nullptr && !locks.locks->empty() ? locks.locks.get() : nullptr;
        if (in.callback) in.callback({measuredExploitability(in.exploitability->load()), m.estimateSeconds, false});

        CFRWalk walk;
        walk.strengths = in.strengths;
        walk.isomorphism = in.isomorphism;
        walk.discount = discountParamsFor(t);
        walk.rake = static_cast<float>(state.rake());
        walk.rakeCap = static_cast<float>(state.rakeCap());
        walk.vectorSwitch = in.vectorSwitch;
        walk.errors = &errors;
        walk.memory = in.memory;
        walk.showdownPlans = plans.get();
        walk.locks = locked;
        FloatArray oopValues(oopHands);
        FloatArray ipValues(ipHands);

        in.arena->execute([&] {
            // OOP walks first; IP's walk then sees the regrets OOP's walk has just updated.
            const auto walkFor = [&](Player traverser, float* values) {
                if (errors.failed()) return;
                const bool oop = traverser == OOP;
                CFRWalk w = walk;
                w.traverser = traverser;
                w.traverserHands = oop ? oopHands : ipHands;
                w.opponentHands = oop ? ipHands : oopHands;
                w.traverserLookUp = oop ? in.oopLookUp : in.ipLookUp;
                w.opponentLookUp = oop ? in.ipLookUp : in.oopLookUp;
                TwoPlayerCFR::cfr(w, values, in.root, root, oop ? ipReach.data() : oopReach.data());
            };
            walkFor(OOP, oopValues.data());
            walkFor(IP, ipValues.data());
            const bool measure = t % 10 == 0 || (in.maxIterations != 0 && t + 1 == in.maxIterations);
            if (errors.failed() || !measure) return;
            ExploitabilityInputs e;
            e.root = in.root;
            e.startingState = &state;
            e.oopLookUp = in.oopLookUp;
            e.ipLookUp = in.ipLookUp;
            e.oopWeights = oopReach.data();
            e.ipWeights = ipReach.data();
            e.oopHands = oopHands;
            e.ipHands = ipHands;
            e.strengths = in.strengths;
            e.isomorphism = in.isomorphism;
            e.totalMatchupWeight = in.totalMatchupWeight;
            e.vectorSwitch = in.vectorSwitch;
            e.showdownPlans = plans.get();
            e.locks = locked;
            const double raw = TwoPlayerBestResponse::calculateExploitability(e, errors);
            const double exploitability = raw / static_cast<double>(state.startingPot()) * 100;
            const auto store = [&] { in.exploitability->store(exploitability); };
            if (in.locks == nullptr) {
                store();
            } else if (!in.locks->ifCurrent(locks.version, store)) {
                return;  // measured under locks that have changed since
            }
            if (t == 0 || in.target == 0) return;
            if (!m.exploitability.empty() && m.exploitability.back() < exploitability) return;
            m.exploitability.push_back(exploitability);
            m.iterations.push_back(static_cast<double>(t));
            const std::uint64_t est = estimatedIterations(in.target, m.exploitability, m.iterations);
            m.estimateSeconds = remainingSeconds(m.elapsedNanoseconds / static_cast<double>(t) / 1e9, est, t);
        });

        if (errors.failed()) {
            throw std::runtime_error("TwoPlayerCFR()::train() - An exception was thrown whilst solving: " +
                                     errors.message());
        }
        in.iteration->fetch_add(1);
        m.elapsedNanoseconds += static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
    }

    const LogSink& log = in.log != nullptr ? *in.log : Log::process();
    log.info("Iterations Run: " + std::to_string(in.iteration->load()));
    in.memory->tracker.printAll(log);
    log.info("Solve time: " + std::to_string(std::chrono::duration<double, std::milli>(Clock::now() - start).count()) +
             " ms");
    in.exited->store(true);
    // The final report is the loop's last access to the solver's state: it may start another solve.
    const std::optional<double> exploitability = measuredExploitability(in.exploitability->load());
    const bool reached = exploitability && *exploitability <= in.target;
    if (in.callback) in.callback({exploitability, reached ? std::optional<double>(0.0) : m.estimateSeconds, true});
}

}  // namespace

void train(const TrainInputs& in) {
    const auto start = Clock::now();
    try {
        in.memory->tracker.resetALl();
        runLoop(in, start);
    } catch (const std::bad_alloc&) {
        // This handler must precede the std::exception one, its base class, or running out of
        // memory would reach the caller as a std::runtime_error.
        in.exited->store(true);
        throw;
    } catch (const std::exception& e) {
        in.exited->store(true);
        throw std::runtime_error(std::string("Solver has thrown an error: ") + e.what());
    } catch (...) {
        in.exited->store(true);
        throw std::runtime_error("Solver has thrown an error: unknown exception");
    }
}

}  // namespace Kestrune
