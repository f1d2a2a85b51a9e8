#include "engine/cards/range_text.h"

#include <array>
#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Kestrune::StringConversion {
namespace {

// marks[low - 1] for one row; a row's classes differ only by their low rank.
using Row = std::array<bool, 13>;

std::string className(CardRank high, CardRank low, char kind) {
    std::string s{kRankChars[high - 1], kRankChars[low - 1]};
    if (kind != 0) s += kind;
    return s;
}

// Appends the maximal runs of row (ranks 1..count), naming each class with nameOf(rank).
template <typename NameOf>
void appendRuns(std::string& out, const Row& row, int count, NameOf nameOf) {
    int r = 0;
    while (r < count) {
        if (!row[r]) {
            ++r;
            continue;
        }
        // With low ranks 2, 3, 4 and 6 marked in the offsuit ace row, the runs come out as
        // "A2o-A4o, A6o".
        int end = r;
        while (end + 1 < count && row[end + 1]) ++end;
        // out is shared by all rows, so this also separates the first run of a row from the
        // previous row's last.
        if (!out.empty()) out += ", ";
        out += nameOf(static_cast<CardRank>(r + 1));
        if (end > r) {
            out += '-';
            out += nameOf(static_cast<CardRank>(end + 1));
        }
        r = end + 1;
    }
}

}  // namespace

std::string rangeToString(std::span<const IsomorphicHands> hands) {
    Row pairs{};
    // 14 entries let ranks 1-13 index directly; no low rank lies below TWO, so rows 0 and 1 stay
    // empty.
    std::array<Row, 14> suited{};   // indexed by high rank
    std::array<Row, 14> offsuit{};
    for (const IsomorphicHands h : hands) {
        // All combinations of a class share their two ranks, so the first one is enough to find
        // them.
        const Hand& first = g_canonicalList[getPrevNumOfCanonicalHandsFromIsoHand(h)];
        if (first[0] == NUM_OF_CARDS || first[1] == NUM_OF_CARDS) {
            throw std::invalid_argument("cardValue cannot be NUM_OF_CARDS.");
        }
        const CardRank high = rankOf(first[0]);
        const CardRank low = rankOf(first[1]);
        if (high == low) {
            pairs[high - 1] = true;
            continue;
        }
        // The ranks differ here, so a two in first place means that the second card is higher.
        if (high == TWO) throw std::invalid_argument("Hand must be ordered with highest value card first.");
        (isIsoHandSuited(h) ? suited : offsuit)[high][low - 1] = true;
    }

    std::string out;
    appendRuns(out, pairs, 13, [](CardRank r) { return className(r, r, 0); });
    for (int high = ACE; high >= THREE; --high) {
        const auto hr = static_cast<CardRank>(high);
        // Only ranks below the high card are scanned: for THREE the count is 1, leaving just the
        // two.
        appendRuns(out, offsuit[high], high - 1, [hr](CardRank low) { return className(hr, low, 'o'); });
    }
    for (int high = ACE; high >= THREE; --high) {
        const auto hr = static_cast<CardRank>(high);
        appendRuns(out, suited[high], high - 1, [hr](CardRank low) { return className(hr, low, 's'); });
    }
    return out;
}

