import { beforeEach, describe, expect, it, vi } from "vitest";

import { DesktopMonitorService } from "./DesktopMonitorService";
import { MAX_TIMEOUT_MS, setLongTimeout } from "./longTimer";
import { buildMonitorConfig, type MonitorConfig, NO_QUOTA } from "./monitorConfig";

const NOW = Date.UTC(2025, 0, 1);
const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;

const premiumUntil = (ms: number) => ({
  ...NO_QUOTA,
  isPremium: true,
  subscriptionExpiresAt: NOW + ms,
});

describe("buildMonitorConfig", () => {
  it.each([
    ["not premium", NO_QUOTA, []],
    ["premium without an end", { ...NO_QUOTA, isPremium: true }, []],
    [
      "an end in 30 minutes",
      premiumUntil(30 * MINUTE),
      [
        { id: "subscription_warning_5min", triggerAfterSeconds: 1500 },
        { id: "subscription_expired", triggerAfterSeconds: 1800 },
      ],
    ],
    [
      "an end in two hours",
      premiumUntil(120 * MINUTE),
      [
        { id: "subscription_warning_1h", triggerAfterSeconds: 3600 },
        { id: "subscription_warning_5min", triggerAfterSeconds: 6900 },
        { id: "subscription_expired", triggerAfterSeconds: 7200 },
      ],
    ],
    [
      "an end in 4 minutes 59.9 s",
      premiumUntil(299_900),
      [{ id: "subscription_expired", triggerAfterSeconds: 299 }],
    ],
    [
      "an end passed",
      premiumUntil(-5 * MINUTE),
      [{ id: "subscription_expired", triggerAfterSeconds: 1 }],
    ],
    [
      "an end under a second ahead",
      premiumUntil(999),
      [{ id: "subscription_expired", triggerAfterSeconds: 1 }],
    ],
  ])("%s", (_name, quota, timers) => {
    expect(buildMonitorConfig(quota, NOW)).toEqual({ timers, trafficMonitors: [] });
  });
});

describe("setLongTimeout", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });

  it("waits past the longest single timer in steps", () => {
    const fire = vi.fn();
    setLongTimeout(fire, 40 * DAY - 3_600_000);
    vi.advanceTimersByTime(1);
    expect(fire).not.toHaveBeenCalled();
    vi.advanceTimersByTime(MAX_TIMEOUT_MS);
    expect(fire).not.toHaveBeenCalled();
    vi.advanceTimersByTime(40 * DAY - 3_600_000 - MAX_TIMEOUT_MS - 2);
    expect(fire).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fire).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(100 * DAY);
    expect(fire).toHaveBeenCalledTimes(1);
  });

  it("waits on the clock it is given", () => {
    const fire = vi.fn();
    let clock = 0;
    setLongTimeout(fire, 1_000, () => clock);
    vi.advanceTimersByTime(1_000);
    expect(fire).not.toHaveBeenCalled();
    clock = 1_000;
    vi.advanceTimersByTime(1_000);
    expect(fire).toHaveBeenCalledTimes(1);
  });

  it("can be cancelled between steps", () => {
    const fire = vi.fn();
    const cancel = setLongTimeout(fire, 30 * DAY);
    vi.advanceTimersByTime(MAX_TIMEOUT_MS + 5);
    cancel();
    vi.advanceTimersByTime(30 * DAY);
    expect(fire).not.toHaveBeenCalled();
  });
});

describe("DesktopMonitorService", () => {
  let events: { type: string; id: string }[];
  let service: DesktopMonitorService;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
    events = [];
    service = new DesktopMonitorService((event) => events.push(event));
  });

  it("arms the timers only in a session and reports each once when due", () => {
    service.setConfig(buildMonitorConfig(premiumUntil(30 * MINUTE), NOW));
    vi.advanceTimersByTime(2000 * 1000);
    expect(events).toEqual([]);

    service.startSession();
    vi.advanceTimersByTime(1499_999);
    expect(events).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(events).toEqual([{ type: "timer", id: "subscription_warning_5min" }]);
    vi.advanceTimersByTime(300_000);
    expect(events.map((e) => e.id)).toEqual(["subscription_warning_5min", "subscription_expired"]);
  });

  it("a subscription 40 days ahead fires nothing at once", () => {
    service.setConfig(buildMonitorConfig(premiumUntil(40 * DAY), NOW));
    service.startSession();
    vi.advanceTimersByTime(DAY);
    expect(events).toEqual([]);
    vi.advanceTimersByTime(39 * DAY - 3_600_000);
    expect(events.map((e) => e.id)).toEqual(["subscription_warning_1h"]);
  });

  it("ending the session, or a new config, cancels the armed timers", () => {
    service.setConfig(buildMonitorConfig(premiumUntil(-1), NOW));
    service.startSession();
    service.endSession();
    vi.advanceTimersByTime(5000);
    expect(events).toEqual([]);

    service.startSession();
    service.setConfig({ timers: [{ id: "other", triggerAfterSeconds: 10 }], trafficMonitors: [] });
    vi.advanceTimersByTime(10_000);
    expect(events).toEqual([{ type: "timer", id: "other" }]);
  });

  it("re-arms a repeating timer while the session lasts", () => {
    service.setConfig({
      timers: [{ id: "tick", triggerAfterSeconds: 2, repeat: true }],
      trafficMonitors: [],
    });
    service.startSession();
    vi.advanceTimersByTime(6000);
    expect(events).toHaveLength(3);
    service.endSession();
    vi.advanceTimersByTime(6000);
    expect(events).toHaveLength(3);
  });

  it("fires each traffic monitor once per session, by direction", () => {
    const config: MonitorConfig = {
      timers: [],
      trafficMonitors: [
        { id: "rx", triggerAtBytes: 100, direction: "RX" },
        { id: "tx", triggerAtBytes: 100, direction: "TX" },
        { id: "both", triggerAtBytes: 150, direction: "BOTH" },
      ],
    };
    service.setConfig(config);
    service.onStatsUpdate(500, 500);
    expect(events).toEqual([]);
    service.startSession();
    service.onStatsUpdate(90, 70);
    expect(events.map((e) => e.id)).toEqual(["both"]);
    service.onStatsUpdate(100, 99);
    service.onStatsUpdate(200, 200);
    expect(events.map((e) => e.id)).toEqual(["both", "rx", "tx"]);
    service.startSession();
    service.onStatsUpdate(100, 0);
    expect(events.map((e) => e.id)).toEqual(["both", "rx", "tx", "rx"]);
  });

  it("a failing handler is logged, not thrown", async () => {
    const failing = new DesktopMonitorService(() => Promise.reject(new Error("boom")));
    failing.setConfig({ timers: [{ id: "t", triggerAfterSeconds: 1 }], trafficMonitors: [] });
    failing.startSession();
    vi.advanceTimersByTime(1000);
    await vi.runAllTimersAsync();
    expect(console.error).toHaveBeenCalledWith(
      expect.stringContaining("Monitor event callback failed:"),
      "Error: boom",
    );
  });
});
