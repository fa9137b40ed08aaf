import { action, makeObservable, observableShallow } from "mobx";

export type ToastType = "error" | "info" | "warn" | "success";

export interface ToastRequest {
  title?: string;
  text: string;
  type: ToastType;
  duration?: number;
}

export interface ToastEntry {
  n: number;
  key: string;
  title?: string;
  text: string;
  type: ToastType;
  t?: ReturnType<typeof setTimeout>;
}

export const DEFAULT_TOAST_MS = 5000;

/** A toast shows this many lines at most; a longer text ends in an ellipsis. */
export const TOAST_LINES = 4;

/**
 * The shown toasts, oldest first. An identical toast replaces the shown one
 * with its count raised and a fresh timer, at the end of the list.
 */
export class ToastQueue {
  entries: ToastEntry[] = [];

  constructor() {
    makeObservable(this, {
      entries: observableShallow,
      show: action,
      remove: action,
      stop: action,
    });
  }

  show(request: ToastRequest): ToastEntry {
    const same = this.entries.find(
      (e) => e.title === request.title && e.text === request.text && e.type === request.type,
    );
    const entry: ToastEntry = {
      n: same ? same.n + 1 : 0,
      key: String(Date.now()),
      title: request.title,
      text: request.text,
      type: request.type,
    };
    if (same) {
      clearTimeout(same.t);
      this.entries = this.entries.filter((e) => e !== same);
    }
    entry.t = setTimeout(() => this.remove(entry), request.duration ?? DEFAULT_TOAST_MS);
    this.entries = [...this.entries, entry];
    return entry;
  }

  /** A long press: the toast stays until it is swiped away or replaced. */
  stop(entry: ToastEntry): void {
    clearTimeout(entry.t);
    const stopped = { ...entry, t: undefined };
    this.entries = this.entries.map((e) => (e === entry ? stopped : e));
  }

  remove(entry: ToastEntry): void {
    clearTimeout(entry.t);
    this.entries = this.entries.filter((e) => e !== entry);
  }

  clear(): void {
    for (const entry of this.entries) clearTimeout(entry.t);
    this.entries = [];
  }
}
