import { describe, expect, it } from "vitest";

import { formatConnectionTime } from "./connectionTime";

describe("formatConnectionTime", () => {
  it.each([
    [0, "00:00"],
    [65, "01:05"],
    [3599, "59:59"],
    [3600, "01:00:00"],
    [3725, "01:02:05"],
    [360_000, "100:00:00"],
    [12.9, "00:12"],
  ])("%d s is %s", (seconds, text) => {
    expect(formatConnectionTime(seconds)).toBe(text);
  });
});
