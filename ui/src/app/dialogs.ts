// Message boxes shown inside the page (browser mode, no host, and the desktop's
// fallback when its native box fails). One box at a time, in request order.

export type DialogKind = 'ok' | 'okCancel' | 'yesNo';
export type DialogAnswer = 'ok' | 'cancel' | 'Yes' | 'No';

export interface PendingDialog {
  id: number;
  kind: DialogKind;
  title: string;
  message: string;
  resolve(answer: DialogAnswer): void;
}

export class DialogQueue {
  private queue: PendingDialog[] = [];
  private listeners = new Set<() => void>();
  private nextId = 1;

  /** Queues a box; resolves with the button pressed. */
  show(kind: DialogKind, title: string, message: string): Promise<DialogAnswer> {
    return new Promise((resolve) => {
      const dialog: PendingDialog = {
        id: this.nextId++,
        kind,
        title,
        message,
        resolve: (answer) => {
          this.queue = this.queue.filter((d) => d !== dialog);
          this.emit();
          resolve(answer);
        },
      };
      this.queue = [...this.queue, dialog];
      this.emit();
    });
  }

  /** The box on screen, if any (for useSyncExternalStore). */
  current = (): PendingDialog | undefined => this.queue[0];

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private emit() {
    for (const l of this.listeners) l();
  }
}
