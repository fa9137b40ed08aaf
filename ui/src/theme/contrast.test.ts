import { describe, expect, it } from "vitest";

import { contrastRatio } from "./contrast";
import { parseColour } from "./glass";

describe("contrastRatio", () => {
  it.each([
    ["#000000", "#ffffff", 21],
    ["#ffffff", "#ffffff", 1],
    ["#333333", "#ffffff", 12.63],
    ["#ffffff", "#8B8CAE", 3.25],
  ])("measures %s against %s as %d to 1", (a, b, ratio) => {
    expect(contrastRatio(parseColour(a)!, parseColour(b)!)).toBeCloseTo(ratio, 1);
  });
});
