import { beforeEach, describe, expect, it, vi } from "vitest";

import type { UiLogEntry } from "@/shell/commands";
import type { LogEntry } from "@/stores/LogStore";
import { withFakeShell } from "@/testing/window";

import { DiagnosticsLogs, getDaemonLogs, REFRESH_INTERVAL_MS } from "./DiagnosticsLogs";

const appEntry: LogEntry = {
  timestamp: 10,
  level: "info",
  source: "APP",
  tag: "t",
  message: "app",
};
const daemonLine: UiLogEntry = { timestamp: 20, level: "WARN", target: "d::x", message: "daemon" };

/** A service whose answers the test releases one by one. */
function scriptedDaemon() {
  const waiting: ((lines: UiLogEntry[]) => void)[] = [];
  const counts: number[] = [];
  return {
    counts,
    pending: () => waiting.length,
    answer: (lines: UiLogEntry[] = [daemonLine]) => waiting.shift()!(lines),
    daemonLogs: (count: number) => {
      counts.push(count);
      return new Promise<UiLogEntry[]>((resolve) => waiting.push(resolve));
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});

describe("DiagnosticsLogs", () => {
  it("loads at start with the loading flag, then every 2 s", async () => {
    const daemon = scriptedDaemon();
    const logs = new DiagnosticsLogs({ appLogs: () => [appEntry], daemonLogs: daemon.daemonLogs });
    logs.start();
    expect(logs.loading).toBe(true);
    daemon.answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(logs.loading).toBe(false);
    expect(logs.entries.map((entry) => entry.message)).toEqual(["app", "daemon"]);
    expect(daemon.counts).toEqual([500]);

    await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS);
    expect(daemon.counts).toHaveLength(2);
    expect(logs.loading).toBe(false);
    logs.stop();
  });

  it("skips ticks while a load still waits for the service", async () => {
    const daemon = scriptedDaemon();
    const logs = new DiagnosticsLogs({ appLogs: () => [], daemonLogs: daemon.daemonLogs });
    logs.start();
    await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS * 5);
    expect(daemon.counts).toHaveLength(1);
    daemon.answer();
    await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS);
    expect(daemon.counts).toHaveLength(2);
    logs.stop();
  });

  it("a refresh during a running load waits for it instead of starting another", async () => {
    const daemon = scriptedDaemon();
    const logs = new DiagnosticsLogs({ appLogs: () => [], daemonLogs: daemon.daemonLogs });
    logs.start();
    daemon.answer([]);
    await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS);
    expect(daemon.pending()).toBe(1);
    const refreshed = logs.refresh();
    expect(logs.loading).toBe(true);
    expect(daemon.pending()).toBe(1);
    daemon.answer();
    await refreshed;
    expect(logs.loading).toBe(false);
    expect(logs.entries).toHaveLength(1);
    logs.stop();
  });

  it("stops loading and ignores a late answer once stopped", async () => {
    const daemon = scriptedDaemon();
    const logs = new DiagnosticsLogs({ appLogs: () => [appEntry], daemonLogs: daemon.daemonLogs });
    logs.start();
    logs.stop();
    daemon.answer();
    await vi.advanceTimersByTimeAsync(REFRESH_INTERVAL_MS * 3);
    expect(logs.entries).toEqual([]);
    expect(daemon.counts).toHaveLength(1);
  });
});

describe("getDaemonLogs", () => {
  it("asks the service for the count and reads a failure as no lines", async () => {
    const fake = withFakeShell({ model: { daemonLogs: [daemonLine, daemonLine] } });
    expect(await getDaemonLogs(1)).toEqual([daemonLine]);
    expect(fake.callsTo("vpn_get_daemon_logs")[0].args).toEqual({ count: 1 });
    fake.model.daemonConnected = false;
    expect(await getDaemonLogs()).toEqual([]);
    expect(fake.callsTo("vpn_get_daemon_logs")[1].args).toEqual({ count: 100 });
    expect(console.error).toHaveBeenCalledWith(
      "Failed to get daemon logs:",
      "Daemon not connected",
    );
  });
});
