// The diagnostics view: the page's own log beside the VPN service's recent lines,
// converted to one entry form, merged by time and filtered.
import type { UiLogEntry } from "@/shell/commands";
import type { LogEntry } from "@/stores/LogStore";
import type { LogLevel } from "@/utils/Logger";

/** Daemon lines fetched per load. */
export const DAEMON_LOG_COUNT = 500;
/** The merged view keeps the newest entries only. */
export const MAX_SHOWN_ENTRIES = 1000;

export type LogFilter = "all" | "app" | "daemon" | "errors";
export type DiagnosticsFilter = "infos" | LogFilter;

const DAEMON_LEVELS = new Map<string, LogLevel>([
  ["trace", "debug"],
  ["debug", "debug"],
  ["info", "info"],
  ["warn", "warn"],
  ["warning", "warn"],
  ["error", "error"],
]);

/** One service line as a log entry; its tag is the last part of the target path. */
export function fromDaemonEntry(entry: UiLogEntry): LogEntry {
  const separator = entry.target.lastIndexOf("::");
  return {
    timestamp: entry.timestamp,
    level: DAEMON_LEVELS.get(entry.level.toLowerCase()) ?? "log",
    source: "DAEMON",
    tag: separator < 0 ? entry.target : entry.target.slice(separator + 2),
    message: entry.message,
  };
}

/** App entries then service entries, ordered by time (ties keep that order), newest kept. */
export function mergeLogs(app: readonly LogEntry[], daemon: readonly LogEntry[]): LogEntry[] {
  return [...app, ...daemon].sort((a, b) => a.timestamp - b.timestamp).slice(-MAX_SHOWN_ENTRIES);
}

export function filterLogs(entries: readonly LogEntry[], filter: LogFilter): LogEntry[] {
  switch (filter) {
    case "all":
      return [...entries];
    case "app":
      return entries.filter((entry) => entry.source === "APP");
    case "daemon":
      return entries.filter((entry) => entry.source === "DAEMON");
    case "errors":
      return entries.filter((entry) => entry.level === "error" || entry.level === "warn");
  }
}

const pad2 = (value: number) => String(value).padStart(2, "0");

/** "HH:MM:SS" in local time, 24-hour clock. */
export function localTime(timestamp: number): string {
  const date = new Date(timestamp);
  return [date.getHours(), date.getMinutes(), date.getSeconds()].map(pad2).join(":");
}

/** "YYYY-MM-DD HH:MM:SS" in local time. */
export function localDateTime(timestamp: number): string {
  const date = new Date(timestamp);
  const day = [
    String(date.getFullYear()).padStart(4, "0"),
    pad2(date.getMonth() + 1),
    pad2(date.getDate()),
  ].join("-");
  return `${day} ${localTime(timestamp)}`;
}

// Extra arguments are whatever a caller logged; one that JSON cannot write (a cycle,
// a big integer) must not make the whole copy fail.
function argumentsText(args: unknown[]): string {
  try {
    return JSON.stringify(args);
  } catch {
    return String(args);
  }
}

export function copyLine(entry: LogEntry): string {
  const parts = [
    localDateTime(entry.timestamp),
    entry.source,
    entry.level.toUpperCase(),
    `[${entry.tag}]`,
    entry.message,
  ];
  if (entry.args) parts.push(argumentsText(entry.args));
  return parts.join(" ").trimEnd();
}

/** The entries, oldest first, one line each. */
export function copyText(entries: readonly LogEntry[]): string {
  return entries.map(copyLine).join("\n");
}
