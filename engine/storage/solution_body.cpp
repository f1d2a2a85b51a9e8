#include "engine/storage/solution_body.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/solving/cfr_kernels.h"
#include "engine/solving/node_operations.h"
#include "engine/tree/chance_node.h"
#include "engine/tree/node_memory.h"
#include "engine/tree/post_flop_player_action_node.h"
#include "engine/tree/terminal_node.h"

namespace Kestrune {
namespace {

constexpr std::uint8_t kHasBuffer = 1;
// Files of format version 1 carry each node's stored values after its buffer; they are skipped,
// since values are computed when a node is read.
constexpr std::uint8_t kHasValues = 2;
constexpr std::uint8_t kCompressed = 4;
// With kCompressed: the buffer carries a regret scale per action row and block of hands, as in
// memory now. Without it a 16-bit record is the first layout, one regret scale per row.
constexpr std::uint8_t kBlockScales = 8;
constexpr std::uint64_t kRecordHead = 1 + 2 + 2;
constexpr float kStrategyUnit = 65535.0f;

// Calls f(node) for every decision node in body order.
template <typename Node, typename F>
void forEachDecisionNode(Node& node, F&& f) {
    using Decision = std::conditional_t<std::is_const_v<Node>, const PostFlopPlayerActionNode, PostFlopPlayerActionNode>;
    using Chance = std::conditional_t<std::is_const_v<Node>, const ChanceNode, ChanceNode>;
    if (auto* d = dynamic_cast<Decision*>(&node)) {
        f(*d);
        for (GameNode* child : d->actionNodes()) forEachDecisionNode(*static_cast<Node*>(child), f);
    } else if (auto* c = dynamic_cast<Chance*>(&node)) {
        for (const auto& child : c->actionPtrs()) {
            if (child) forEachDecisionNode(*static_cast<Node*>(child.get()), f);
        }
    }
}

std::uint64_t activeMaskBytes(std::uint64_t hands) { return (hands + 7) / 8; }

std::uint64_t recordBytes(const PostFlopPlayerActionNode& node, SolutionKind kind) {
    std::uint64_t bytes = kRecordHead;
    const std::uint64_t hands = node.numberOfHands();
    if (node.buffer() != nullptr) {
        bytes += kind == SolutionKind::FULL ? node.bufferBytes()
                                            : activeMaskBytes(hands) + 2 * (node.numberOfActions() - 1) * hands;
    }
    return bytes;
}

// The average strategy exactly as a node query reads it, in 1/65535 units, rounded so that a
// hand's entries add up to 65535; a hand the query shows no strategy for stays all 0.
void quantisedAverage(const PostFlopPlayerActionNode& node, std::vector<float>& average, std::vector<std::uint16_t>& out) {
    const std::size_t a = node.numberOfActions();
    const std::size_t h = node.numberOfHands();
    average.assign(a * h, 0.0f);
    allAverageStrategies(node, average.data(), average.size());
    out.assign(a * h, 0);
    for (std::size_t hand = 0; hand < h; ++hand) {
        double total = 0;
        for (std::size_t i = 0; i < a; ++i) total += std::max(0.0f, average[i * h + hand]);
        if (!(total > 0)) continue;
        std::uint32_t given = 0;
        std::size_t largest = 0;
        for (std::size_t i = 0; i < a; ++i) {
            const double p = std::max(0.0f, average[i * h + hand]) / total;
            out[i * h + hand] = static_cast<std::uint16_t>(std::lround(p * kStrategyUnit));
            given += out[i * h + hand];
            if (out[i * h + hand] > out[largest * h + hand]) largest = i;
        }
        // Rounding can leave the hand a unit or two off 65535; the largest entry absorbs it.
        const auto fixed = static_cast<std::int64_t>(out[largest * h + hand]) + 65535 - static_cast<std::int64_t>(given);
        out[largest * h + hand] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(fixed, 0, 65535));
    }
}

}  // namespace

