#include "host/protocol/validation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/cards/canonical_hands.h"
#include "engine/cards/range_text.h"
#include "engine/spot/post_flop_starting_game_state.h"
#include "host/protocol/default_spot.h"

namespace Kestrune::Host {
namespace {

// JSON text keeps numbers short, 0.5 instead of the 0.500000 of std::to_string; NaN and infinity
// come out as null.
std::string numberText(double v) { return nlohmann::json(v).dump(); }

void checkRange(const std::vector<double>& weights, const char* name, const std::vector<std::uint8_t>& board,
                bool boardValid, std::vector<std::string>& out) {
    // Must come first: the loop over g_canonicalList below indexes weights up to kNumCombinations.
    if (weights.size() != kNumCombinations) {
        out.push_back(std::string(name) + ": expected " + std::to_string(kNumCombinations) + " weights, got " +
                      std::to_string(weights.size()));
        return;
    }
    bool anyPositive = false;
    bool inBounds = true;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double w = weights[i];
        // Written as a negation so that NaN, which fails both comparisons, is refused too.
        if (!(w >= 0 && w <= 1)) {
            out.push_back(std::string(name) + "[" + std::to_string(i) + "]: weight " + numberText(w) +
                          " is outside [0, 1]");
            inBounds = false;
        }
        // A weight above 1 still counts as positive, so a range holding only 1.5 gets the bounds
        // message but not the "every weight is 0" one.
        anyPositive = anyPositive || w > 0;
    }
    if (!anyPositive) {
        out.push_back(std::string(name) + ": every weight is 0; the range holds no hand");
        return;
    }
    // With a weight out of bounds or a bad board, the blocking test would only add a misleading
    // message to those already given.
    if (!inBounds || !boardValid) return;
    // The engine keeps weights of 0.01 and more; at least one such combination must avoid the board.
    std::vector<CardValue> cards;
    for (const std::uint8_t c : board) cards.push_back(static_cast<CardValue>(c));
    for (int i = 0; i < kNumCombinations; ++i) {
        // One hand is enough. A range with 0.005 everywhere passes the positive test above but
        // never returns here, so it ends in the message below.
        if (weights[i] >= 0.01 && !isBlocked(g_canonicalList[i], cards.data(), cards.size())) return;
    }
    out.push_back(std::string(name) +
                  ": the board blocks the whole range (no hand of weight 0.01 or more avoids the board cards)");
}

// True when some OOP hand and some IP hand, both kept by the engine and both off the board,
// share no card: otherwise there is nothing to solve.
bool rangesCanMeet(const std::vector<double>& oop, const std::vector<double>& ip, const std::vector<std::uint8_t>& board) {
    // Expects two full-length ranges and a valid board; it checks neither itself.
    std::vector<CardValue> cards;
    for (const std::uint8_t c : board) cards.push_back(static_cast<CardValue>(c));
    // Gathered once, so the IP hands are not tested against the board again for each OOP hand.
    std::vector<int> ipHands;
    for (int j = 0; j < kNumCombinations; ++j) {
        if (ip[j] >= 0.01 && !isBlocked(g_canonicalList[j], cards.data(), cards.size())) ipHands.push_back(j);
    }
    for (int i = 0; i < kNumCombinations; ++i) {
        if (oop[i] < 0.01 || isBlocked(g_canonicalList[i], cards.data(), cards.size())) continue;
        for (const int j : ipHands) {
            // The first disjoint pair settles it. If both ranges hold just the same single
            // combination, no pair is disjoint and the answer is false.
            if (!handsOverlap(g_canonicalList[i], g_canonicalList[j])) return true;
        }
    }
    return false;
}

// Every size must be greater than 0: a size of 0 would put a one-chip bet into the tree, which
// nobody asked for. A list with no size at all offers no bet of that kind.
void checkSizes(const std::vector<Bet>& bets, const char* name, std::vector<std::string>& out) {
    if (bets.empty()) out.push_back(std::string(name) + ": needs at least one size greater than 0");
    // The loop reads sizes[i] beside bets[i], so it relies on one parsed size per bet, in the same
    // order.
    const std::vector<double> sizes = parse_bets(bets);
    for (std::size_t i = 0; i < bets.size(); ++i) {
        const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
        if (!(bets[i].value > 0)) {
            out.push_back(where + ": must be greater than 0");
        } else if (!(sizes[i] > 0)) {
            // Reached only by a positive multiplier, so an entry gets at most one message.
            out.push_back(where + ": the multiplier " + numberText(bets[i].value) + " gives a size of 0");
        }
    }
}

constexpr double kFrequencyTolerance = 1e-6;

// The combinations hands names ("all": every one), or the reason it names none.
bool namedCombos(const std::string& hands, std::array<double, kNumCombinations>& named, std::string& problem) {
    if (hands == "all") {
        named.fill(1);
        return true;
    }
    if (hands.find(':') != std::string::npos) {
        problem = "a lock names hands without weights (\"KK:0.5\"); every hand it names plays its frequencies";
        return false;
    }
    StringConversion::RangeTextError error;
    if (!StringConversion::readRangeText(hands, named, error)) {
        problem = describe(error);
        return false;
    }
    if (std::none_of(named.begin(), named.end(), [](double w) { return w > 0; })) {
        problem = "names no hand (\"all\", or range text such as \"AA,KK,AKs,AhKd\")";
        return false;
    }
    return true;
}

}  // namespace

