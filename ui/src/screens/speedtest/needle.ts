// The gauge's needle: the angle each phase points it to, and its easing towards it.
// Angles are degrees from the positive x axis, y downwards: the dial runs clockwise
// from 135 to 405, for 0 to 100 Mbps.
import type { SpeedtestUiProgress } from "./progress";

export const DIAL_START = 135;
export const DIAL_SWEEP = 270;
export const DIAL_MAX_MBPS = 100;

const share = (mbps: number | null) => Math.min((mbps ?? 0) / DIAL_MAX_MBPS, 1);

/** While pinging the needle swings between 10 % and 45 % of the dial. */
export function targetAngle(progress: SpeedtestUiProgress, seconds: number): number {
  switch (progress.phase) {
    case "download":
      return DIAL_START + share(progress.download) * DIAL_SWEEP;
    case "upload":
      return DIAL_START + share(progress.upload) * DIAL_SWEEP;
    case "ping": {
      const t = 0.5 * Math.sin(5 * seconds) + 0.5;
      return DIAL_START + DIAL_SWEEP * (0.1 + 0.35 * t);
    }
    default:
      return DIAL_START;
  }
}

/** One animation frame: 15 % of the way, snapping once within half a degree. */
export function stepNeedle(shown: number, target: number): number {
  const remaining = target - shown;
  return Math.abs(remaining) < 0.5 ? target : shown + remaining * 0.15;
}

/** The value the gauge shows in its centre for the running phase. */
export function gaugeValue(progress: SpeedtestUiProgress): number | null {
  switch (progress.phase) {
    case "download":
      return progress.download;
    case "upload":
      return progress.upload;
    case "ping":
      return progress.ping;
    default:
      return null;
  }
}
