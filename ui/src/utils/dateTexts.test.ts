import { describe, expect, it } from "vitest";

import { readDateTime, readHttpDate } from "./dateTexts";

const NOW = Date.parse("2026-06-01T00:00:00Z");
const SERVED = Date.parse("1994-11-06T08:49:37Z");

describe("readHttpDate", () => {
  it.each<[string, string, number | null]>([
    ["IMF-fixdate", "Sun, 06 Nov 1994 08:49:37 GMT", SERVED],
    ["the obsolete RFC 850 form", "Sunday, 06-Nov-94 08:49:37 GMT", SERVED],
    ["the obsolete asctime form", "Sun Nov  6 08:49:37 1994", SERVED],
    [
      "asctime with a two-digit day",
      "Thu Nov 26 08:49:37 1994",
      Date.parse("1994-11-26T08:49:37Z"),
    ],
    ["outer blanks", "  Sun, 06 Nov 1994 08:49:37 GMT ", SERVED],
    ["a leap second", "Wed, 31 Dec 2025 23:59:60 GMT", Date.parse("2026-01-01T00:00:00Z")],
    [
      "a year below 100, as itself",
      "Mon, 01 Jan 0001 00:00:00 GMT",
      Date.parse("0001-01-01T00:00:00Z"),
    ],
    [
      "a two-digit year 50 years ahead",
      "Monday, 01-Jan-76 00:00:00 GMT",
      Date.parse("2076-01-01T00:00:00Z"),
    ],
    [
      "a two-digit year further ahead, in the past",
      "Monday, 01-Jan-77 00:00:00 GMT",
      Date.parse("1977-01-01T00:00:00Z"),
    ],
    ["a number", "0", null],
    ["a year", "2026", null],
    ["an ISO date with a year far back", "-271821-04-20T00:00:00Z", null],
    ["an ISO date", "2026-01-01T00:00:00Z", null],
    ["no date at all", "soon", null],
    ["an empty text", "", null],
    ["another zone", "Sun, 06 Nov 1994 08:49:37 PST", null],
    ["a month in lower case", "Sun, 06 nov 1994 08:49:37 GMT", null],
    ["a one-digit day in IMF-fixdate", "Sun, 6 Nov 1994 08:49:37 GMT", null],
    ["a day that does not exist", "Thu, 30 Feb 2026 00:00:00 GMT", null],
    ["the 29th of February of a common year", "Sun, 29 Feb 2026 00:00:00 GMT", null],
    ["an hour past the day", "Sun, 06 Nov 1994 24:00:00 GMT", null],
    ["a minute past the hour", "Sun, 06 Nov 1994 08:60:00 GMT", null],
    ["something after it", "Sun, 06 Nov 1994 08:49:37 GMT x", null],
  ])("%s: %j", (_name, text, time) => {
    expect(readHttpDate(text, NOW)).toBe(time);
  });

  it("reads the 29th of February of a leap year", () => {
    expect(readHttpDate("Thu, 29 Feb 2024 12:00:00 GMT")).toBe(Date.parse("2024-02-29T12:00:00Z"));
  });
});

describe("readDateTime", () => {
  it.each<[string, string, number | null]>([
    ["UTC", "2030-01-01T12:10:00Z", Date.parse("2030-01-01T12:10:00Z")],
    [
      "with an offset and a fraction",
      "2030-01-01T13:10:00.5+01:00",
      Date.parse("2030-01-01T12:10:00.500Z"),
    ],
    [
      "a fraction finer than a millisecond",
      "2030-01-01T12:10:00.123456Z",
      Date.parse("2030-01-01T12:10:00.123Z"),
    ],
    [
      "a blank for the T, in lower case z",
      "2030-01-01 12:10:00z",
      Date.parse("2030-01-01T12:10:00Z"),
    ],
    ["the last day this form has", "9999-12-31T23:59:59Z", Date.parse("9999-12-31T23:59:59Z")],
    ["a calendar date alone, as midnight UTC", "2027-03-01", Date.parse("2027-03-01T00:00:00Z")],
    ["no offset, as local time", "2030-01-01T12:10:00", new Date(2030, 0, 1, 12, 10).getTime()],
    ["a number", "0", null],
    ["a year", "2026", null],
    ["a year of six digits", "-271821-04-20T00:00:00Z", null],
    ["a year past the form", "+275760-09-13T00:00:00Z", null],
    ["a Date header", "Sun, 06 Nov 1994 08:49:37 GMT", null],
    ["no date at all", "soon", null],
    ["a day that does not exist", "2026-02-29T00:00:00Z", null],
    ["a month that does not exist", "2026-13-01T00:00:00Z", null],
    ["an hour past the day", "2026-01-01T24:00:00Z", null],
    ["an offset past a day", "2026-01-01T00:00:00+24:00", null],
    ["an offset without a time", "2026-01-01Z", null],
  ])("%s: %j", (_name, text, time) => {
    expect(readDateTime(text)).toBe(time);
  });
});
