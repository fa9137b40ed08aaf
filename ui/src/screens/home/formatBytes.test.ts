import { describe, expect, it } from "vitest";

import { formatBytes } from "./formatBytes";

describe("formatBytes", () => {
  it.each([
    [0, undefined, "0 B"],
    [512, undefined, "512.0 B"],
    [1536, undefined, "1.5 KB"],
    [1024, undefined, "1.0 KB"],
    [1023, undefined, "1023.0 B"],
    [1048576, undefined, "1.0 MB"],
    [5 * 1024 ** 3, 2, "5.00 GB"],
    [1024 ** 4, 0, "1 TB"],
    [3 * 1024 ** 5, undefined, "3.0 PB"],
  ])("%d bytes (decimals %s) is %s", (bytes, decimals, text) => {
    expect(formatBytes(bytes, decimals)).toBe(text);
  });

  // The unit index is kept inside the table instead of reading past either end of it.
  it.each([
    [0.5, "0.5 B"],
    [0.001, "0.0 B"],
    [1024 ** 6, "1024.0 PB"],
    [-1536, "-1.5 KB"],
    [-0.25, "-0.3 B"],
  ])("%d bytes is %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
