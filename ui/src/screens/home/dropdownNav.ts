// The open list's rows under a search text, and the highlight's moves over them.
import type { DropdownItem } from "./pickerModel";

/** The rows under a search: labels holding the text, any case; no dividers while searching. */
export function filterItems(items: readonly DropdownItem[], search: string): DropdownItem[] {
  if (search === "") return [...items];
  const wanted = search.toLowerCase();
  return items.filter((item) => !item.isDivider && item.label.toLowerCase().includes(wanted));
}

/** The next row that is not a divider in the direction `step` (1 or -1), wrapping; -1 for none. */
export function stepHighlight(rows: readonly DropdownItem[], from: number, step: 1 | -1): number {
  const count = rows.length;
  for (let moved = 1; moved <= count; moved++) {
    const index = (((from + step * moved) % count) + count) % count;
    if (!rows[index].isDivider) return index;
  }
  return -1;
}

/** Where the highlight starts on opening: the current value, else the first row. */
export function startHighlight(rows: readonly DropdownItem[], value: string): number {
  const current = rows.findIndex((row) => !row.isDivider && row.value === value);
  if (current >= 0) return current;
  return rows.length > 0 && !rows[0].isDivider ? 0 : stepHighlight(rows, 0, 1);
}
