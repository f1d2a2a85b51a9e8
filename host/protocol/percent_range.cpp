/*
 * Turns a fraction of the starting-hand classes into one weight per combination.
 * generate_range_from_percent takes classes from the front of kClassRanking, so the order of that
 * table decides what a percentage means.
 */
#include "host/protocol/percent_range.h"

namespace Kestrune::Host {

// With 0.45 the entries 0 to 75 are kept, so _Q4s is the last class in and _J9 the first one out.
// Swapping entries across such a border changes the range.
const std::array<IsomorphicHands, kNumIsomorphicHands> kClassRanking = {
    _AA, _KK, _AKs, _QQ, _AK, _JJ, _AQs, _TT, _AQ, _99,
    _AJs, _88, _ATs, _AJ, _77, _66, _AT, _A9s, _55, _A8s,
    _KQs, _44, _A9, _A7s, _KJs, _A5s, _A8, _A6s, _A4s, _33,
    _KTs, _A7, _A3s, _KQ, _A2s, _A5, _A6, _A4, _KJ, _QJs,
    _A3, _22, _K9s, _A2, _KT, _QTs, _K8s, _K7s, _JTs, _K9,
    _K6s, _QJ, _Q9s, _K5s, _K8, _K4s, _QT, _K7, _K3s, _K2s,
    _Q8s, _K6, _J9s, _K5, _Q9, _JT, _K4, _Q7s, _T9s, _Q6s,
    _K3, _J8s, _Q5s, _K2, _Q8, _Q4s, _J9, _Q3s, _T8s, _J7s,
    _Q7, _Q2s, _Q6, _98s, _Q5, _J8, _T9, _J6s, _T7s, _J5s,
    _Q4, _J4s, _J7, _Q3, _97s, _T8, _J3s, _T6s, _Q2, _J2s,
    _87s, _J6, _98, _T7, _96s, _J5, _T5s, _T4s, _86s, _J4,
    _T6, _97, _T3s, _76s, _95s, _J3, _T2s, _87, _85s, _96,
    _T5, _J2, _75s, _94s, _T4, _65s, _86, _93s, _84s, _95,
    _T3, _76, _92s, _74s, _54s, _T2, _85, _64s, _83s, _94,
    _75, _82s, _73s, _93, _65, _53s, _63s, _84, _92, _43s,
    _74, _72s, _54, _64, _52s, _62s, _83, _42s, _82, _73,
    _53, _63, _32s, _43, _72, _52, _62, _42, _32,
};

std::variant<RangeWeights, std::string> generate_range_from_percent(double fraction) {
    // Written as a negated test so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(fraction > 0 && fraction <= 1)) return std::string("Percent must be between 0 and 1");
    // The cast drops the fraction: 0.005 * 169 = 0.845 gives no class and a range of zeros, which
    // is not an error.
    const auto classes = static_cast<int>(fraction * kNumIsomorphicHands);
    RangeWeights weights{};
    for (int c = 0; c < classes; ++c) {
        const IsomorphicHands h = kClassRanking[c];
        // The combinations of a class are neighbours in canonical order, so a start and a count
        // cover it.
        const int first = getPrevNumOfCanonicalHandsFromIsoHand(h);
        for (int i = first; i < first + combinationsInClass(h); ++i) weights[i] = 1.0;
    }
    return weights;
}

}  // namespace Kestrune::Host
