import { describe, expect, it } from "vitest";

import type { LogEntry } from "@/stores/LogStore";

import {
  copyLine,
  copyText,
  filterLogs,
  fromDaemonEntry,
  localTime,
  MAX_SHOWN_ENTRIES,
  mergeLogs,
} from "./logEntries";

const at = (hour: number, minute: number, second: number) =>
  new Date(2024, 0, 5, hour, minute, second).getTime();

function app(timestamp: number, message: string, extra: Partial<LogEntry> = {}): LogEntry {
  return { timestamp, level: "info", source: "APP", tag: "[main]vpn", message, ...extra };
}

describe("daemon log conversion", () => {
  it.each([
    ["TRACE", "debug"],
    ["debug", "debug"],
    ["Info", "info"],
    ["warn", "warn"],
    ["WARNING", "warn"],
    ["error", "error"],
    ["critical", "log"],
    ["constructor", "log"],
  ])("level %s becomes %s", (level, expected) => {
    expect(fromDaemonEntry({ timestamp: 1, level, target: "daemon", message: "m" }).level).toBe(
      expected,
    );
  });

  it.each([
    ["zuvo_daemon::tunnel::wireguard", "wireguard"],
    ["daemon", "daemon"],
    ["a::", ""],
    ["", ""],
  ])("target %j shows the tag %j", (target, tag) => {
    expect(fromDaemonEntry({ timestamp: 1, level: "info", target, message: "m" }).tag).toBe(tag);
  });

  it("keeps time and message, marks the source and carries no arguments", () => {
    expect(
      fromDaemonEntry({ timestamp: 1700000000123, level: "info", target: "a::b", message: "up" }),
    ).toEqual({
      timestamp: 1700000000123,
      level: "info",
      source: "DAEMON",
      tag: "b",
      message: "up",
    });
  });
});

describe("merging", () => {
  it("orders by time and keeps app entries before daemon entries of the same time", () => {
    const daemon = [
      { ...app(2, "d2"), source: "DAEMON" as const },
      { ...app(5, "d5"), source: "DAEMON" as const },
    ];
    const merged = mergeLogs([app(5, "a5"), app(1, "a1")], daemon);
    expect(merged.map((entry) => entry.message)).toEqual(["a1", "d2", "a5", "d5"]);
  });

  it("keeps the newest entries only", () => {
    const many = Array.from({ length: 700 }, (_, i) => app(i, `a${i}`));
    const daemon = Array.from({ length: 500 }, (_, i) => ({
      ...app(i + 0.5, `d${i}`),
      source: "DAEMON" as const,
    }));
    const merged = mergeLogs(many, daemon);
    expect(merged).toHaveLength(MAX_SHOWN_ENTRIES);
    expect(merged.at(-1)?.message).toBe("a699");
    expect(merged[0].timestamp).toBe(100);
  });
});

describe("filters", () => {
  const entries: LogEntry[] = [
    app(1, "info"),
    app(2, "warn", { level: "warn" }),
    { ...app(3, "daemon error"), source: "DAEMON", level: "error" },
    { ...app(4, "daemon debug"), source: "DAEMON", level: "debug" },
    app(5, "log", { level: "log" }),
  ];
  it.each([
    ["all", ["info", "warn", "daemon error", "daemon debug", "log"]],
    ["app", ["info", "warn", "log"]],
    ["daemon", ["daemon error", "daemon debug"]],
    ["errors", ["warn", "daemon error"]],
  ] as const)("%s shows %j", (filter, messages) => {
    expect(filterLogs(entries, filter).map((entry) => entry.message)).toEqual(messages);
  });
});

describe("copy format", () => {
  it("writes local date and time, source, level, tag, message and the arguments' JSON", () => {
    const entry = app(at(7, 8, 9), "Update settings", { args: [{ enabled: true }, 3] });
    expect(copyLine(entry)).toBe(
      '2024-01-05 07:08:09 APP INFO [[main]vpn] Update settings [{"enabled":true},3]',
    );
  });

  it("leaves no trailing blank without arguments or message", () => {
    expect(copyLine(app(at(23, 59, 0), "done"))).toBe(
      "2024-01-05 23:59:00 APP INFO [[main]vpn] done",
    );
    expect(copyLine(app(at(0, 0, 0), ""))).toBe("2024-01-05 00:00:00 APP INFO [[main]vpn]");
  });

  it("copes with arguments that JSON cannot write", () => {
    const cycle: Record<string, unknown> = {};
    cycle.self = cycle;
    expect(copyLine(app(at(1, 2, 3), "odd", { args: [cycle, 10n] }))).toMatch(/odd \S/);
  });

  it("joins the lines oldest first with line feeds", () => {
    expect(copyText([app(at(1, 0, 0), "one"), app(at(2, 0, 0), "two")])).toBe(
      "2024-01-05 01:00:00 APP INFO [[main]vpn] one\n2024-01-05 02:00:00 APP INFO [[main]vpn] two",
    );
  });

  it("shows the list's time on a 24-hour clock", () => {
    expect(localTime(at(21, 5, 7))).toBe("21:05:07");
  });
});
