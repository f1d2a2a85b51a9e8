#!/usr/bin/env python3
"""Writes the benchmark spot payloads in spots/ from range text.

Range text: comma-separated items, each with an optional ":weight" (default 1):
  "AA", "KQs", "AJo", "KQ" (suited and offsuit), "88+" (88 and every higher pair),
  "A8s+" (A8s up to AKs), "99-22", "A5s-A2s", "AQo-A8o".
Combinations follow the engine's canonical order (card code 4 * (rank - 1) + suit,
suits c d s h), so the weights can be checked against kestrune-cli's own tables.
"""
import json
import os

RANKS = "23456789TJQKA"
SUITS = "cdsh"


def card(rank, suit):
    return 4 * RANKS.index(rank) + SUITS.index(suit) + 1


def canonical_list():
    """The 1326 combinations in canonical order (pairs, suited, offsuit)."""
    out = []
    pair_suits = ["ch", "cs", "cd", "hs", "hd", "sd"]
    order = RANKS[::-1]
    for r in order:
        for s in pair_suits:
            out.append((card(r, s[0]), card(r, s[1])))
    for i, h in enumerate(order[:-1]):
        for l in order[i + 1:]:
            for s in SUITS:
                out.append((card(h, s), card(l, s)))
    off_suits = ["cd", "cs", "ch", "dc", "ds", "dh", "sh", "sd", "sc", "hd", "hc", "hs"]
    for i, h in enumerate(order[:-1]):
        for l in order[i + 1:]:
            for s in off_suits:
                out.append((card(h, s[0]), card(l, s[1])))
    assert len(out) == 1326
    return out


CANONICAL = canonical_list()