SolutionBodySize solutionBodySize(const GameNode& root, SolutionKind kind) {
    SolutionBodySize size;
    forEachDecisionNode(root, [&](const PostFlopPlayerActionNode& node) {
        ++size.decisionNodes;
        size.bytes += recordBytes(node, kind);
    });
    return size;
}

void writeSolutionBody(const GameNode& root, SolutionKind kind, SolutionFileWriter& out) {
    std::vector<std::uint16_t> strategy;
    std::vector<float> average;
    std::vector<unsigned char> mask;
    forEachDecisionNode(root, [&](const PostFlopPlayerActionNode& node) {
        unsigned char head[kRecordHead];
        const bool compressed = kind == SolutionKind::FULL && node.buffer() != nullptr && node.compressed();
        head[0] = static_cast<unsigned char>((node.buffer() != nullptr ? kHasBuffer : 0) |
                                             (compressed ? kCompressed | kBlockScales : 0));
        const auto actions = static_cast<std::uint16_t>(node.numberOfActions());
        const std::uint16_t hands = node.numberOfHands();
        head[1] = static_cast<unsigned char>(actions & 0xFF);
        head[2] = static_cast<unsigned char>(actions >> 8);
        head[3] = static_cast<unsigned char>(hands & 0xFF);
        head[4] = static_cast<unsigned char>(hands >> 8);
        out.write(head, sizeof head);
        if (node.buffer() != nullptr) {
            if (kind == SolutionKind::FULL) {
                out.write(node.buffer(), node.bufferBytes());
            } else {
                // The last action's row follows from the others (rows add up to 65535), so it is
                // left out; a bit per hand says whether the hand has a strategy at all.
                quantisedAverage(node, average, strategy);
                mask.assign(activeMaskBytes(hands), 0);
                for (std::size_t h = 0; h < hands; ++h) {
                    bool any = false;
                    for (std::size_t a = 0; a < actions; ++a) any = any || strategy[a * hands + h] != 0;
                    if (any) mask[h / 8] = static_cast<unsigned char>(mask[h / 8] | (1u << (h % 8)));
                }
                out.write(mask.data(), mask.size());
                out.write(strategy.data(), (actions - 1) * std::size_t{hands} * sizeof(std::uint16_t));
            }
        }
    });
}

namespace {

// Reads a 16-bit record written with one regret scale per action row — A regret scales, A
// strategy-sum scales (f32), A x H regrets (i16), A x H strategy sums (u16) — and, with fill,
// stores its decoded regrets and sums into node's buffer in today's layout. Decoding is exact
// and a non-zero regret stays non-zero when encoded again, so the hands that have a strategy are
// the same and play as before.
void readRowScaledRecord(PostFlopPlayerActionNode& node, std::size_t actions, std::size_t hands, SolutionFileReader& in,
                         bool fill, std::vector<float>& regrets, std::vector<float>& sums) {
    const std::size_t n = actions * hands;
    std::vector<float> scales(2 * actions);
    std::vector<std::int16_t> regrets16(n);
    std::vector<std::uint16_t> sums16(n);
    in.read(scales.data(), scales.size() * sizeof(float));
    in.read(regrets16.data(), n * sizeof(std::int16_t));
    in.read(sums16.data(), n * sizeof(std::uint16_t));
    if (!fill) return;
    regrets.resize(n);
    sums.resize(n);
    for (std::size_t a = 0; a < actions; ++a) {
        Kernels::decodeRegrets(regrets16.data() + a * hands, scales[a], regrets.data() + a * hands, hands);
        Kernels::decodeStrategySums(sums16.data() + a * hands, scales[actions + a], sums.data() + a * hands, hands);
    }
    storeLearningState(node, regrets.data(), sums.data());
}

}  // namespace

