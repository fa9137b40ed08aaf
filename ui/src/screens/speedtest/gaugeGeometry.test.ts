import { describe, expect, it } from "vitest";

import {
  arcPath,
  dialLabels,
  dialRadius,
  discRadius,
  gaugeSize,
  needleReach,
  pointAt,
  progressPieces,
  ticks,
  valueLayout,
} from "./gaugeGeometry";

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
  // The screen's: its F14 and F10 texts.
  const floors = { value: 12, unit: 9 };
  // SpaceMono's glyphs: 0.612 em wide, digits 0.7 em high, "p" 0.25 em below the line.
  const glyphs = (text: string, size: number, baseline: number, centre: number) => ({
    left: centre - (0.612 * size * text.length) / 2,
    right: centre + (0.612 * size * text.length) / 2,
    top: baseline - 0.7 * size,
    bottom: baseline + 0.25 * size,
  });
  // Inter's digits at the dial labels' size: about 0.6 em wide, 0.75 em high.
  const label = ({ text, x, y }: { text: string; x: number; y: number }) => ({
    left: x - (0.6 * 9 * text.length) / 2,
    right: x + (0.6 * 9 * text.length) / 2,
    top: y - 0.75 * 9,
    bottom: y,
  });
  type Box = ReturnType<typeof glyphs>;
  const overlap = (a: Box, b: Box) =>
    a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const corners = (box: Box) =>
    [box.left, box.right].flatMap((x) => [box.top, box.bottom].map((y) => ({ x, y })));

  // 80 is the smallest gauge the screen draws; 147 the one of its window.
  it.each(
    [60, 80, 100, 130, 147, 180].flatMap((size) =>
      ["3", "93", "17349", "4294967295"].map((v) => [size, v] as const),
    ),
  )("in a gauge %d across draws %s clear of everything else, inside the gauge", (size, value) => {
    const c = size / 2;
    const r = dialRadius(size);
    const layout = valueLayout(size, value, floors);
    const shown = glyphs(value, layout.valueSize, layout.valueY, c);
    const unit = glyphs("Mbps", layout.unitSize, layout.unitY, c);
    for (const box of [shown, unit]) {
      // Below the inner disc and the hub, apart from them.
      expect(box.top - c).toBeGreaterThanOrEqual(Math.max(discRadius(size), 8) + 2);
      // Where the needle never points (for a point at (x, y) from the centre, |x| <= y),
      // or beyond its reach, with room for its width.
      const inItsQuarter = Math.max(c - box.left, box.right - c) + 1.5 <= box.top - c;
      const beyondItsReach = (box.top - c) * Math.SQRT2 >= needleReach(size) + 1.5;
      expect(inItsQuarter || beyondItsReach).toBe(true);
      // Inside the ticks and the arc where they are drawn, outside the quarter below.
      for (const { x, y } of corners(box)) {
        if (Math.abs(x - c) > y - c) expect(Math.hypot(x - c, y - c)).toBeLessThan(r - 5);
      }
      for (const end of dialLabels(size)) expect(overlap(box, label(end))).toBe(false);
      expect(box.bottom).toBeLessThanOrEqual(size);
    }
    expect(unit.top).toBeGreaterThan(layout.valueY);
  });

  // The Part's shares of the gauge's size, but never a blob: the floors hold at every
  // size the screen gives the gauge.
  it.each([
    [80, 12, 9],
    [130, 15.6, 9],
    [147, 17.64, 9],
    [180, 21.6, 9],
    [240, 28.8, 10.8],
  ])("in a gauge %d across draws a short value at %d and the unit at %d", (size, value, unit) => {
    const layout = valueLayout(size, "93", floors);
    expect(layout.valueSize).toBeCloseTo(value);
    expect(layout.unitSize).toBeCloseTo(unit);
  });

  it("shrinks a value longer than five characters to the room of five", () => {
    expect(valueLayout(147, "4294967295", floors).valueSize).toBeCloseTo(17.64 / 2);
  });
});
