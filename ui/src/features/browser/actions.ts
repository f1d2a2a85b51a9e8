// Action labels and colours, shared by every panel that lists a node's actions.
import type { TFunction } from 'i18next';
import { PostFlopAction, type JsAction } from '../../bridge/protocol';
import { compact } from './format';

const BET_COLOURS = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten'];

/** The palest bet colour used when a node's sizings are spread out: paler ones lose white text on them. */
const SPREAD_LAST_SHADE = 6;
/** Where the sizings of a node that also offers an all-in start: the first shades are nearly its red. */
const BESIDE_ALL_IN_FIRST_SHADE = 3;

const isSizing = (k: PostFlopAction) => k === PostFlopAction.BET || k === PostFlopAction.RAISE;
const isAllIn = (k: PostFlopAction) => k === PostFlopAction.ALL_IN || k === PostFlopAction.SHORT_ALL_IN;

/**
 * The theme colour of the action at `index` of `actions`, as a CSS value. Bets and
 * raises take the bet colours in order of their position among the node's sizings.
 * Neighbouring shades are hard to tell apart, so up to seven sizings are spread over the
 * first seven shades (two sizings: the first and the fourth); more take every shade in
 * turn, starting again after the tenth. Beside an all-in, up to four sizings keep to the
 * fourth to seventh shades, clear of the all-in's red.
 */
export function actionColor(actions: readonly Pick<JsAction, 'action'>[], index: number): string {
  const a = actions[index]?.action;
  switch (a) {
    case PostFlopAction.FOLD:
      return 'var(--fold-color)';
    case PostFlopAction.CHECK:
      return 'var(--check-color)';
    case PostFlopAction.CALL:
      return 'var(--call-color)';
    case PostFlopAction.SHORT_ALL_IN:
    case PostFlopAction.ALL_IN:
      return 'var(--all-in-color)';
    case PostFlopAction.BET:
    case PostFlopAction.RAISE: {
      let n = 0;
      for (let i = 0; i <= index; i++) if (isSizing(actions[i].action)) n++;
      const count = actions.filter((x) => isSizing(x.action)).length;
      const first = count <= SPREAD_LAST_SHADE + 1 - BESIDE_ALL_IN_FIRST_SHADE && actions.some((x) => isAllIn(x.action))
        ? BESIDE_ALL_IN_FIRST_SHADE
        : 0;
      let shade = (n - 1) % BET_COLOURS.length;
      if (count === 1) shade = first;
      else if (count <= SPREAD_LAST_SHADE + 1) shade = first + Math.round((n - 1) * Math.min(3, (SPREAD_LAST_SHADE - first) / (count - 1)));
      return `var(--bet-${BET_COLOURS[shade]}-color)`;
    }
    default:
      return 'var(--background-color)';
  }
}

/** Every action's colour, in order. */
export function actionColors(actions: readonly Pick<JsAction, 'action'>[]): string[] {
  return actions.map((_, i) => actionColor(actions, i));
}

/** The translation key (under browser.actions) of each action kind's label. */
export const LABEL_KEYS: Record<number, 'fold' | 'check' | 'call' | 'bet' | 'allIn' | 'raise'> = {
  [PostFlopAction.FOLD]: 'fold',
  [PostFlopAction.CHECK]: 'check',
  [PostFlopAction.CALL]: 'call',
  [PostFlopAction.BET]: 'bet',
  [PostFlopAction.SHORT_ALL_IN]: 'allIn',
  [PostFlopAction.RAISE]: 'raise',
  [PostFlopAction.ALL_IN]: 'allIn',
};

/**
 * "Check", "Bet 12", "Raise 1.2K", "All-In": bets and raises carry their size in chips;
 * with `share` (the size as a share of the pot) also as a percentage, all-ins too:
 * "Bet 12 (48%)", "All-In 50 (200%)".
 */
export function actionText(action: Pick<JsAction, 'action' | 'bet'> | undefined, t: TFunction, share?: number | null): string {
  if (!action) return '';
  const key = LABEL_KEYS[action.action];
  const label = key ? t(`browser.actions.${key}`) : String(action.action);
  const withShare = typeof share === 'number' && Number.isFinite(share);
  const allIn = action.action === PostFlopAction.ALL_IN || action.action === PostFlopAction.SHORT_ALL_IN;
  const sized = action.action === PostFlopAction.BET || action.action === PostFlopAction.RAISE || (withShare && allIn);
  const text = sized ? `${label} ${compact(action.bet ?? 0, 2)}` : label;
  return withShare ? `${text} (${Math.round(share * 100)}%)` : text;
}
