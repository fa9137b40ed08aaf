import { describe, expect, it } from "vitest";

import { snapSlot, swipeTarget } from "./tabRoutes";

describe("swipes between tabs", () => {
  it.each([
    ["(home)", -60, 0, "(speedtest)"],
    ["(speedtest)", -60, 0, "(settings)"],
    ["(settings)", -60, 0, null],
    ["(settings)", 60, 0, "(speedtest)"],
    ["(home)", 60, 0, null],
    ["(home)", -40, -600, "(speedtest)"],
    ["(speedtest)", 40, 600, "(home)"],
    ["(home)", -40, -100, null],
    ["(account)", -200, -900, null],
  ])("on %s, translation %i and velocity %i lead to %s", (active, dx, vx, target) => {
    expect(swipeTarget(active, dx, vx)).toBe(target);
  });

  it.each([
    [-30, 0],
    [10, 0],
    [100, 1],
    [260, 2],
    [900, 2],
  ])("an indicator released at %i snaps to slot %i", (x, slot) => {
    expect(snapSlot(x, 120, 3)).toBe(slot);
  });
});