void readSolutionBody(GameNode& root, SolutionKind kind, SolutionFileReader& in, NodeMemory* fill) {
    std::vector<std::uint16_t> words;
    std::vector<unsigned char> mask;
    std::vector<float> floats;
    std::vector<float> sums;
    std::uint64_t index = 0;
    forEachDecisionNode(root, [&](PostFlopPlayerActionNode& node) {
        unsigned char head[kRecordHead];
        in.read(head, sizeof head);
        const unsigned flags = head[0];
        const unsigned actions = head[1] | (unsigned{head[2]} << 8);
        const unsigned hands = head[3] | (unsigned{head[4]} << 8);
        const bool compressed = (flags & kCompressed) != 0;
        const bool rowScales = compressed && (flags & kBlockScales) == 0;
        // A record in the other storage mode than the tree's cannot fill it (its block is sized
        // for the tree's mode); 16-bit records exist only in FULL bodies and with a buffer.
        const bool modeMismatch = compressed && (kind != SolutionKind::FULL || (flags & kHasBuffer) == 0);
        const bool fillMismatch =
            (flags & kHasBuffer) != 0 && kind == SolutionKind::FULL && compressed != node.compressed();
        const bool strayBlocks = !compressed && (flags & kBlockScales) != 0;
        if ((flags & ~unsigned{kHasBuffer | kHasValues | kCompressed | kBlockScales}) != 0 || modeMismatch ||
            fillMismatch || strayBlocks || actions != node.numberOfActions() || hands != node.numberOfHands()) {
            throw SolutionFileError("the body does not match the spot's game tree (decision node " +
                                    std::to_string(index) + ")");
        }
        ++index;
        const std::uint64_t n = node.regretSize();
        if ((flags & kHasBuffer) != 0) {
            if (fill != nullptr) node.allocateBuffer(fill->buffers, &fill->tracker);
            if (kind == SolutionKind::FULL) {
                if (rowScales) {
                    readRowScaledRecord(node, actions, hands, in, fill != nullptr, floats, sums);
                } else if (fill != nullptr) {
                    in.read(node.buffer(), node.bufferBytes());
                } else {
                    floats.resize(PostFlopPlayerActionNode::bufferFloats(actions, hands, compressed));
                    in.read(floats.data(), floats.size() * sizeof(float));
                }
            } else {
                mask.resize(activeMaskBytes(hands));
                in.read(mask.data(), mask.size());
                const std::uint64_t stored = std::uint64_t{actions - 1} * hands;
                words.resize(stored);
                in.read(words.data(), stored * sizeof(std::uint16_t));
                if (fill != nullptr) {
                    floats.assign(n, 0.0f);
                    sums.assign(n, 0.0f);
                    float* regrets = floats.data();
                    for (std::size_t h = 0; h < hands; ++h) {
                        const bool active = (mask[h / 8] >> (h % 8)) & 1u;
                        std::int64_t last = active ? 65535 : 0;
                        for (std::size_t a = 0; a + 1 < actions; ++a) {
                            const std::uint16_t q = active ? words[a * hands + h] : 0;
                            last -= q;
                            sums[a * hands + h] = static_cast<float>(q) / kStrategyUnit;
                        }
                        if (last < 0) {
                            throw SolutionFileError("corrupt body: a strategy above 100 % (decision node " +
                                                    std::to_string(index - 1) + ")");
                        }
                        sums[(actions - 1) * std::size_t{hands} + h] = static_cast<float>(last) / kStrategyUnit;
                        // Non-zero regrets mark the hand as one the average is read for.
                        for (std::size_t a = 0; a < actions; ++a) regrets[a * hands + h] = active ? 1.0f : 0.0f;
                    }
                    storeLearningState(node, regrets, sums.data());
                }
            }
        }
        if ((flags & kHasValues) != 0) {
            words.resize(hands);
            in.read(words.data(), 2 * std::uint64_t{hands});
        }
    });
}

}  // namespace Kestrune