def class_indices(high, low, kind):
    """Canonical indices of one class: kind 'p' pair, 's' suited, 'o' offsuit."""
    result = []
    for i, (a, b) in enumerate(CANONICAL):
        ra, rb = RANKS[(a - 1) // 4], RANKS[(b - 1) // 4]
        suited = (a - 1) % 4 == (b - 1) % 4
        if kind == "p" and ra == rb == high:
            result.append(i)
        elif kind in "so" and {ra, rb} == {high, low} and ra != rb and suited == (kind == "s"):
            result.append(i)
    return result


def expand(item):
    """Classes (high, low, kind) named by one item without its weight."""
    def parse(cls):
        if len(cls) == 2 and cls[0] == cls[1]:
            return [(cls[0], cls[0], "p")]
        kinds = cls[2] if len(cls) == 3 else "so"
        return [(cls[0], cls[1], k) for k in kinds]

    if item.endswith("+"):
        base = item[:-1]
        if base[0] == base[1]:
            return [(r, r, "p") for r in RANKS[RANKS.index(base[0]):]]
        high, low = base[0], base[1]
        out = []
        for l in RANKS[RANKS.index(low):RANKS.index(high)]:
            out += parse(high + l + base[2:])
        return out
    if "-" in item:
        a, b = item.split("-")
        if a[0] == a[1]:
            lo, hi = sorted([RANKS.index(a[0]), RANKS.index(b[0])])
            return [(r, r, "p") for r in RANKS[lo:hi + 1]]
        lo, hi = sorted([RANKS.index(a[1]), RANKS.index(b[1])])
        out = []
        for l in RANKS[lo:hi + 1]:
            out += parse(a[0] + l + a[2:])
        return out
    return parse(item)


def weights(text):
    w = [0.0] * 1326
    for raw in text.split(","):
        item, _, weight = raw.strip().partition(":")
        value = float(weight) if weight else 1.0
        for high, low, kind in expand(item):
            for i in class_indices(high, low, kind):
                w[i] = value
    return w


def bets(size):
    return [{"value": size, "betType": 0}]


def payload(board, pot, stack, oop, ip, sizes, all_in, target=0.3, threshold=0.0, merging=0.0, max_actions=0):
    p = {
        "startingPot": pot, "effectiveStack": stack, "rake": 0.0, "rakeCap": 0,
        "allInThreshold": threshold, "mergingThreshold": merging, "maxNumberOfActions": max_actions,
        "targetExploitability": target, "board": [card(c[0], c[1]) for c in board.split()],
        "oopRange": weights(oop),
    }
    for player in ("oop", "ip"):
        if player == "ip":
            p["ipRange"] = weights(ip)
        for street in ("Flop", "Turn", "River"):
            bet, raise_ = sizes[player][street]
            p[f"{player}{street}Bets"] = bets(bet)
            p[f"{player}{street}Raises"] = bets(raise_)
            p[f"{player}{street}AllIn"] = all_in[player][street]
    return p


def same(value):
    return {"oop": {s: value for s in ("Flop", "Turn", "River")}, "ip": {s: value for s in ("Flop", "Turn", "River")}}


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spots")
    os.makedirs(here, exist_ok=True)

    fast_sizes = same(None)
    for player in ("oop", "ip"):
        fast_sizes[player] = {"Flop": (0.52, 0.45), "Turn": (0.55, 0.45), "River": (0.70, 0.45)}
    spots = {
        "3betpotFAST": payload(
            "Qs Jh 2h", 180, 910,
            "88+,A8s+,A5s-A2s:0.5,AJo+,ATo:0.75,K9s+,KQo,KJo:0.75,KTo:0.25,Q9s+,QJo:0.5,J8s+,JTo:0.25,T8s+,"
            "T7s:0.45,97s+,96s:0.45,87s,86s:0.75,85s:0.45,75s+:0.75,74s:0.45,65s:0.75,64s:0.5,63s:0.45,54s:0.75,"
            "53s:0.5,52s:0.45,43s:0.5,42s:0.45,32s:0.45",
            "AA:0.25,99-22,AJs-A2s,AQo-A8o,K2s+,K9o+,Q2s+,Q9o+,J6s+,J9o+,T6s+,T9o,96s+,95s:0.5,98o,86s+,85s:0.5,"
            "75s+,74s:0.5,64s+,63s:0.5,54s,53s:0.5,43s",
            fast_sizes, same(False)),
    }
    deep_all_in = same(True)
    deep_all_in["ip"]["Turn"] = False
    spots["deep_QsJh2h"] = payload(
        "Qs Jh 2h", 10, 95,
        "AA,KK,QQ,JJ,TT,99:0.75,88:0.75,77:0.5,66:0.25,55:0.25,AK,AQs,AQo:0.75,AJs,AJo:0.5,ATs:0.75,A6s:0.25,"
        "A5s:0.75,A4s:0.75,A3s:0.5,A2s:0.5,KQs,KQo:0.5,KJs,KTs:0.75,K5s:0.25,K4s:0.25,QJs:0.75,QTs:0.75,Q9s:0.5,"
        "JTs:0.75,J9s:0.75,J8s:0.75,T9s:0.75,T8s:0.75,T7s:0.75,98s:0.75,97s:0.75,96s:0.5,87s:0.75,86s:0.5,85s:0.5,"
        "76s:0.75,75s:0.5,65s:0.75,64s:0.5,54s:0.75,53s:0.5,43s:0.5",
        "QQ:0.5,JJ:0.75,TT,99,88,77,66,55,44,33,22,AKo:0.25,AQs,AQo:0.75,AJs,AJo:0.75,ATs,ATo:0.75,A9s,A8s,A7s,"
        "A6s,A5s,A4s,A3s,A2s,KQ,KJ,KTs,KTo:0.5,K9s,K8s,K7s,K6s,K5s,K4s:0.5,K3s:0.5,K2s:0.5,QJ,QTs,Q9s,Q8s,Q7s,JTs,"
        "JTo:0.5,J9s,J8s,T9s,T8s,T7s,98s,97s,96s,87s,86s,76s,75s,65s,64s,54s,53s,43s",
        same((1.0, 0.5)), deep_all_in)
    turn_sizes = same((0.5, 1.0))
    for player in ("oop", "ip"):
        turn_sizes[player] = {s: (0.5, 1.0) for s in ("Flop", "Turn", "River")}
    spots["turn_Ah7d2c9s"] = payload(
        "Ah 7d 2c 9s", 60, 200,
        "TT+,AJs+,KQs,AQo+,99:0.5,A5s-A2s:0.5,KJs,QJs,JTs,T9s,98s,87s,76s,65s",
        "99-22,ATs-A2s,KTs+,QTs+,JTs,T9s,98s,87s,76s,65s,54s,AJo-ATo,KJo+,QJo",
        turn_sizes, same(True), threshold=0.67, merging=0.1, max_actions=4)
    for name, p in spots.items():
        with open(os.path.join(here, name + ".json"), "w") as f:
            json.dump(p, f, separators=(",", ":"))
            f.write("\n")


if __name__ == "__main__":
    main()
