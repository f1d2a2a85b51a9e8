// Turning a node-query answer into the line of play the store keeps.
import {
  NodeKind, PostFlopAction, type GameNode, type IPostFlopStartingParameters, type JsGameNode,
} from '../../bridge/protocol';

/**
 * The node records of `answer` (root first) with the page's own fields: each
 * decision node's `stack` is the acting player's stack before it acts, each chance
 * node's `pot` the pot before the card and its `round` "Turn" or "River".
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
