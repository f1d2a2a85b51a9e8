// Turning a node-query answer into the line of play the store keeps.
import {
  NodeKind, PostFlopAction, type GameNode, type IPostFlopStartingParameters, type JsAction, type JsGameNode,
} from '../../bridge/protocol';

const SIZED: readonly PostFlopAction[] = [PostFlopAction.BET, PostFlopAction.RAISE, PostFlopAction.ALL_IN, PostFlopAction.SHORT_ALL_IN];

/**
 * The size of each action of a decision as a share of the pot it was set up against,
 * the way the set-up's sizes are meant: an opening bet against the pot at the start of the
 * street, a raise (its chips beyond the call) against that pot after calling. Null for
 * actions without a size (fold, check, call) and when that pot is 0.
 * `streetPot`: the pot before this street's bets; `own`, `facing`: the chips the acting
 * player and the opponent have put in on this street.
 */
export function actionSizes(
  actions: readonly Pick<JsAction, 'action' | 'bet'>[],
  streetPot: number,
  own: number,
  facing: number,
): (number | null)[] {
  return actions.map(({ action, bet }) => {
    if (!SIZED.includes(action)) return null;
    const base = facing > 0 ? streetPot + 2 * facing : streetPot;
    const added = facing > 0 ? (bet ?? 0) - facing : (bet ?? 0) - own;
    return base > 0 && added > 0 ? added / base : null;
  });
}

/**
 * The node records of `answer` (root first) with the page's own fields: each
 * decision node's `stack` is the acting player's stack before it acts, its `pot` (when
 * the host did not send one) the chips in the middle and its `sizes` each action's size
 * as a share of the pot; each chance node's `pot` is the pot before the card and its
 * `round` "Turn" or "River".
 *
 * An action's `bet` is the player's total commitment on the street after it, so a
 * call or a raise only adds what the player had not yet put in on that street;
 * commitments start again at every chance node. Unknown entries become terminal
 * nodes. Records are copied, never changed.
 */
export function annotateNodes(
  answer: readonly JsGameNode[],
  history: readonly number[],
  spot: Pick<IPostFlopStartingParameters, 'startingPot' | 'effectiveStack' | 'board'>,
): GameNode[] {
  let pot = spot.startingPot;
  const stacks = [spot.effectiveStack, spot.effectiveStack];
  let committed = [0, 0];
  let chances = 0;
  return answer.map((entry, i) => {
    if (entry && 'playerAction' in entry && entry.playerAction) {
      const node = { ...entry.playerAction };
      const p = node.player === 1 ? 1 : 0;
      node.stack = stacks[p];
      if (typeof node.pot !== 'number' || !Number.isFinite(node.pot)) node.pot = pot;
      node.sizes = actionSizes(node.actions ?? [], pot - committed[0] - committed[1], committed[p], committed[1 - p]);
      const chosen = history[i];
      const action = chosen === undefined ? undefined : node.actions?.[chosen];
      if (action && action.action !== PostFlopAction.FOLD && action.action !== PostFlopAction.CHECK) {
        const added = Math.max(0, (action.bet ?? 0) - committed[p]);
        committed[p] += added;
        pot += added;
        stacks[p] -= added;
      }
      return node;
    }
    if (entry && 'chance' in entry) {
      const round = chances + spot.board.length <= 3 ? 'Turn' : 'River';
      chances++;
      committed = [0, 0];
      return { ...entry.chance, kind: NodeKind.CHANCE, round, pot };
    }
    return { kind: NodeKind.TERMINAL };
  });
}
