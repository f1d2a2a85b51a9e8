import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cardText, cardValue } from '../../cards/cards';
import { useFocusTrap } from '../../components/focusTrap';
import { EmptyCard, PlayingCard } from '../../components/PlayingCard';

interface Props {
  /** The cards chosen so far, in dealing order. */
  initial: number[];
  onContinue(cards: number[]): void;
  onClose(): void;
  /** At most this many cards (5 for a board, 1 at a chance node). */
  maxCards?: number;
  /** Cards that may not be chosen. */
  unavailable?: readonly number[];
}

/** Suits in deck-row order (clubs, diamonds, spades, hearts), ranks two to ace. */
const DECK_ROWS = [1, 2, 3, 4].map((suit) => Array.from({ length: 13 }, (_, r) => cardValue(r + 1, suit)));

/** Adds or removes one card; a new card is appended only while fewer than `max` are chosen. */
export function toggleBoardCard(cards: readonly number[], card: number, max: number): number[] {
  if (cards.includes(card)) return cards.filter((c) => c !== card);
  return cards.length < max ? [...cards, card] : [...cards];
}

/** The card selector: slots in dealing order, the deck, Clear and Continue. */
export function BoardSelector({ initial, onContinue, onClose, maxCards = 5, unavailable = [] }: Props) {
  const { t } = useTranslation();
  const [cards, setCards] = useState<number[]>(() => initial.slice(0, maxCards));
  const title = maxCards === 1 ? t('boardSelector.titleOneCard') : t('boardSelector.title');
  const dialog = useRef<HTMLDivElement>(null);
  const deck = useRef<HTMLDivElement>(null);
  const firstCard = useRef<HTMLElement | null>(null);
  useFocusTrap(true, [dialog], firstCard);

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
      onKeyDown={(e) => e.key === 'Escape' && onClose()}
    >
      <div className="modal board-selector" role="dialog" aria-modal="true" aria-label={title} ref={dialog}>
        <div className="modal-head">
          <h2>{title}</h2>
          <button type="button" className="icon-button" aria-label={t('boardSelector.close')} onClick={onClose}>×</button>
        </div>
        <div className="board-slots" dir="ltr">
          {Array.from({ length: maxCards }, (_, i) =>
            cards[i] !== undefined ? (
              <button
                key={i}
                type="button"
                className="card-button"
                aria-label={`${t('setup.boardSlot', { n: i + 1 })}: ${cardText(cards[i])}`}
                onClick={() => setCards(cards.filter((_, j) => j !== i))}
              >
                <PlayingCard card={cards[i]} size="large" />
              </button>
            ) : (
              <span key={i} className="card-button" aria-label={`${t('setup.boardSlot', { n: i + 1 })}: ${t('setup.emptySlot')}`} role="img">
                <EmptyCard size="large" />
              </span>
            ),
          )}
          <button type="button" className="link-button" onClick={() => setCards([])}>{t('boardSelector.clear')}</button>
        </div>
        <div className="deck" dir="ltr" role="group" aria-label={t('boardSelector.deck')} ref={deck}>
          {DECK_ROWS.map((row, r) => (
            <div className="deck-row" key={r}>
              {row.map((card) => {
                const chosen = cards.includes(card);
                const blocked = unavailable.includes(card);
                return (
                  <button
                    key={card}
                    ref={(el) => {
                      if (el && !blocked && !firstCard.current) firstCard.current = el;
                    }}
                    type="button"
                    className={`card-button deck-card${chosen ? ' chosen' : ''}`}
                    aria-label={cardText(card)}
                    aria-pressed={chosen}
                    disabled={blocked}
                    onClick={() => setCards(toggleBoardCard(cards, card, maxCards))}
                  >
                    <PlayingCard card={card} size="medium" />
                  </button>
                );
              })}
            </div>
          ))}
        </div>
        <div className="modal-foot">
          <button type="button" className="button-primary" onClick={() => onContinue(cards)}>{t('boardSelector.continue')}</button>
        </div>
      </div>
    </div>
  );
}
