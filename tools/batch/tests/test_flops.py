"""The flop set: suit-isomorphism classes, their weights, textures and subsets."""

import itertools

import pytest

from kestrune_batch import flops
from kestrune_batch.cards import SUITS, card_code, flop_text, parse_flop


def test_the_full_set_has_1755_classes_whose_weights_count_every_flop_once():
    classes = dict(flops.all_flops())
    assert len(classes) == 1755
    assert sum(classes.values()) == 22100
    # Every one of the 22,100 flops maps to exactly one class, and each class is as large as its weight.
    seen = {}
    deck = [card_code(r, s) for r in range(13) for s in range(4)]
    for flop in itertools.combinations(deck, 3):
        seen.setdefault(flops.canonical(flop), []).append(flop)
    assert seen.keys() == classes.keys()
    assert all(len(members) == classes[text] for text, members in seen.items())


def test_isomorphic_flops_share_a_class_and_others_do_not():
    # Any relabelling of the suits gives the same class...
    for flop in ("Qs Jh 2h", "7c 7d 2h", "As Kd 9c", "8h 8d 8c", "5d 4d 3d"):
        codes = parse_flop(flop)
        classes = set()
        for names in itertools.permutations(range(4)):
            relabelled = [card_code((c - 1) // 4, names[(c - 1) % 4]) for c in codes]
            classes.add(flops.canonical(relabelled))
        assert len(classes) == 1, flop
    # ... while a different suit pattern or rank does not.
    assert flops.canonical_text("Qs Jh 2h") != flops.canonical_text("Qs Js 2h")
    assert flops.canonical_text("Qs Jh 2h") != flops.canonical_text("Qh Jh 2s")
    assert flops.canonical_text("Qs Jh 2h") != flops.canonical_text("Qs Jh 3h")


@pytest.mark.parametrize("flop, high, suits, pairing, connectedness", [
    ("Qs Jh 2h", "Q", "two-tone", "unpaired", "connected"),
    ("As Ah Kd", "A", "rainbow", "paired", "connected"),
    ("9h 8h 7h", "9", "monotone", "unpaired", "straight possible"),
    ("Ac 3d 5h", "A", "rainbow", "unpaired", "straight possible"),  # the ace plays low
    ("As Kd 9c", "A", "rainbow", "unpaired", "connected"),
    ("Ks 9d 3c", "K", "rainbow", "unpaired", "gapped"),
    ("Ks 8d 2c", "K", "rainbow", "unpaired", "disconnected"),
    ("7c 7d 2h", "7", "rainbow", "paired", "disconnected"),
    ("8h 8d 8c", "8", "rainbow", "trips", "disconnected"),
    ("Td 6d 6s", "T", "two-tone", "paired", "gapped"),
])
def test_textures(flop, high, suits, pairing, connectedness):
    assert flops.textures(flop) == {"high_card": high, "suit_pattern": suits, "pairing": pairing,
                                    "connectedness": connectedness}


@pytest.mark.parametrize("n", [1, 25, 49, 95, 184, 1000])
def test_subsets_are_distinct_flops_of_the_set_with_whole_weights_summing_to_22100(n):
    chosen = flops.subset(n)
    texts = [text for text, _ in chosen]
    assert len(texts) == n == len(set(texts))
    assert set(texts) <= dict(flops.all_flops()).keys()
    assert all(isinstance(w, int) and w >= 1 for _, w in chosen)
    assert sum(w for _, w in chosen) == 22100


def test_the_largest_subset_is_the_full_set_and_subsets_are_deterministic():
    assert flops.subset(1755) == flops.all_flops()
    assert flops.subset(49) == flops.subset(49)


# How far each feature's weighted shares may sit from the full set's (total variation, i.e. the
# share of the weight in another category). What is left is mostly the low high cards a small
# subset cannot hold (2- to 5-high flops are 2.5 % of the weight).
@pytest.mark.parametrize("n, high_card, others", [(25, 0.026, 0.003), (49, 0.011, 0.003), (95, 0.003, 0.003),
                                                  (184, 0.001, 0.001)])
def test_subsets_keep_the_texture_shares_of_the_full_set(n, high_card, others):
    distance = flops.texture_distance(flops.subset(n))
    assert distance["high_card"] <= high_card, distance
    for feature in ("suit_pattern", "pairing", "connectedness"):
        assert distance[feature] <= others, (feature, distance)


@pytest.mark.parametrize("n", [0, -3, 1756, 2.5, True, "49"])
def test_a_subset_size_outside_1_to_1755_is_refused(n):
    with pytest.raises(ValueError, match="from 1 to 1755"):
        flops.subset(n)


def test_flop_lists_take_texts_and_weighted_entries_in_any_card_order():
    assert flops.flop_set(["2h Qs Jh", {"flop": "7c7d2h", "weight": 3}]) == [("Qs Jh 2h", 1), ("7d 7c 2h", 3)]
    # A canonical flop reads the same once normalised.
    assert all(flops.flop_set([text])[0][0] == text for text, _ in flops.all_flops())


@pytest.mark.parametrize("spec, message", [
    (["Qs Jh Xh"], "flops[0]: 'Qs Jh Xh': 'Xh' is not a card"),
    (["Qs Jh"], "flops[0]: 'Qs Jh' is not a flop"),
    (["Qs Jh 2h", "Qs Qs 2h"], "flops[1]: 'Qs Qs 2h' has Qs twice"),
    (["Qs Jh 2h", "2h Jh Qs"], "flops[1]: 'Qs Jh 2h' is listed twice (also flops[0])"),
    ([{"flop": "Qs Jh 2h", "weight": 0}], "flops[0].weight: must be a number greater than 0"),
    ([{"flop": "Qs Jh 2h", "wieght": 2}], "flops[0].wieght: unknown member"),
    ([{"weight": 2}], 'flops[0]: needs "flop"'),
    ([7], "flops[0]: 7 is not a flop"),
    ([], "flops: must be"),
    ("some", "flops: must be"),
    (0, "flops: the number of flops must be a whole number from 1 to 1755"),
    (1756, "flops: the number of flops must be a whole number from 1 to 1755"),
])
def test_bad_flop_sets_are_refused_naming_the_entry(spec, message):
    with pytest.raises(ValueError) as refused:
        flops.flop_set(spec)
    assert str(refused.value).startswith(message), str(refused.value)


def test_card_texts_follow_the_payload_codes():
    # 1 = 2c, 4 = 2h, 52 = Ah: suits c d s h.
    assert flop_text([1, 4, 52]) == "Ah 2h 2c"
    assert parse_flop("Ah 2c 2h") == [52, 4, 1]
    assert SUITS == "cdsh"