namespace {

// A starting-hand class as text names it: two ranks (1..13) and "s", "o" or nothing.
struct ClassSpec {
    int high = 0;
    int low = 0;
    char suffix = 0;  // 's', 'o' or 0 (both, for a non-pair)
};

int rankFromChar(char c) {
    const auto pos = kRankChars.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

std::optional<ClassSpec> readClass(std::string_view text) {
    if (text.size() < 2 || text.size() > 3) return std::nullopt;
    const int a = rankFromChar(text[0]);
    const int b = rankFromChar(text[1]);
    if (a == 0 || b == 0) return std::nullopt;
    char suffix = 0;
    if (text.size() == 3) {
        suffix = static_cast<char>(std::tolower(static_cast<unsigned char>(text[2])));
        if (suffix != 's' && suffix != 'o') return std::nullopt;
        if (a == b) return std::nullopt;
    }
    return ClassSpec{std::max(a, b), std::min(a, b), suffix};
}

// Adds the combinations of one class to out.
void addClass(const ClassSpec& c, std::vector<int>& out) {
    for (int i = 0; i < kNumCombinations; ++i) {
        const Hand& h = g_canonicalList[i];
        const int r0 = rankOf(h[0]);
        const int r1 = rankOf(h[1]);
        if (std::max(r0, r1) != c.high || std::min(r0, r1) != c.low) continue;
        const bool suited = suitOf(h[0]) == suitOf(h[1]);
        if ((c.suffix == 's' && !suited) || (c.suffix == 'o' && suited)) continue;
        out.push_back(i);
    }
}

bool isPair(const ClassSpec& c) { return c.high == c.low; }

// Canonical indices of one item (without weight), or the problem.
std::optional<RangeTextProblem> readItem(std::string_view item, std::vector<int>& out) {
    if (item.size() == 4 &&
        kSuitChars.find(static_cast<char>(std::tolower(static_cast<unsigned char>(item[1])))) !=
            std::string_view::npos &&
        kSuitChars.find(static_cast<char>(std::tolower(static_cast<unsigned char>(item[3])))) !=
            std::string_view::npos) {
        const auto a = cardFromString(item.substr(0, 2));
        const auto b = cardFromString(item.substr(2));
        if (!a || !b || item[0] == '1' || item[2] == '1') return RangeTextProblem::UNKNOWN_HAND;
        if (*a == *b) return RangeTextProblem::SAME_CARDS;
        out.push_back(canonicalIndex(*a, *b));
        return std::nullopt;
    }
    if (!item.empty() && item.back() == '+') {
        const auto c = readClass(item.substr(0, item.size() - 1));
        if (!c) return RangeTextProblem::UNKNOWN_HAND;
        if (isPair(*c)) {
            for (int r = c->high; r <= 13; ++r) addClass({r, r, 0}, out);
        } else {
            for (int l = c->low; l < c->high; ++l) addClass({c->high, l, c->suffix}, out);
        }
        return std::nullopt;
    }
    if (const auto dash = item.find('-'); dash != std::string_view::npos) {
        if (item.find('-', dash + 1) != std::string_view::npos) return RangeTextProblem::UNKNOWN_HAND;
        const auto a = readClass(item.substr(0, dash));
        const auto b = readClass(item.substr(dash + 1));
        if (!a || !b) return RangeTextProblem::UNKNOWN_HAND;
        if (isPair(*a) && isPair(*b)) {
            for (int r = std::min(a->high, b->high); r <= std::max(a->high, b->high); ++r) addClass({r, r, 0}, out);
            return std::nullopt;
        }
        if (isPair(*a) || isPair(*b) || a->high != b->high || a->suffix != b->suffix) return RangeTextProblem::BAD_RUN;
        for (int l = std::min(a->low, b->low); l <= std::max(a->low, b->low); ++l)
            addClass({a->high, l, a->suffix}, out);
        return std::nullopt;
    }
    const auto c = readClass(item);
    if (!c) return RangeTextProblem::UNKNOWN_HAND;
    addClass(*c, out);
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// A weight as the range editor reads it: digits with an optional fraction (".5" and "1." too),
// from 0 to 1.
std::optional<double> readWeight(std::string_view text) {
    std::size_t digits = 0;
    std::size_t dots = 0;
    for (const char c : text) {
        if (c == '.') {
            ++dots;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || dots > 1) return std::nullopt;
    const std::string copy(text);
    const double w = std::strtod(copy.c_str(), nullptr);
    if (!(w >= 0 && w <= 1)) return std::nullopt;
    return w;
}

}  // namespace

std::string describe(const RangeTextError& error) {
    const std::string token = "\"" + error.token + "\"";
    switch (error.problem) {
        case RangeTextProblem::BAD_WEIGHT:
            return token + ": the weight after \":\" must be a number from 0 to 1";
        case RangeTextProblem::BAD_RUN:
            return token + ": the two ends of a run must be of one kind and row";
        case RangeTextProblem::SAME_CARDS:
            return token + ": a combination needs two different cards";
        case RangeTextProblem::UNKNOWN_HAND:
            break;
    }
    return token + " is not a starting hand, combination, run or \"+\" form";
}

bool readRangeText(std::string_view text, std::array<double, kNumCombinations>& weights, RangeTextError& error) {
    std::array<double, kNumCombinations> out{};
    std::vector<int> combos;
    while (true) {
        const std::size_t end = text.find_first_of(",;\n");
        const std::string_view token = trim(text.substr(0, end));
        if (!token.empty()) {
            const std::size_t colon = token.find(':');
            const std::string_view item = trim(token.substr(0, colon));
            double weight = 1;
            if (colon != std::string_view::npos) {
                const auto w = readWeight(trim(token.substr(colon + 1)));
                if (!w) {
                    error = {std::string(token), RangeTextProblem::BAD_WEIGHT};
                    return false;
                }
                weight = *w;
            }
            combos.clear();
            if (const auto problem = readItem(item, combos)) {
                error = {std::string(token), *problem};
                return false;
            }
            for (const int c : combos) out[c] = weight;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    weights = out;
    return true;
}

}  // namespace Kestrune::StringConversion