std::string pathText(const std::vector<std::uint64_t>& path) {
    std::string text = "[";
    for (std::size_t i = 0; i < path.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(path[i]);
    return text + "]";
}

std::vector<std::string> nodeLockProblems(const NodeLockSpec& lock, const std::string& where) {
    std::vector<std::string> out;
    const std::string dot = where.empty() ? "" : where + ".";
    if (lock.set.empty()) out.push_back(dot + "set: needs at least one entry {\"hands\", \"frequencies\"}");
    for (std::size_t i = 0; i < lock.set.size(); ++i) {
        const NodeLockEntry& e = lock.set[i];
        const std::string at = dot + "set[" + std::to_string(i) + "]";
        std::array<double, kNumCombinations> named{};
        std::string problem;
        if (!namedCombos(e.hands, named, problem)) out.push_back(at + ".hands: " + problem);
        const std::vector<double>& f = e.frequencies;
        if (f.empty()) {
            out.push_back(at + ".frequencies: needs one frequency per action of the node");
            continue;
        }
        if (i > 0 && f.size() != lock.set[0].frequencies.size()) {
            out.push_back(at + ".frequencies: " + std::to_string(f.size()) + " frequencies, set[0] has " +
                          std::to_string(lock.set[0].frequencies.size()));
        }
        double sum = 0;
        bool signs = true;
        for (std::size_t a = 0; a < f.size(); ++a) {
            if (!(f[a] >= 0) || !std::isfinite(f[a])) {
                out.push_back(at + ".frequencies[" + std::to_string(a) + "]: must not be negative, got " +
                              numberText(f[a]));
                signs = false;
            }
            sum += f[a];
        }
        if (signs && !(std::abs(sum - 1) <= kFrequencyTolerance)) {
            out.push_back(at + ".frequencies: must sum to 1, they sum to " + numberText(sum));
        }
    }
    return out;
}

LockedCombos lockedCombos(const NodeLockSpec& lock) {
    LockedCombos out;
    out.actions = lock.set.empty() ? 0 : lock.set.front().frequencies.size();
    out.locked.assign(kNumCombinations, 0);
    out.frequencies.assign(kNumCombinations * out.actions, 0.0);
    for (const NodeLockEntry& e : lock.set) {
        std::array<double, kNumCombinations> named{};
        std::string problem;
        if (!namedCombos(e.hands, named, problem)) continue;
        for (int c = 0; c < kNumCombinations; ++c) {
            if (!(named[c] > 0)) continue;
            out.locked[c] = 1;
            for (std::size_t a = 0; a < out.actions && a < e.frequencies.size(); ++a) {
                out.frequencies[c * out.actions + a] = e.frequencies[a];
            }
        }
    }
    return out;
}

std::vector<std::string> validationProblems(const IPostFlopStartingParameters& p) {
    std::vector<std::string> out;

    bool boardValid = true;
    if (p.board.size() < 3 || p.board.size() > 5) {
        out.push_back("board: expected 3 to 5 cards, got " + std::to_string(p.board.size()));
        boardValid = false;
    }
    for (std::size_t i = 0; i < p.board.size(); ++i) {
        const int c = p.board[i];
        if (!isRealCard(c)) {
            out.push_back("board[" + std::to_string(i) + "]: " + std::to_string(c) + " is not a card (1-52)");
            boardValid = false;
            continue;
        }
        for (std::size_t k = 0; k < i; ++k) {
            if (p.board[k] == c) {
                out.push_back("board[" + std::to_string(i) + "]: " + cardToString(static_cast<CardValue>(c)) +
                              " is already board[" + std::to_string(k) + "]; a card can be dealt only once");
                boardValid = false;
            }
        }
    }

    const std::size_t rangeProblems = out.size();
    checkRange(p.oopRange, "oopRange", p.board, boardValid, out);
    checkRange(p.ipRange, "ipRange", p.board, boardValid, out);
    if (out.size() == rangeProblems && boardValid && !rangesCanMeet(p.oopRange, p.ipRange, p.board)) {
        out.push_back("ipRange: no hand of it can meet an oopRange hand without sharing a card; there is nothing to solve");
    }

    // Lists of streets already dealt on the board are never used, so they are not checked.
    const std::size_t cards = p.board.size();
    for (const StreetGroup& g : kStreetGroups) {
        const bool used = (g.street == 0 && cards == 3) || (g.street == 1 && (cards == 3 || cards == 4)) || g.street == 2;
        if (!used) continue;
        checkSizes((p.*g.member).bets, g.names.bets, out);
        checkSizes((p.*g.member).raises, g.names.raises, out);
    }

    // The engine's limit, so that what passes here can be built.
    const auto chips = [&out](const char* name, std::uint64_t amount) {
        if (amount == 0) out.push_back(std::string(name) + ": must be greater than 0");
        if (amount > kMaxChips) {
            out.push_back(std::string(name) + ": must be at most " + std::to_string(kMaxChips) + " chips, got " +
                          std::to_string(amount));
        }
    };
    chips("startingPot", p.startingPot);
    chips("effectiveStack", p.effectiveStack);
    if (!(p.rake >= 0)) out.push_back("rake: must not be negative, got " + numberText(p.rake));
    if (!(p.allInThreshold >= 0)) out.push_back("allInThreshold: must not be negative, got " + numberText(p.allInThreshold));
    if (!(p.mergingThreshold >= 0)) {
        out.push_back("mergingThreshold: must not be negative, got " + numberText(p.mergingThreshold));
    }
    for (std::size_t i = 0; i < p.nodeLocks.size(); ++i) {
        const std::string where = "nodeLocks[" + std::to_string(i) + "]";
        const std::vector<std::string> problems = nodeLockProblems(p.nodeLocks[i], where);
        out.insert(out.end(), problems.begin(), problems.end());
        for (std::size_t k = 0; k < i; ++k) {
            if (p.nodeLocks[k].path == p.nodeLocks[i].path) {
                out.push_back(where + ".path: " + pathText(p.nodeLocks[i].path) + " is locked already by nodeLocks[" +
                              std::to_string(k) + "]");
                break;
            }
        }
    }
    return out;
}

bool validate_starting_params(const IPostFlopStartingParameters& params) { return validationProblems(params).empty(); }

}  // namespace Kestrune::Host
