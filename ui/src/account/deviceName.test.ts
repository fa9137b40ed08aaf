import { describe, expect, it } from "vitest";

import { cutDeviceName } from "./deviceName";

const pair = "\u{1F600}"; // two UTF-16 code units

describe("cutDeviceName", () => {
  it.each([
    { name: "desk", length: 4 },
    { name: "h".repeat(100), length: 100 },
    { name: "h".repeat(150), length: 100 },
    // A pair across the cut is dropped whole.
    { name: "h".repeat(99) + pair + "tail", length: 99 },
    // A pair that ends at the cut stays.
    { name: "h".repeat(98) + pair + "tail", length: 100 },
  ])("cuts $name.length units to $length", ({ name, length }) => {
    const cut = cutDeviceName(name);
    expect(cut.length).toBe(length);
    expect(name.startsWith(cut)).toBe(true);
    expect(encodeURIComponent(cut)).toBeTruthy(); // throws on a lone surrogate
  });
});
