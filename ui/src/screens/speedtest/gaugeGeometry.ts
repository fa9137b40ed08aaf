// The gauge's drawing in numbers: points on the dial, arc paths, ticks, and the
// coloured quarters of the progress arc.
import { DIAL_START, DIAL_SWEEP } from "./needle";

export const QUARTER_COLOURS = ["#8B8CAE", "#6B9E8A", "#6B8CAE", "#C4A95B"] as const;
/** The progress arc shows once the needle is this far past the start. */
const PROGRESS_FROM = 1;
/** Pieces shorter than this are not drawn. */
const SHORTEST_PIECE = 0.5;

export interface Point {
  x: number;
  y: number;
}

/** The point at `angle` degrees on a circle around `centre`, y downwards. */
export function pointAt(centre: number, radius: number, angle: number): Point {
  const radians = (angle * Math.PI) / 180;
  return { x: centre + radius * Math.cos(radians), y: centre + radius * Math.sin(radians) };
}

/** An SVG path of the clockwise arc from `from` to `to` degrees. */
export function arcPath(centre: number, radius: number, from: number, to: number): string {
  const start = pointAt(centre, radius, from);
  const end = pointAt(centre, radius, to);
  const large = to - from > 180 ? 1 : 0;
  const f = (n: number) => n.toFixed(3);
  return `M ${f(start.x)} ${f(start.y)} A ${f(radius)} ${f(radius)} 0 ${large} 1 ${f(end.x)} ${f(end.y)}`;
}

export interface Tick {
  angle: number;
  major: boolean;
}

/** Every twentieth of the sweep but both ends; every fifth is major. */
export function ticks(): Tick[] {
  return Array.from({ length: 19 }, (_, i) => ({
    angle: DIAL_START + ((i + 1) * DIAL_SWEEP) / 20,
    major: (i + 1) % 5 === 0,
  }));
}

export interface ArcPiece {
  from: number;
  to: number;
  colour: string;
}

/** The progress arc up to the needle, cut at the quarters of the sweep. */
export function progressPieces(needle: number): ArcPiece[] {
  if (needle - DIAL_START <= PROGRESS_FROM) return [];
  const quarter = DIAL_SWEEP / 4;
  return QUARTER_COLOURS.flatMap((colour, i) => {
    const from = DIAL_START + i * quarter;
    const to = Math.min(needle, from + quarter);
    return to - from >= SHORTEST_PIECE ? [{ from, to, colour }] : [];
  });
}

/** Room kept under the results for the big switch, and the heights around the gauge. */
const SWITCH_ROOM = 220;
const LABEL_ROOM = 28;
const RESULTS_ROOM = 90;
const LARGEST = 180;
const SMALLEST = 80;

/**
 * The gauge's size in a window `width` wide, once the group's height is known. The
 * results row is kept at least its own height: its boxes are as high as their width
 * allows (the download box of a 400 wide row is 121 high), and a gauge that counted on
 * less would push them into the big switch below.
 */
export function gaugeSize(
  width: number,
  groupHeight: number | null,
  gap: number,
  resultsHeight: number | null = null,
): number {
  const fit = Math.min(width - 40, LARGEST);
  if (groupHeight === null) return fit;
  const results = Math.max(RESULTS_ROOM, resultsHeight ?? 0);
  const room = groupHeight - SWITCH_ROOM - 2 * gap - LABEL_ROOM - results;
  return Math.min(fit, Math.max(Math.floor(room), SMALLEST));
}
