import { describe, expect, it } from "vitest";

import { filterItems, startHighlight, stepHighlight } from "./dropdownNav";
import type { DropdownItem } from "./pickerModel";

function item(value: string, label = value, isDivider = false): DropdownItem {
  return { value, label, countryCode: "", isAuto: value === "", isDivider };
}

// Automatic, its divider, two countries, a group divider, one more country.
const rows = [
  item("", "Automatic"),
  item("__auto_divider__", "", true),
  item("de", "Germany"),
  item("at", "Austria"),
  item("__divider__", "", true),
  item("ge", "Georgia"),
];

describe("the open list's rows", () => {
  it("narrows to labels holding the search text in any case, without dividers", () => {
    expect(filterItems(rows, "GER").map((r) => r.value)).toEqual(["de"]);
    expect(filterItems(rows, "ia").map((r) => r.value)).toEqual(["at", "ge"]);
    expect(filterItems(rows, "")).toEqual(rows);
    expect(filterItems(rows, "xyz")).toEqual([]);
  });

  it.each([
    [0, 1, 2],
    [3, 1, 5],
    [5, 1, 0], // the last row wraps to the first that is not a divider
    [0, -1, 5],
    [2, -1, 0],
    [-1, 1, 0],
  ] as const)("from row %d, step %d highlights row %d", (from, step, to) => {
    expect(stepHighlight(rows, from, step)).toBe(to);
  });

  it("finds no row to highlight in a list of dividers or none", () => {
    expect(stepHighlight([], 0, 1)).toBe(-1);
    expect(stepHighlight([rows[1]], 0, 1)).toBe(-1);
  });

  it("starts on the current value, else on the first row", () => {
    expect(startHighlight(rows, "at")).toBe(3);
    expect(startHighlight(rows, "nowhere")).toBe(0);
    expect(startHighlight(rows.slice(1), "nowhere")).toBe(1);
  });
});
