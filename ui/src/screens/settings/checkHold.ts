import { action, makeObservable, observable } from "mobx";

/**
 * A check begun by a press stays in sight this long at least: an update server that
 * answers within a frame would otherwise leave the row as it was, as if the press had
 * done nothing.
 */
export const CHECK_SHOWN_MS = 800;

/** Whether the row still shows the check a press began. */
export class CheckHold {
  held = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    makeObservable(this, { held: observable, begin: action, end: action });
  }

  begin(): void {
    clearTimeout(this.timer);
    this.held = true;
    this.timer = setTimeout(() => this.end(), CHECK_SHOWN_MS);
  }

  end(): void {
    clearTimeout(this.timer);
    this.held = false;
  }
}
