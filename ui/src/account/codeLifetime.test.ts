import { describe, expect, it } from "vitest";

import { codeLifetimeMs, headerValue } from "./codeLifetime";

const SERVED = "Tue, 01 Jan 2030 12:00:00 GMT";
const LOCAL_AHEAD = Date.parse("2030-01-01T12:15:00Z");

describe("codeLifetimeMs", () => {
  it.each<[string, string, string | null, number | null]>([
    ["against the service's date", "2030-01-01T12:10:00Z", SERVED, 600_000],
    ["with an offset and a fraction", "2030-01-01T13:10:00.500+01:00", SERVED, 600_500],
    ["already over by the service's clock", "2030-01-01T11:59:00Z", SERVED, -60_000],
    ["against the local clock without a date", "2030-01-01T12:10:00Z", null, -300_000],
    [
      "against the local clock with a date that does not parse",
      "2030-01-01T12:10:00Z",
      "soon",
      -300_000,
    ],
    // Date.parse takes these for 2000-01-01, 2026-01-01 and the first day a Date holds.
    ["against the local clock with a number for a date", "2030-01-01T12:10:00Z", "0", -300_000],
    ["against the local clock with a year for a date", "2030-01-01T12:10:00Z", "2026", -300_000],
    [
      "against the local clock with an ISO date for a date",
      "2030-01-01T12:10:00Z",
      "-271821-04-20T00:00:00Z",
      -300_000,
    ],
    [
      "against the obsolete RFC 850 form",
      "2030-01-01T12:10:00Z",
      "Tuesday, 01-Jan-30 12:00:00 GMT",
      600_000,
    ],
    ["none for an expiry that does not parse", "later", SERVED, null],
    ["none for a number as the expiry", "0", SERVED, null],
  ])("%s", (_name, expiresAt, date, lifetime) => {
    expect(codeLifetimeMs(expiresAt, date, LOCAL_AHEAD)).toBe(lifetime);
  });
});

describe("headerValue", () => {
  it("finds a header in any case, and answers null without one", () => {
    const headers: [string, string][] = [
      ["content-type", "application/json"],
      ["DATE", SERVED],
    ];
    expect(headerValue(headers, "Date")).toBe(SERVED);
    expect(headerValue(headers, "etag")).toBeNull();
  });
});
