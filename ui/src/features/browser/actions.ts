// Action labels and colours, shared by every panel that lists a node's actions.
import type { TFunction } from 'i18next';
import { PostFlopAction, type JsAction } from '../../bridge/protocol';
import { compact } from './format';

const BET_COLOURS = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten'];

/**
 * The theme colour of the action at `index` of `actions`, as a CSS value. Bets and
 * raises take the bet colours in order of their position among the node's sizings,
 * starting again after the tenth.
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
      for (let i = 0; i <= index; i++) {
        const k = actions[i].action;
        if (k === PostFlopAction.BET || k === PostFlopAction.RAISE) n++;
      }
      return `var(--bet-${BET_COLOURS[(n - 1) % BET_COLOURS.length]}-color)`;
    }
    default:
      return 'var(--background-color)';
  }
}

/**
 * Colour for text naming the action: its own colour, except fold's, which is too
 * dark to read on the panels and reads in the muted text colour instead.
 */
export function actionTextColor(actions: readonly Pick<JsAction, 'action'>[], index: number): string {
  return actions[index]?.action === PostFlopAction.FOLD ? 'var(--muted-text-color)' : actionColor(actions, index);
}

/** Every action's text colour, in order. */
export function actionTextColors(actions: readonly Pick<JsAction, 'action'>[]): string[] {
  return actions.map((_, i) => actionTextColor(actions, i));
}

/** Every action's colour, in order. */
export function actionColors(actions: readonly Pick<JsAction, 'action'>[]): string[] {
  return actions.map((_, i) => actionColor(actions, i));
}

const LABEL_KEYS: Record<number, 'fold' | 'check' | 'call' | 'bet' | 'allIn' | 'raise'> = {
  [PostFlopAction.FOLD]: 'fold',
  [PostFlopAction.CHECK]: 'check',
  [PostFlopAction.CALL]: 'call',
  [PostFlopAction.BET]: 'bet',
  [PostFlopAction.SHORT_ALL_IN]: 'allIn',
  [PostFlopAction.RAISE]: 'raise',
  [PostFlopAction.ALL_IN]: 'allIn',
};

/** "Check", "Bet 12", "Raise 1.2K", "All-In": bets and raises carry their size. */
export function actionText(action: Pick<JsAction, 'action' | 'bet'> | undefined, t: TFunction): string {
  if (!action) return '';
  const key = LABEL_KEYS[action.action];
  const label = key ? t(`browser.actions.${key}`) : String(action.action);
  const sized = action.action === PostFlopAction.BET || action.action === PostFlopAction.RAISE;
  return sized ? `${label} ${compact(action.bet ?? 0, 2)}` : label;
}
