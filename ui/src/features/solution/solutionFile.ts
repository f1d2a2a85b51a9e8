// Solution files as the interface sees them: names, the window title, and when
// Save and Open may be used.
import type { SolutionKind } from '../../bridge/protocol';
import type { SolutionFileState, SolverState } from '../../app/solverSlice';
import { cardText } from '../../cards/cards';

export const SOLUTION_EXTENSION = '.kestrune';
/** The file-chooser filter. */
export const SOLUTION_PATTERN = `*${SOLUTION_EXTENSION}`;
/** Marks a title whose tree changed since it was saved or opened. */
export const UNSAVED_MARK = '•';

/** The last segment of a path, with either separator. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** "Kestrune — turn.kestrune •": the product, the file (if any), and the unsaved mark (if any). */
export function windowTitle(appName: string, file: Pick<SolutionFileState, 'name' | 'unsaved'>): string {
  return `${appName}${file.name ? ` — ${file.name}` : ''}${file.unsaved ? ` ${UNSAVED_MARK}` : ''}`;
}

/** A name offered in the save chooser: the board's cards, "-browse" for a browse file. */
export function suggestedFileName(board: readonly number[], kind: SolutionKind): string {
  const cards = board.filter((c) => Number.isInteger(c) && c >= 1 && c <= 52).map(cardText).join('');
  return `${cards || 'solution'}${kind === 'browse' ? '-browse' : ''}${SOLUTION_EXTENSION}`;
}

/** Nothing is building, solving, stopping, saving or opening. */
export function solutionFileIdle(s: SolverState): boolean {
  return (
    !s.loadingEvents.buildingTree &&
    s.loadingEvents.solutionFile === null &&
    s.solvingMetadata.exitFlag &&
    !s.solvingMetadata.running
  );
}

/** Save needs a tree (one has answered a node query) and nothing else going on. */
export function canSaveSolution(s: SolverState): boolean {
  return s.solvingMetadata.firstRunComplete && solutionFileIdle(s);
}
