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

export interface DialLabel {
  text: string;
  /** Where the label's baseline is centred. */
  x: number;
  y: number;
}

/** The labels "0" and "100" under the dial's two ends. */
export function dialLabels(size: number): DialLabel[] {
  const ends: [string, number][] = [
    ["0", DIAL_START],
    ["100", DIAL_START + DIAL_SWEEP],
  ];
  return ends.map(([text, angle]) => {
    const end = pointAt(size / 2, dialRadius(size), angle);
    return { text, x: end.x, y: end.y + 16 };
  });
}

/** SpaceMono's advance, cap height and descent, in ems. */
const MONO_ADVANCE = 0.612;
const MONO_CAP = 0.7;
const MONO_DESCENT = 0.25;
/** The value's and the unit's sizes, as shares of the gauge's size. */
const VALUE_SIZE = 0.12;
const UNIT_SIZE = 0.045;
/** The longest value drawn at full size: up to 99999 Mbps. */
const FULL_SIZE_CHARACTERS = 5;
/** Kept between the value and where the needle can reach: its width. */
const NEEDLE_CLEARANCE = NEEDLE_WIDTH;
/** Kept between the value's top and the inner disc and the hub. */
const DISC_CLEARANCE = 3;
/** The hub's outer ring. */
export const HUB_RADIUS = 8;
/** How far in from the dial the ticks and the arcs beside the open quarter reach. */
const TICK_DEPTH = 4;

/** The needle's length in a gauge `size` across. */
export function needleLength(size: number): number {
  return 0.92 * Math.max(dialRadius(size) - 18, 0);
}

/** How far the needle reaches from the centre, its round cap included. */
export function needleReach(size: number): number {
  return needleLength(size) + NEEDLE_WIDTH / 2;
}

/** The smallest sizes the value and the unit are drawn at. */
export interface TextFloors {
  value: number;
  unit: number;
}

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
 * The value and the unit keep their shares of the gauge's size, but never drop below
 * their floors where the gauge holds them (every size the screen gives it).
 */
export function valueLayout(size: number, text: string, floors: TextFloors): ValueLayout {
  const floored = layoutAt(
    size,
    text,
    Math.max(VALUE_SIZE * size, floors.value),
    Math.max(UNIT_SIZE * size, floors.unit),
  );
  const bottom = floored.unitY + MONO_DESCENT * floored.unitSize;
  return bottom <= size ? floored : layoutAt(size, text, VALUE_SIZE * size, UNIT_SIZE * size);
}

function layoutAt(size: number, text: string, full: number, unitSize: number): ValueLayout {
  const room = FULL_SIZE_CHARACTERS * MONO_ADVANCE * full;
  const valueSize = Math.min(full, room / (MONO_ADVANCE * Math.max(text.length, 1)));
  const valueY =
    size / 2 + roomTop(size, room / 2, (MONO_CAP + MONO_DESCENT) * full) + MONO_CAP * full;
  return { valueY, valueSize, unitY: valueY + 1.5 * unitSize, unitSize };
}

/**
 * How far below the centre the value's room (`halfWidth` either side, `height` high)
 * begins: clear of the disc and the hub, and of the needle, either in the quarter below
 * the hub, which the needle never enters (|x| <= y from the centre), or, in a small
 * gauge, beyond the needle's reach (its nearest point outside that quarter lies on the
 * diagonal) with the corners outside that quarter inside the ticks.
 */
function roomTop(size: number, halfWidth: number, height: number): number {
  const clearOfHub = Math.max(discRadius(size), HUB_RADIUS) + DISC_CLEARANCE;
  const inQuarter = Math.max(clearOfHub, halfWidth + NEEDLE_CLEARANCE);
  const pastNeedle = Math.max(clearOfHub, (needleReach(size) + NEEDLE_CLEARANCE) / Math.SQRT2);
  const insideTicks = [pastNeedle, pastNeedle + height].every(
    (y) => y >= halfWidth || Math.hypot(halfWidth, y) <= dialRadius(size) - TICK_DEPTH - 1,
  );
  return insideTicks ? Math.min(inQuarter, pastNeedle) : inQuarter;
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
