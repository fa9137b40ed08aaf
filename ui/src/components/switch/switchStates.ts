// What the big round switch shows in each of its states, and when it takes a press.

export type SwitchState =
  "idle" | "activating" | "active" | "deactivating" | "error" | "completing" | "pending";

export type SwitchVariant = "vpn" | "speedtest";

/** The VPN variant ignores presses this long after it starts activating. */
export const ACTIVATION_LOCK_MS = 2000;

/** Where the progress value moves to; "completing" falls to 0 over time instead. */
export function progressTarget(state: SwitchState): number {
  if (state === "active") return 1;
  if (state === "activating") return 0.33;
  return 0;
}

export const yellowTarget = (state: SwitchState) =>
  state === "activating" || state === "pending" ? 1 : 0;

export const errorTarget = (variant: SwitchVariant, state: SwitchState) =>
  variant === "vpn" && state === "error" ? 1 : 0;

export const ACCENT: Record<SwitchVariant, string> = { vpn: "#6B9E8A", speedtest: "#8B8CAE" };
export const PENDING_COLOUR = "#C4A86B";
export const ERROR_COLOUR = "#9E6B7A";

/** Decides whether a press counts: never in "error", nor early in the VPN's activation. */
export class PressGate {
  private activatingSince: number | null = null;

  constructor(private readonly variant: SwitchVariant) {}

  /** Called with every state the switch shows. */
  observe(state: SwitchState, now: number): void {
    if (state !== "activating") this.activatingSince = null;
    else if (this.activatingSince === null) this.activatingSince = now;
  }

  accepts(state: SwitchState, now: number): boolean {
    if (state === "error") return false;
    if (this.variant !== "vpn" || state !== "activating" || this.activatingSince === null) {
      return true;
    }
    return now - this.activatingSince >= ACTIVATION_LOCK_MS;
  }
}
