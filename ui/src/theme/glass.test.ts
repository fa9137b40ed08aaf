import { describe, expect, it } from "vitest";

import { over, parseColour, solidGlass } from "./glass";

describe("parseColour", () => {
  it.each([
    ["#1a1f26", { r: 26, g: 31, b: 38, a: 1 }],
    ["#FFFFFF80", { r: 255, g: 255, b: 255, a: 128 / 255 }],
    ["rgb(30, 35, 42)", { r: 30, g: 35, b: 42, a: 1 }],
    ["rgba(30, 35, 42, 0.75)", { r: 30, g: 35, b: 42, a: 0.75 }],
    ["rgba(107,140,174,0.08)", { r: 107, g: 140, b: 174, a: 0.08 }],
  ])("reads %s", (text, colour) => {
    expect(parseColour(text)).toEqual(colour);
  });

  it.each(["transparent", "#fff", "hsl(0, 0%, 0%)", ""])("refuses %j", (text) => {
    expect(parseColour(text)).toBeNull();
  });
});

describe("over", () => {
  it("keeps an opaque top and shows the bottom through a clear one", () => {
    const page = { r: 26, g: 31, b: 38, a: 1 };
    expect(over({ r: 255, g: 0, b: 0, a: 1 }, page)).toEqual({ r: 255, g: 0, b: 0, a: 1 });
    expect(over({ r: 255, g: 0, b: 0, a: 0 }, page)).toEqual(page);
  });

  it("mixes by the top's alpha over an opaque bottom", () => {
    const mixed = over({ r: 255, g: 255, b: 255, a: 0.5 }, { r: 0, g: 0, b: 0, a: 1 });
    expect(mixed).toEqual({ r: 127.5, g: 127.5, b: 127.5, a: 1 });
  });

  it("adds up two translucent layers", () => {
    const mixed = over({ r: 0, g: 0, b: 255, a: 0.5 }, { r: 255, g: 0, b: 0, a: 0.5 });
    expect(mixed.a).toBeCloseTo(0.75);
    expect(mixed.r).toBeCloseTo(85);
    expect(mixed.b).toBeCloseTo(170);
  });
});

describe("solidGlass", () => {
  it.each([
    // The header: the blur's tint alone over the page.
    [{ tint: "dark", intensity: 80, page: "#1a1f26" }, "rgba(25, 27, 30, 1)"],
    [{ tint: "light", intensity: 80, page: "#ffffff" }, "rgba(251, 251, 251, 1)"],
    // The tab bar: its own colour over the tint.
    [
      { tint: "dark", intensity: 60, overlay: "rgba(30, 35, 42, 0.75)", page: "#1a1f26" },
      "rgba(29, 33, 39, 1)",
    ],
    [
      { tint: "light", intensity: 60, overlay: "rgba(255, 255, 255, 0.7)", page: "#ffffff" },
      "rgba(254, 254, 254, 1)",
    ],
  ] as const)("stands in for %j with %s, opaque", (glass, colour) => {
    expect(solidGlass(glass)).toBe(colour);
  });
});
