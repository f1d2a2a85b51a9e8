"""The flop set: the 1,755 strategically distinct flops, their textures and texture-balanced subsets.

Two flops are the same spot when a relabelling of suits turns one into the other (suit
isomorphism), so the 22,100 flops fall into 1,755 classes. Each class is shown by one member,
its canonical form: cards highest rank first, suits named s, h, d, c in the order they first
appear ("Qs Jh 2h", "7s 7h 2d"), and weighted by how many of the 22,100 flops it stands for.
"""

import collections
import functools
import itertools

from .cards import RANKS, card_code, flop_text, parse_flop, rank_of, suit_of

TOTAL_FLOPS = 22100
DISTINCT_FLOPS = 1755

# The order suits are named in a canonical form; index into "cdsh" gives the payload suit.
_CANONICAL_SUITS = "shdc"

HIGH_CARDS = list(RANKS[::-1])  # "A" .. "2"
SUIT_PATTERNS = ["monotone", "two-tone", "rainbow"]
PAIRINGS = ["unpaired", "paired", "trips"]
CONNECTEDNESS = ["straight possible", "connected", "gapped", "disconnected"]
FEATURES = {
    "high_card": HIGH_CARDS,
    "suit_pattern": SUIT_PATTERNS,
    "pairing": PAIRINGS,
    "connectedness": CONNECTEDNESS,
}


def canonical(codes):
    """The canonical text of the class of a flop given as three card codes."""
    best = None
    for names in itertools.permutations(range(4)):
        form = tuple(sorted((-rank_of(c), names[suit_of(c)]) for c in codes))
        if best is None or form < best:
            best = form
    return " ".join(RANKS[-r] + _CANONICAL_SUITS[s] for r, s in best)


def canonical_text(text):
    """The canonical text of the class of a flop text; CardError for a bad text."""
    return canonical(parse_flop(text))


@functools.lru_cache(maxsize=None)
def _classes():
    """{canonical text: number of the 22,100 flops in its class}, in a fixed order."""
    counts = collections.Counter()
    deck = [card_code(r, s) for r in range(13) for s in range(4)]
    for flop in itertools.combinations(deck, 3):
        counts[canonical(flop)] += 1
    return dict(sorted(counts.items(), key=lambda item: _display_order(item[0])))


def _display_order(text):
    cards = text.split()
    return tuple(-RANKS.index(c[0]) for c in cards), tuple(_CANONICAL_SUITS.index(c[1]) for c in cards)


def all_flops():
    """[(canonical text, weight)] for the 1,755 classes, weights summing to 22,100."""
    return list(_classes().items())


def textures(text):
    """{feature: category} of a flop text, with the categories of FEATURES.

    connectedness: "straight possible" when three different ranks lie within five consecutive
    ranks (the ace counts high and low), so two hole cards can make a straight; else
    "connected" when two ranks are at most two apart, "gapped" when three or four apart, and
    "disconnected" when no two are within four.
    """
    codes = parse_flop(text)
    ranks = {rank_of(c) + 2 for c in codes}  # 2..14
    suits = {suit_of(c) for c in codes}
    values = set(ranks) | ({1} if 14 in ranks else set())
    if any(len(values & set(range(low, low + 5))) >= 3 for low in range(1, 11)):
        connectedness = "straight possible"
    else:
        ordered = sorted(values)
        gap = min((b - a for a, b in zip(ordered, ordered[1:])), default=99)
        connectedness = "connected" if gap <= 2 else "gapped" if gap <= 4 else "disconnected"
    return {
        "high_card": RANKS[max(ranks) - 2],
        "suit_pattern": SUIT_PATTERNS[len(suits) - 1],
        "pairing": PAIRINGS[3 - len(ranks)],
        "connectedness": connectedness,
    }


def distribution(flops, feature):
    """{category: share of the total weight} of one feature over [(text, weight)]."""
    shares = collections.Counter()
    total = 0.0
    for text, weight in flops:
        shares[textures(text)[feature]] += weight
        total += weight
    return {category: shares[category] / total for category in FEATURES[feature]}


