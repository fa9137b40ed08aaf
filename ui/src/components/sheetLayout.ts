/** A sheet height: pixels, or a share of the window such as "50%". */
export type SnapPoint = number | `${number}%`;

export const DEFAULT_SNAP_POINTS: readonly SnapPoint[] = ["50%"];
export const OPTION_ROW_HEIGHT = 57;

/** Pixels of the snap point in a window of the given height. */
export function snapHeight(point: SnapPoint, windowHeight: number): number {
  if (typeof point === "number") return point;
  return (windowHeight * Number.parseFloat(point)) / 100;
}

/** A list sheet is as tall as its rows under 400 px; searchable or longer lists take 75 %. */
export function selectSheetSnapPoint(optionCount: number, searchable: boolean): SnapPoint {
  if (searchable) return "75%";
  const height = OPTION_ROW_HEIGHT * optionCount + 80 + 20;
  return height < 400 ? height : "75%";
}

export interface FilterableOption {
  label: string;
  divider?: boolean;
}

/** The non-divider options whose label holds the query, ignoring case. */
export function filterOptions<T extends FilterableOption>(
  options: readonly T[],
  query: string,
): T[] {
  if (query === "") return [...options];
  const needle = query.toLowerCase();
  return options.filter((option) => !option.divider && option.label.toLowerCase().includes(needle));
}
