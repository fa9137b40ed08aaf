import { describe, expect, it } from "vitest";

import { ACTIVATION_LOCK_MS, PressGate, progressTarget, yellowTarget } from "./switchStates";

describe("the switch's states", () => {
  it.each([
    ["idle", 0, 0],
    ["activating", 0.33, 1],
    ["active", 1, 0],
    ["deactivating", 0, 0],
    ["error", 0, 0],
    ["completing", 0, 0],
    ["pending", 0, 1],
  ] as const)("%s moves progress to %d and the yellow blend to %d", (state, progress, yellow) => {
    expect(progressTarget(state)).toBe(progress);
    expect(yellowTarget(state)).toBe(yellow);
  });
});

describe("PressGate", () => {
  it("takes no press in the error state, in either variant", () => {
    for (const variant of ["vpn", "speedtest"] as const) {
      const gate = new PressGate(variant);
      gate.observe("error", 0);
      expect(gate.accepts("error", 10_000)).toBe(false);
      expect(gate.accepts("idle", 10_000)).toBe(true);
    }
  });

  it("ignores the VPN switch for 2 s after activation starts", () => {
    const gate = new PressGate("vpn");
    gate.observe("idle", 0);
    gate.observe("activating", 1000);
    gate.observe("activating", 2500); // the same activation: the lock keeps its start
    expect(gate.accepts("activating", 1000 + ACTIVATION_LOCK_MS - 1)).toBe(false);
    expect(gate.accepts("activating", 1000 + ACTIVATION_LOCK_MS)).toBe(true);
  });

  it("ends the lock early once active, and starts it anew on the next activation", () => {
    const gate = new PressGate("vpn");
    gate.observe("activating", 0);
    gate.observe("active", 500);
    expect(gate.accepts("active", 600)).toBe(true);
    gate.observe("activating", 700);
    expect(gate.accepts("activating", 800)).toBe(false);
  });

  it("has no activation lock in the speed-test variant", () => {
    const gate = new PressGate("speedtest");
    gate.observe("activating", 0);
    expect(gate.accepts("activating", 1)).toBe(true);
  });
});