def texture_distance(flops, reference=None):
    """{feature: total variation distance} between the weighted texture distributions of flops
    and of reference (the full set by default): half the sum of the share differences, so 0.01
    means one percentage point of the weight sits in another category."""
    reference = reference if reference is not None else all_flops()
    out = {}
    for feature in FEATURES:
        a, b = distribution(flops, feature), distribution(reference, feature)
        out[feature] = 0.5 * sum(abs(a[c] - b[c]) for c in FEATURES[feature])
    return out


def subset(n):
    """A deterministic subset of n of the 1,755 flops, [(canonical text, weight)], integer
    weights of at least 1 summing to 22,100, chosen so that the weighted shares of each texture
    category stay close to the full set's.

    1. The n places are shared among the high cards in proportion to their weight (largest
       remainders; never more than a high card has flops).
    2. Within a high card the flops are ordered by pairing, suit pattern, connectedness and
       ranks, and cut into as many runs of consecutive flops of about equal weight as it has
       places. Each run is represented by one of its flops, carrying the run's weight: the one
       that keeps the running shares of suit pattern, pairing and connectedness closest to the
       full set's (a balanced choice rather than a random one).
    3. The weights are raked (iterative proportional fitting) so that each feature's weighted
       shares equal the full set's over the categories the subset holds, then rounded to whole
       flops with the total kept at 22,100.

    ValueError outside 1..1,755. n = 1,755 gives the full set with its own weights.
    """
    if not isinstance(n, int) or isinstance(n, bool) or not 1 <= n <= DISTINCT_FLOPS:
        raise ValueError(f"the number of flops must be a whole number from 1 to {DISTINCT_FLOPS}, got {n!r}")
    classes = _classes()
    texture = {text: textures(text) for text in classes}
    full = list(classes.items())
    targets = {feature: distribution(full, feature) for feature in FEATURES}

    by_high = collections.defaultdict(list)
    for text in classes:
        by_high[texture[text]["high_card"]].append(text)
    places = _allocate(n, {h: sum(classes[t] for t in by_high[h]) for h in by_high},
                       {h: len(by_high[h]) for h in by_high})

    chosen = []
    running = {feature: collections.Counter() for feature in FEATURES}
    done = 0.0
    for high in HIGH_CARDS:
        if places.get(high, 0) == 0:
            continue
        members = sorted(by_high[high], key=lambda t: (
            PAIRINGS.index(texture[t]["pairing"]), SUIT_PATTERNS.index(texture[t]["suit_pattern"]),
            CONNECTEDNESS.index(texture[t]["connectedness"]), _display_order(t)))
        for run in _runs(members, [classes[t] for t in members], places[high]):
            weight = sum(classes[t] for t in run)
            done += weight

            def imbalance(text):
                cost = 0.0
                for feature in ("suit_pattern", "pairing", "connectedness"):
                    for category, share in targets[feature].items():
                        held = running[feature][category] + (weight if texture[text][feature] == category else 0)
                        cost += (held - done * share) ** 2 / max(share, 1e-3)
                return cost

            best = min(run, key=lambda t: (imbalance(t), _display_order(t)))
            for feature in FEATURES:
                running[feature][texture[best][feature]] += weight
            chosen.append([best, float(weight)])

    _rake(chosen, texture, targets)
    weights = _whole_numbers([w for _, w in chosen], TOTAL_FLOPS)
    picked = {text: w for (text, _), w in zip(chosen, weights)}
    return [(text, picked[text]) for text in classes if text in picked]


