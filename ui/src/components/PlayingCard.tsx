import { cardRank, cardSuit, RANK_CHARS, SUIT_CHARS } from '../cards/cards';
import './cards.css';

const SUIT_SYMBOLS = ['♣', '♦', '♠', '♥'];

/** A card face in the four-colour deck; `card` 1…52. */
export function PlayingCard({ card, size = 'medium' }: { card: number; size?: 'small' | 'medium' | 'large' }) {
  const suit = cardSuit(card);
  return (
    <span className={`playing-card card-${size} suit-bg-${SUIT_CHARS[suit - 1]}`} aria-hidden="true">
      <span className="card-rank">{RANK_CHARS[cardRank(card) - 1]}</span>
      <span className="card-suit">{SUIT_SYMBOLS[suit - 1]}</span>
    </span>
  );
}

/** An empty card slot of the same size. */
export function EmptyCard({ size = 'medium' }: { size?: 'small' | 'medium' | 'large' }) {
  return <span className={`playing-card card-${size} card-empty`} aria-hidden="true" />;
}
