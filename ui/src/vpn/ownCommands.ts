// How the service's statuses read against the page's own connects and disconnects.
// The service answers a command at once and acts on it when it can, and a status says
// nothing of the commands before it; so a status is read against the commands of the
// page that may still act. One that does not show the last command's effect reads as the
// tunnel on its way there; one that no command of the page may still produce is a change
// made outside the page, believed once a status asked after it says the same. No timer
// turns a command into an outside change: one the service has not acted on within
// COMMAND_GIVE_UP_MS is given up, and the adapter tells the service and the user.
import type { TunnelState } from "./tunnelState";

export type Goal = "up" | "down";

/** How long the page waits for the service to act on a connect or disconnect it answered. */
export const COMMAND_GIVE_UP_MS = 20_000;

/** The tunnel on its way to a command's goal. */
export const ON_THE_WAY: Record<Goal, TunnelState> = { up: "connecting", down: "disconnecting" };

/** Where a state has the tunnel; a refused connect shows as an error, so that is up. */
function sideOf(state: TunnelState): Goal {
  return state === "disconnected" || state === "disconnecting" ? "down" : "up";
}

/** A connect or disconnect of the page. */
export interface Command {
  readonly goal: Goal;
  /** The stamp of the service's answer; null while the command is on its way to it. */
  answered: number | null;
  /** A status asked after the answer has shown the tunnel where the command takes it. */
  shown: boolean;
}

/**
 * What a status means: nothing (older than one taken, or an outside change that waits for a
 * status asked after it, which `askAgain` says to ask for now), or the state to report. A
 * state other than the status's own is the page's: the status's error text does not go with it.
 */
export type Reading =
  | { kind: "stale" }
  | { kind: "doubtful"; askAgain: boolean }
  | { kind: "taken"; state: TunnelState; asRead: boolean };

/** What to do at a command's deadline. */
export type Deadline = "give up" | "nothing";

export class OwnCommands {
  /** Orders the statuses asked or arrived and the answers to commands. */
  private clock = 0;
  private newest = 0;
  /** Where the newest status taken had the tunnel; unknown after a lost link. */
  private side: Goal | null = null;
  private last: Command | null = null;
  /**
   * Earlier commands of the other goal that no status has shown: the service may still act on
   * them before the last one, and the tunnel then moves away and back again.
   */
  private earlier = 0;
  /** The stamp of an outside change seen once and not yet confirmed. */
  private doubtSince: number | null = null;
  /** The last command was a connect given up: until the next, every status reads as an error. */
  private givenUp = false;
  /** A tunnel this page started or adopted may be up: no status has shown it down since. */
  private owned = false;

  /** A stamp for a status asked, or one that arrived, now. */
  stamp(): number {
    return ++this.clock;
  }

  /** A tunnel of this page's may be up, and no disconnect is on its way to it. */
  get ownsTunnel(): boolean {
    const disconnecting = this.last?.goal === "down" && !this.last.shown;
    return this.owned && !disconnecting;
  }

  send(goal: Goal): Command {
    const previous = this.last;
    // Earlier commands of this goal are taken over by the new one; the previous one, when it
    // has another goal and no status showed it, may still act first.
    if (previous && previous.goal !== goal) this.earlier = previous.shown ? 0 : 1;
    if (goal === "up") this.owned = true;
    this.last = { goal, answered: null, shown: false };
    this.givenUp = false;
    this.doubtSince = null;
    return this.last;
  }

  /** False when a later command has taken its place. */
  answered(command: Command): boolean {
    if (this.last !== command) return false;
    command.answered = this.stamp();
    return true;
  }

  /** A failed command leaves the statuses to tell; a failure, a restart or a press sends it again. */
  failed(command: Command): void {
    if (this.last === command) this.last = null;
  }

  adopt(): void {
    this.owned = true;
  }

  /** A restart of the service may have dropped every command it had not acted on. */
  linkLost(): void {
    this.last = null;
    this.earlier = 0;
    this.side = null;
    this.doubtSince = null;
    this.givenUp = false;
  }

  /**
   * At the deadline of a command: given up when it is still the last one and no status has
   * shown it; once the last one has shown, the earlier ones it took over are forgotten.
   */
  deadline(command: Command): Deadline {
    if (this.last !== command) return "nothing";
    if (command.shown) {
      this.earlier = 0;
      return "nothing";
    }
    if (command.goal === "up") this.givenUp = true;
    return "give up";
  }

  /** `asked`: the stamp of the request, or of the arrival of an event; `polled`: asked by the page. */
  read(state: TunnelState, asked: number, polled: boolean): Reading {
    if (asked < this.newest) return { kind: "stale" };
    this.newest = asked;
    const side = sideOf(state);
    const moved = this.side !== null && side !== this.side;
    const last = this.last;
    if (this.givenUp) return this.take(side, "error", false);
    if (last && moved && side !== last.goal && this.earlier > 0) {
      // An earlier command acting: the last one comes after it.
      this.earlier -= 1;
      last.shown = false;
      return this.take(side, ON_THE_WAY[last.goal], false);
    }
    if (last && !last.shown) {
      if (last.answered === null || asked < last.answered || side !== last.goal) {
        return this.take(side, ON_THE_WAY[last.goal], false);
      }
      last.shown = true;
      return this.take(side, state, true);
    }
    if (moved) {
      const since = this.doubtSince;
      if (!polled || since === null || asked <= since) {
        this.doubtSince = since ?? asked;
        return { kind: "doubtful", askAgain: since === null };
      }
    }
    return this.take(side, state, true);
  }

  private take(side: Goal, state: TunnelState, asRead: boolean): Reading {
    this.side = side;
    this.doubtSince = null;
    if (asRead && state === "disconnected" && this.earlier === 0) this.owned = false;
    return { kind: "taken", state, asRead };
  }
}