def _allocate(n, weights, capacity):
    """n places shared in proportion to weights by largest remainders, none over capacity."""
    places = {key: 0 for key in weights}
    open_keys = set(weights)
    left = n
    while left > 0:
        total = sum(weights[k] for k in open_keys)
        quotas = {k: left * weights[k] / total for k in open_keys}
        grant = {k: min(int(quotas[k]), capacity[k] - places[k]) for k in open_keys}
        given = sum(grant.values())
        order = sorted(open_keys, key=lambda k: (-(quotas[k] - int(quotas[k])), -weights[k], k))
        for k in order:
            if given >= left:
                break
            if places[k] + grant[k] < capacity[k]:
                grant[k] += 1
                given += 1
        for k in open_keys:
            places[k] += grant[k]
        left -= given
        open_keys = {k for k in open_keys if places[k] < capacity[k]}
    return places


def _runs(items, weights, count):
    """items cut into count runs of consecutive items of about equal total weight, none empty."""
    total = sum(weights)
    runs, i, held = [], 0, 0.0
    for r in range(count):
        target = (r + 1) * total / count
        run = [items[i]]
        held += weights[i]
        i += 1
        last = r == count - 1
        while i < len(items) and (last or (len(items) - i > count - r - 1 and held + weights[i] / 2 <= target)):
            run.append(items[i])
            held += weights[i]
            i += 1
        runs.append(run)
    return runs


def _rake(chosen, texture, targets, rounds=100):
    """Scales the weights of chosen ([text, weight] pairs, in place) until each feature's shares
    match targets, renormalised over the categories chosen holds."""
    for _ in range(rounds):
        for feature, target in targets.items():
            held = collections.Counter()
            for text, weight in chosen:
                held[texture[text][feature]] += weight
            present = sum(target[c] for c in held)
            total = sum(held.values())
            for pair in chosen:
                category = texture[pair[0]][feature]
                pair[1] *= target[category] / present * total / held[category]


def _whole_numbers(values, total):
    """values scaled to total and rounded to whole numbers of at least 1 that sum to total
    (largest remainders up, smallest remainders down)."""
    exact = [v * total / sum(values) for v in values]
    whole = [max(1, round(e)) for e in exact]
    while sum(whole) < total:
        i = max(range(len(whole)), key=lambda k: exact[k] - whole[k])
        whole[i] += 1
    while sum(whole) > total:
        i = min((k for k in range(len(whole)) if whole[k] > 1), key=lambda k: exact[k] - whole[k])
        whole[i] -= 1
    return whole


def flop_set(spec):
    """The flops a batch names: "all", a whole number N (subset(N)), or a list of texts and
    {"flop", "weight"} objects (weight > 0, default 1). [(text, weight)]; ValueError with one
    line naming the bad entry (an unknown card, a repeated card, a flop listed twice)."""
    if spec == "all":
        return all_flops()
    if isinstance(spec, int) and not isinstance(spec, bool):
        try:
            return subset(spec)
        except ValueError as error:
            raise ValueError(f"flops: {error}") from None
    if not isinstance(spec, list) or not spec:
        raise ValueError('flops: must be "all", a number of flops from 1 to 1755, or a list of flops')
    out, seen = [], {}
    for i, entry in enumerate(spec):
        where = f"flops[{i}]"
        weight = 1
        if isinstance(entry, dict):
            unknown = sorted(set(entry) - {"flop", "weight"})
            if unknown:
                raise ValueError(f"{where}.{unknown[0]}: unknown member")
            if "flop" not in entry:
                raise ValueError(f'{where}: needs "flop", e.g. {{"flop": "Qs Jh 2h", "weight": 3}}')
            weight = entry.get("weight", 1)
            if isinstance(weight, bool) or not isinstance(weight, (int, float)) or not weight > 0 \
                    or weight == float("inf"):
                raise ValueError(f"{where}.weight: must be a number greater than 0, got {weight!r}")
            entry = entry["flop"]
        try:
            codes = parse_flop(entry)
        except ValueError as error:
            raise ValueError(f"{where}: {error}") from None
        text = flop_text(codes)
        if text in seen:
            raise ValueError(f"{where}: '{text}' is listed twice (also flops[{seen[text]}])")
        seen[text] = i
        out.append((text, weight))
    return out
