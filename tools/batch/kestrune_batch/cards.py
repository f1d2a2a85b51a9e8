"""Cards as kestrune-cli's spot payload codes them, and flop texts such as "Qs Jh 2h".

A card code is 4 * (rank - 1) + suit with ranks 2..A = 1..13 and suits c d s h = 1..4, so 1 is
2c and 52 is Ah.
"""

RANKS = "23456789TJQKA"
SUITS = "cdsh"


class CardError(ValueError):
    """A text that is not a card or a flop; the message names what is wrong."""


def card_code(rank, suit):
    """rank 0..12 (2..A), suit 0..3 (c d s h) -> 1..52."""
    return 4 * rank + suit + 1


def rank_of(code):
    """0..12 (2..A)."""
    return (code - 1) // 4


def suit_of(code):
    """0..3 (c d s h)."""
    return (code - 1) % 4


def card_text(code):
    return RANKS[rank_of(code)] + SUITS[suit_of(code)]


def parse_card(text):
    """"Qs", "qS", "Td" -> code; CardError naming the text otherwise."""
    if len(text) != 2 or text[0].upper() not in RANKS or text[1].lower() not in SUITS:
        raise CardError(f"'{text}' is not a card (a rank 2-9, T, J, Q, K or A and a suit c, d, h or s)")
    return card_code(RANKS.index(text[0].upper()), SUITS.index(text[1].lower()))


# Cards of one rank are written in this suit order, the order canonical flops name their suits
# in, so a canonical flop text reads the same once normalised.
_TIE_ORDER = "shdc"


def sort_cards(codes):
    """Highest rank first; cards of one rank in suit order s h d c."""
    return sorted(codes, key=lambda c: (-rank_of(c), _TIE_ORDER.index(SUITS[suit_of(c)])))


def parse_flop(text):
    """"Qs Jh 2h" (also "QsJh2h" or commas) -> three codes, highest first.

    CardError for anything but three distinct cards.
    """
    if not isinstance(text, str):
        raise CardError(f"{text!r} is not a flop (a text such as \"Qs Jh 2h\")")
    parts = text.replace(",", " ").split()
    if len(parts) == 1 and len(parts[0]) == 6:
        parts = [parts[0][i:i + 2] for i in (0, 2, 4)]
    if len(parts) != 3:
        raise CardError(f"'{text}' is not a flop (three cards such as \"Qs Jh 2h\")")
    try:
        codes = [parse_card(p) for p in parts]
    except CardError as error:
        raise CardError(f"'{text}': {error}") from None
    for i, code in enumerate(codes):
        if code in codes[:i]:
            raise CardError(f"'{text}' has {card_text(code)} twice")
    return sort_cards(codes)


def flop_text(codes):
    """Three codes -> "Qs Jh 2h", highest first."""
    return " ".join(card_text(c) for c in sort_cards(codes))
