import { describe, expect, it } from "vitest";

import { formatShortDate } from "./localeFormat";

describe("formatShortDate", () => {
  it.each<[string, string, string | null]>([
    ["a date and time", "2027-03-01T10:00:00Z", "3/1/27"],
    ["a calendar date", "2027-03-01", "3/1/27"],
    ["a number, which Date.parse takes for 2000", "0", null],
    ["a year alone", "2026", null],
    ["no date", "soon", null],
  ])("%s: %j", (_name, text, shown) => {
    expect(formatShortDate(text, "en_US")).toBe(shown);
  });
});
