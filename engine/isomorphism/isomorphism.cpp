#include "engine/isomorphism/isomorphism.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>

namespace Kestrune {

namespace detail {

// Every swap list of a spot exchanges two suits, so the per-card tables name the exchange (an
// index into `rotations`, see exchangeIndex) instead of holding a list each: 0 means no swap.
struct IsomorphismTables {
    IsomorphismMaps maps;
    std::vector<CardValue> representativeTurns;
    std::array<std::vector<CardValue>, kDeckSize> representativeRivers;
    // [player][exchangeIndex(a, b)]: the hand swaps of exchanging suits a and b.
    std::array<std::array<SwapList, 16>, 2> rotations;
    std::array<std::uint8_t, kDeckSize> solverTurnSwaps;
    std::array<std::array<std::uint8_t, kDeckSize>, kDeckSize> solverRiverSwaps;  // [rep. turn - 1][river - 1]
    std::array<std::uint8_t, kDeckSize> viewerTurnSwaps;
    std::array<std::array<std::uint8_t, kDeckSize>, kDeckSize> viewerRiverSwaps;  // [actual turn - 1][river - 1]
};

}  // namespace detail

namespace {

constexpr int kNumSuits = 4;
constexpr int kNoSuit = 0;

const char* const kNoFlopCard = "There must be a flop card to calculate isomorphisms.";
const char* const kNoTurnCard = "There must be a turn card to calculate isomorphisms.";

// Ranks present in each suit, one bit per rank, indexed by suit 1..4 (slot 0 unused).
using SuitPatterns = std::array<std::uint16_t, kNumSuits + 1>;

void checkSuit(SuitRanks s) {
    if (s < CLUB || s > HEART) {
        throw std::invalid_argument("suit " + std::to_string(static_cast<int>(s)) + " is not a suit (1-4)");
    }
}

void checkHand(const Hand& hand) {
    for (const CardValue c : hand) {
        if (c == NUM_OF_CARDS) throw std::invalid_argument("cardValue cannot be NUM_OF_CARDS.");
        if (!isRealCard(c)) throw std::invalid_argument("Input cards are not valid.");
    }
    if (hand[0] == hand[1]) throw std::invalid_argument("The two cards of hand cannot be the same.");
}

// Position of each combination in range, -1 when absent. Validates every entry.
std::array<std::int16_t, kNumCombinations> positionsByCanonicalIndex(const Range& range) {
    std::array<std::int16_t, kNumCombinations> positions;
    positions.fill(-1);
    for (std::size_t i = 0; i < range.size(); ++i) {
        const Hand& hand = range[i].first;
        checkHand(hand);
        std::int16_t& slot = positions[canonicalIndex(hand[0], hand[1])];
        // A list of distinct combinations has at most 1326 entries, so i fits before a repeat.
        if (slot != -1) {
            throw std::invalid_argument("The combination " + cardToString(hand[0]) + cardToString(hand[1]) +
                                        " is listed twice.");
        }
        slot = static_cast<std::int16_t>(i);
    }
    return positions;
}

constexpr CardValue exchangeSuits(CardValue v, SuitRanks a, SuitRanks b) noexcept {
    const SuitRanks s = suitOf(v);
    if (s == a) return withSuit(v, b);
    if (s == b) return withSuit(v, a);
    return v;
}

std::uint16_t exchangedCombination(const Hand& hand, SuitRanks a, SuitRanks b) noexcept {
    return canonicalIndex(exchangeSuits(hand[0], a, b), exchangeSuits(hand[1], a, b));
}

// Slot of the exchange of suits a and b in IsomorphismTables::rotations; 0 (no swap) for a == b.
constexpr std::uint8_t exchangeIndex(SuitRanks a, SuitRanks b) noexcept {
    if (a == b) return 0;
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    return static_cast<std::uint8_t>((lo - 1) * kNumSuits + (hi - 1));
}

SuitPatterns patternsOf(const CardValue* cards, std::size_t n) noexcept {
    SuitPatterns patterns{};
    for (std::size_t i = 0; i < n; ++i) {
        patterns[suitOf(cards[i])] |= static_cast<std::uint16_t>(1u << (rankOf(cards[i]) - 1));
    }
    return patterns;
}

bool allowedPair(const SuitPairTable& allowed, int a, int b) noexcept { return allowed[a - 1][b - 1]; }

// The lowest suit s <= l, other than `excluded`, that shows the same pattern as l and may be
// exchanged with it; l itself when there is none. The exchange of s and l then leaves the cards
// behind the patterns and both ranges unchanged, and never touches the excluded suit.
SuitRanks representativeSuit(int l, const SuitPatterns& patterns, const SuitPairTable& allowed, int excluded) noexcept {
    for (int s = CLUB; s < l; ++s) {
        if (s != excluded && patterns[s] == patterns[l] && allowedPair(allowed, s, l)) return static_cast<SuitRanks>(s);
    }
    return static_cast<SuitRanks>(l);
}

// River row of a flop spot after turn card `turn`.
//
// A river subtree may stand for another only if the exchange that relates them leaves the whole
// history in place: the flop (as a set) and the turn, and with them the reach of every hand coming
// into the river. Equal five-card boards are not enough: on Ad Ks 7h with turn Kc, clubs and
// spades show the same pattern, but exchanging them turns the flop into Ad Kc 7h, on which the
// hands were played differently. So no exchange may involve the turn's suit: rivers of that suit
// stay themselves, and other suits map only among the other suits (whose patterns are the flop's).
//
// A turn T that is not its own representative T' is written in the frame of T' (rivers are
// relabelled by the exchange of the suits of T and T' first).
void fillFlopRiverRow(std::array<CardValue, kDeckSize>& row, CardValue turn, CardValue repTurn, const SuitPatterns& flop,
                      const SuitPairTable& allowed) {
    const int w = suitOf(turn);
    const int v = suitOf(repTurn);
    SuitPatterns p = flop;
    p[v] |= static_cast<std::uint16_t>(1u << (rankOf(repTurn) - 1));

    for (int r = 1; r <= kDeckSize; ++r) {
        const auto river = static_cast<CardValue>(r);
        const int l = suitOf(river);
        CardValue rep;
        if (l == v) {
            if (w == v) {
                rep = river;
            } else {
                // The river carries the turn's suit into w: its class there, among suits other than v.
                int found = kNoSuit;
                for (int s = CLUB; s <= HEART && found == kNoSuit; ++s) {
                    if (s != v && p[s] == p[w] && allowedPair(allowed, s, v)) found = s;
                }
                if (found == kNoSuit) {
                    std::cerr << "Isomorphism for isoTurnSuit == selectedRiverSuit && selectedTurnSuit != isoTurnSuit "
                                 "was not possible to be found."
                              << std::endl;
                    throw std::runtime_error("Unable to find isomorphism for card.");
                }
                rep = withSuit(river, static_cast<SuitRanks>(found));
            }
        } else if (l == w && allowedPair(allowed, w, v)) {
            rep = withSuit(river, static_cast<SuitRanks>(v));
        } else {
            rep = withSuit(river, representativeSuit(l, p, allowed, v));
        }
        row[r - 1] = rep;
    }
}

void generateIsomorphicCards(detail::IsomorphismTables& t, const Board& board) {
    std::array<bool, NUM_OF_CARDS + 1> onBoard{};
    for (const CardValue c : board) onBoard[c] = true;

    const auto distinctOffBoard = [&](const std::array<CardValue, kDeckSize>& values, CardValue skip) {
        std::array<bool, NUM_OF_CARDS + 1> seen{};
        for (const CardValue c : values) seen[c] = !onBoard[c] && c != skip;
        std::vector<CardValue> cards;
        for (int c = 1; c <= kDeckSize; ++c) {
            if (seen[c]) cards.push_back(static_cast<CardValue>(c));
        }
        return cards;
    };

    t.representativeTurns = distinctOffBoard(t.maps.turn, NUM_OF_CARDS);
    for (int turn = 1; turn <= kDeckSize; ++turn) {
        t.representativeRivers[turn - 1] = distinctOffBoard(t.maps.river[turn - 1], static_cast<CardValue>(turn));
    }
}

// The six suit exchanges of each player's hand list; every swap list of the spot is one of them.
void generateRotations(detail::IsomorphismTables& t, const std::array<Range, 2>& hands) {
    for (int player = 0; player < 2; ++player) {
        for (int a = CLUB; a <= HEART; ++a) {
            for (int b = a + 1; b <= HEART; ++b) {
                const auto sa = static_cast<SuitRanks>(a);
                const auto sb = static_cast<SuitRanks>(b);
                t.rotations[player][exchangeIndex(sa, sb)] = generateSuitRotations(sa, sb, hands[player]);
            }
        }
    }
}

std::uint8_t turnExchange(const detail::IsomorphismTables& t, int card) noexcept {
    return exchangeIndex(suitOf(static_cast<CardValue>(card)), suitOf(t.maps.turn[card - 1]));
}

// Rows of the representative turns only: the tree deals no other turn.
void generateSolverSuitRotations(detail::IsomorphismTables& t) {
    std::array<bool, NUM_OF_CARDS + 1> isRepTurn{};
    for (int c = 1; c <= kDeckSize; ++c) {
        isRepTurn[t.maps.turn[c - 1]] = true;
        t.solverTurnSwaps[c - 1] = turnExchange(t, c);
    }
    for (int turn = 1; turn <= kDeckSize; ++turn) {
        if (!isRepTurn[turn]) continue;
        for (int river = 1; river <= kDeckSize; ++river) {
            const CardValue rep = t.maps.river[turn - 1][river - 1];
            if (river == turn || rep == river) continue;
            t.solverRiverSwaps[turn - 1][river - 1] = exchangeIndex(suitOf(static_cast<CardValue>(river)), suitOf(rep));
        }
    }
}

void generateMatrixViewerSuitRotations(detail::IsomorphismTables& t) {
    for (int c = 1; c <= kDeckSize; ++c) t.viewerTurnSwaps[c - 1] = turnExchange(t, c);
    for (int turn = 1; turn <= kDeckSize; ++turn) {
        const auto e = suitOf(static_cast<CardValue>(turn));
        const auto b = suitOf(t.maps.turn[turn - 1]);
        for (int river = 1; river <= kDeckSize; ++river) {
            const CardValue rep = t.maps.river[turn - 1][river - 1];
            if (river == turn || rep == river) continue;
            const auto h = suitOf(static_cast<CardValue>(river));
            const auto m = suitOf(rep);
            // The river exchange works in the frame of the turn's representative: the turn exchange
            // has already carried a river of suit b to suit e, and one of suit e to b (no more to do).
            std::uint8_t exchange = 0;
            if (b == e || (h != b && h != e)) {
                exchange = exchangeIndex(h, m);
            } else if (h == b) {
                exchange = exchangeIndex(e, m);
            }
            t.viewerRiverSwaps[turn - 1][river - 1] = exchange;
        }
    }
}

AlignedUniquePtr<detail::IsomorphismTables> makeIdentityTables() {
    auto tables = makeAlignedUnique<detail::IsomorphismTables>();
    tables->maps = detail::identityMaps();
    return tables;
}

int cardSlot(CardValue card) {
    if (!isRealCard(card)) throw std::out_of_range("array::at");
    return card - 1;
}

int playerSlot(Player player) {
    if (player != OOP && player != IP) {
        throw std::invalid_argument("player " + std::to_string(static_cast<int>(player)) +
                                    " is neither OOP (0) nor IP (1)");
    }
    return player;
}

bool isTurn(BoardCard boardCard) {
    switch (boardCard) {
        case BoardCard::TURN:
            return true;
        case BoardCard::RIVER:
            return false;
    }
    throw std::invalid_argument("boardCard " + std::to_string(static_cast<int>(boardCard)) +
                                " is neither TURN (0) nor RIVER (1)");
}

}  // namespace

bool suitsCanBeIsomorphic(const Range& range, SuitRanks a, SuitRanks b) {
    checkSuit(a);
    checkSuit(b);
    const auto positions = positionsByCanonicalIndex(range);
    for (const auto& [hand, weight] : range) {
        const std::int16_t twin = positions[exchangedCombination(hand, a, b)];
        if (twin < 0 || range[static_cast<std::size_t>(twin)].second != weight) return false;
    }
    return true;
}

void reorderSwapsForCacheLocality(SwapList& swaps) {
    std::sort(swaps.begin(), swaps.end(),
              [](const auto& x, const auto& y) { return morton32(x.first, x.second) < morton32(y.first, y.second); });
}

SwapList generateSuitRotations(SuitRanks a, SuitRanks b, const Range& hands) {
    checkSuit(a);
    checkSuit(b);
    const auto positions = positionsByCanonicalIndex(hands);
    SwapList swaps;
    if (a == b) return swaps;

    // Exchanging two suits is an involution, so the walk meets the smaller index of every pair
    // first: pairs come out ordered.
    std::vector<bool> done(hands.size(), false);
    for (std::size_t k = 0; k < hands.size(); ++k) {
        const std::int16_t twin = positions[exchangedCombination(hands[k].first, a, b)];
        if (twin < 0) {
            done[k] = true;
            continue;
        }
        const auto p = static_cast<std::size_t>(twin);
        if (!done[k] && p != k && !done[p]) {
            swaps.emplace_back(static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(p));
            done[k] = true;
            done[p] = true;
        }
    }
    reorderSwapsForCacheLocality(swaps);
    return swaps;
}

namespace detail {

IsomorphismMaps identityMaps() noexcept {
    IsomorphismMaps maps;
    for (int c = 1; c <= kDeckSize; ++c) maps.turn[c - 1] = static_cast<CardValue>(c);
    for (auto& row : maps.river) row = maps.turn;
    return maps;
}

IsomorphismMaps generateIsomorphisms(const std::vector<CardValue>& startingBoard, const SuitPairTable& allowed) {
    const Board board = toBoard(startingBoard);
    IsomorphismMaps maps = identityMaps();
    const std::size_t n = startingBoard.size();
    if (n == board.size()) return maps;
    if (n < 3) throw std::runtime_error(kNoFlopCard);
    for (std::size_t i = 0; i < n; ++i) {
        if (!isRealCard(board[i])) throw std::runtime_error(n == 3 ? kNoFlopCard : kNoTurnCard);
        for (std::size_t j = 0; j < i; ++j) {
            if (board[j] == board[i]) {
                throw std::invalid_argument("The starting board holds " + cardToString(board[i]) + " twice.");
            }
        }
    }

    const SuitPatterns patterns = patternsOf(board.data(), n);
    if (n == 4) {
        // A turn spot deals only the river: every row is the classes of the four-card board.
        std::array<CardValue, kDeckSize> row;
        for (int c = 1; c <= kDeckSize; ++c) {
            const auto card = static_cast<CardValue>(c);
            row[c - 1] = withSuit(card, representativeSuit(suitOf(card), patterns, allowed, kNoSuit));
        }
        maps.river.fill(row);
        return maps;
    }

    for (int c = 1; c <= kDeckSize; ++c) {
        const auto card = static_cast<CardValue>(c);
        maps.turn[c - 1] = withSuit(card, representativeSuit(suitOf(card), patterns, allowed, kNoSuit));
    }
    for (int c = 1; c <= kDeckSize; ++c) {
        fillFlopRiverRow(maps.river[c - 1], static_cast<CardValue>(c), maps.turn[c - 1], patterns, allowed);
    }
    return maps;
}

}  // namespace detail

Isomorphism::Isomorphism() : m_tables(makeIdentityTables()) {}
Isomorphism::Isomorphism(Isomorphism&&) noexcept = default;
Isomorphism& Isomorphism::operator=(Isomorphism&&) noexcept = default;
Isomorphism::~Isomorphism() = default;

void Isomorphism::initialize(const PostFlopStartingGameState& startingState) {
    // Nothing of a previous spot may survive, whatever happens below.
    m_initialized = false;
    m_tables = makeIdentityTables();

    const auto& startingBoard = startingState.startingBoard();
    if (startingBoard.size() == 5) return;

    const Board board = toBoard(startingBoard);
    const std::array<Range, 2> hands{handList(startingState.oopRange(), board),
                                     handList(startingState.ipRange(), board)};
    SuitPairTable allowed;
    for (int a = CLUB; a <= HEART; ++a) {
        for (int b = CLUB; b <= HEART; ++b) {
            const auto sa = static_cast<SuitRanks>(a);
            const auto sb = static_cast<SuitRanks>(b);
            const bool oop = suitsCanBeIsomorphic(startingState.oopRange(), sa, sb);
            const bool ip = suitsCanBeIsomorphic(startingState.ipRange(), sa, sb);
            allowed[a - 1][b - 1] = oop && ip;
        }
    }

    auto tables = makeIdentityTables();
    tables->maps = detail::generateIsomorphisms(startingBoard, allowed);
    generateIsomorphicCards(*tables, board);
    generateRotations(*tables, hands);
    generateSolverSuitRotations(*tables);
    generateMatrixViewerSuitRotations(*tables);
    m_tables = std::move(tables);
    m_initialized = true;
}

CardValue Isomorphism::getIsomorphicCard(BoardCard boardCard, CardValue card, CardValue turnCard) const {
    const auto& maps = m_tables->maps;
    if (isTurn(boardCard)) return maps.turn[cardSlot(card)];
    return maps.river[cardSlot(turnCard)][cardSlot(card)];
}

const std::vector<CardValue>& Isomorphism::getIsomorphicCards(BoardCard boardCard, CardValue turnCard) const {
    if (isTurn(boardCard)) return m_tables->representativeTurns;
    return m_tables->representativeRivers[cardSlot(turnCard)];
}

const SwapList& Isomorphism::getSolverSuitSwapList(Player player, BoardCard boardCard, CardValue card,
                                                   CardValue turnCard) const {
    const auto& t = *m_tables;
    const int p = playerSlot(player);
    if (isTurn(boardCard)) return t.rotations[p][t.solverTurnSwaps[cardSlot(card)]];
    return t.rotations[p][t.solverRiverSwaps[cardSlot(turnCard)][cardSlot(card)]];
}

const SwapList& Isomorphism::getMatrixViewerSuitSwapList(Player player, BoardCard boardCard, CardValue card,
                                                         CardValue turnCard) const {
    const auto& t = *m_tables;
    const int p = playerSlot(player);
    if (isTurn(boardCard)) return t.rotations[p][t.viewerTurnSwaps[cardSlot(card)]];
    return t.rotations[p][t.viewerRiverSwaps[cardSlot(turnCard)][cardSlot(card)]];
}

}  // namespace Kestrune
