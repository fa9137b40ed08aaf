import { describe, expect, it } from "vitest";

import { arcPath, gaugeSize, pointAt, progressPieces, ticks, valueLayout } from "./gaugeGeometry";

describe("the gauge's geometry", () => {
  it("measures angles clockwise from the right, y downwards", () => {
    const right = pointAt(100, 50, 0);
    const bottom = pointAt(100, 50, 90);
    expect([right.x, right.y]).toEqual([150, 100]);
    expect(bottom.x).toBeCloseTo(100);
    expect(bottom.y).toBeCloseTo(150);
  });

  it("draws the long way round for more than half a turn", () => {
    expect(arcPath(100, 50, 135, 405)).toMatch(/ A 50\.000 50\.000 0 1 1 /);
    expect(arcPath(100, 50, 135, 200)).toMatch(/ A 50\.000 50\.000 0 0 1 /);
  });

  it("has 19 ticks inside the ends, three of them major", () => {
    const all = ticks();
    expect(all).toHaveLength(19);
    expect(all[0].angle).toBeCloseTo(148.5);
    expect(all.filter((t) => t.major).map((t) => t.angle)).toEqual([202.5, 270, 337.5]);
  });

  it("cuts the progress arc at the quarters and skips what is too short", () => {
    expect(progressPieces(135.9)).toEqual([]);
    expect(progressPieces(150)).toEqual([{ from: 135, to: 150, colour: "#8B8CAE" }]);
    expect(progressPieces(203.1).map((p) => [p.from, p.to])).toEqual([
      [135, 202.5],
      [202.5, 203.1],
    ]);
    expect(progressPieces(202.9).map((p) => p.to)).toEqual([202.5]);
    expect(progressPieces(405).map((p) => p.colour)).toEqual([
      "#8B8CAE",
      "#6B9E8A",
      "#6B8CAE",
      "#C4A95B",
    ]);
  });
});

describe("gaugeSize", () => {
  it.each([
    [450, null, null, 180],
    [150, null, null, 110],
    [450, 545, null, 179],
    [450, 800, null, 180],
    [450, 300, null, 80],
    [100, 545, null, 60],
    // The results row of the 450 x 715 window: 121.4 high; the gauge leaves it its room.
    [450, 545, 121.375, 147],
    [450, 545, 60, 179],
    [450, 900, 121.375, 180],
  ])(
    "in a window %d wide with a group %s high and results %s high is %d",
    (width, height, results, size) => {
      expect(gaugeSize(width, height, 14, results)).toBe(size);
    },
  );
});

describe("valueLayout", () => {
  // SpaceMono's glyphs: 0.612 em wide, digits 0.7 em high, "p" 0.25 em below the line.
  const glyphs = (text: string, size: number, baseline: number, centre: number) => ({
    left: centre - (0.612 * size * text.length) / 2,
    right: centre + (0.612 * size * text.length) / 2,
    top: baseline - 0.7 * size,
    bottom: baseline + 0.25 * size,
  });

  it.each(
    [60, 80, 147, 180].flatMap((size) =>
      ["3", "93", "17349", "4294967295"].map((v) => [size, v] as const),
    ),
  )(
    "in a gauge %d across keeps %s clear of the hub and the needle, inside the gauge",
    (size, value) => {
      const c = size / 2;
      const layout = valueLayout(size, value);
      expect(layout.valueSize).toBeLessThanOrEqual(0.12 * size);
      if (value.length <= 5) expect(layout.valueSize).toBeCloseTo(0.12 * size);
      expect(layout.unitSize).toBeCloseTo(0.045 * size);
      const shown = glyphs(value, layout.valueSize, layout.valueY, c);
      const unit = glyphs("Mbps", layout.unitSize, layout.unitY, c);
      // Below the hub's outer ring, and where the needle never points: for a corner
      // at (x, y) from the centre, |x| <= y, with room for the needle's width.
      expect(shown.top - c).toBeGreaterThan(8);
      expect(Math.max(c - shown.left, shown.right - c) + 1.5).toBeLessThanOrEqual(shown.top - c);
      expect(unit.top).toBeGreaterThan(layout.valueY);
      expect(unit.bottom).toBeLessThanOrEqual(size);
    },
  );
});
