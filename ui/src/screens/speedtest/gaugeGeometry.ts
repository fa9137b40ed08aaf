// The gauge's drawing in numbers: points on the dial, arc paths, ticks, and the
// coloured quarters of the progress arc.
import { DIAL_START, DIAL_SWEEP } from "./needle";

export const QUARTER_COLOURS = ["#8B8CAE", "#6B9E8A", "#6B8CAE", "#C4A95B"] as const;
/** The progress arc shows once the needle is this far past the start. */
const PROGRESS_FROM = 1;
/** Pieces shorter than this are not drawn. */
const SHORTEST_PIECE = 0.5;

/** The dial's radius in a gauge `size` across. */
export function dialRadius(size: number): number {
  return size / 2 - 10;
}

/** The radius of the inner disc, which the needle's hub sits on. */
export function discRadius(size: number): number {
  return Math.max(dialRadius(size) - 24, 0);
}

export const NEEDLE_WIDTH = 3;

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

/** SpaceMono's advance and cap height, in ems. */
const MONO_ADVANCE = 0.612;
const MONO_CAP = 0.7;
/** The value's and the unit's largest sizes, as shares of the gauge's size. */
const VALUE_SIZE = 0.12;
const UNIT_SIZE = 0.045;
/** The longest value drawn at full size: up to 99999 Mbps. */
const FULL_SIZE_CHARACTERS = 5;
/** Kept between the value and where the needle can reach: its width. */
const NEEDLE_CLEARANCE = NEEDLE_WIDTH;

export interface ValueLayout {
  /** The value's baseline and size. */
  valueY: number;
  valueSize: number;
  /** The unit's baseline and size. */
  unitY: number;
  unitSize: number;
}

/**
 * Where the live value and its unit are drawn in a gauge `size` across, centred under
 * the inner disc in the open bottom of the dial: the needle sweeps from 135 to 405
 * degrees and never enters the quarter below the hub, so nothing covers them there. A
 * value longer than five characters is drawn smaller, so that it keeps to that room.
 */
export function valueLayout(size: number, text: string): ValueLayout {
  const full = VALUE_SIZE * size;
  const room = FULL_SIZE_CHARACTERS * MONO_ADVANCE * full;
  const valueSize = Math.min(full, room / (MONO_ADVANCE * Math.max(text.length, 1)));
  // The room's top corners stay in that quarter, where |x| <= y below the centre.
  const top = Math.max(discRadius(size) + 1, room / 2 + NEEDLE_CLEARANCE);
  const valueY = size / 2 + top + MONO_CAP * full;
  const unitSize = UNIT_SIZE * size;
  return { valueY, valueSize, unitY: valueY + 1.5 * unitSize, unitSize };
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
