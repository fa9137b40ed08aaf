// The diagnostics screen's list: loaded when the screen mounts, then every 2 s while
// it is shown. A stalled service answers only after its 10 s time-out, so a tick that
// finds a load still running is skipped instead of stacking another one behind it.
import { action, makeObservable, observable, observableShallow } from "mobx";

import type { UiLogEntry } from "@/shell/commands";
import type { LogEntry } from "@/stores/LogStore";
import { pageConsole } from "@/utils/Logger";
import { DaemonClient } from "@/vpn/DaemonClient";

import { DAEMON_LOG_COUNT, fromDaemonEntry, mergeLogs } from "./logEntries";

export const REFRESH_INTERVAL_MS = 2000;

const client = new DaemonClient();

/** The service's last lines; any failure reads as none. */
export async function getDaemonLogs(count = 100): Promise<UiLogEntry[]> {
  try {
    return await client.getDaemonLogs(count);
  } catch (error) {
    pageConsole.error("Failed to get daemon logs:", error);
    return [];
  }
}

export const isDaemonLogsAvailable = true;

export interface LogSources {
  appLogs(): LogEntry[];
  daemonLogs(count: number): Promise<UiLogEntry[]>;
}

export async function loadMergedLogs(sources: LogSources): Promise<LogEntry[]> {
  const app = sources.appLogs();
  const daemon = (await sources.daemonLogs(DAEMON_LOG_COUNT)).map(fromDaemonEntry);
  return mergeLogs(app, daemon);
}

export class DiagnosticsLogs {
  entries: LogEntry[] = [];
  /** Set while a load started at mount or by the refresh button runs. */
  loading = false;
  private running: Promise<void> | null = null;
  private timer: ReturnType<typeof setInterval> | null = null;
  private stopped = false;

  constructor(private readonly sources: LogSources) {
    makeObservable<DiagnosticsLogs, "show" | "setLoading">(this, {
      entries: observableShallow,
      loading: observable,
      show: action,
      setLoading: action,
    });
  }

  start(): void {
    this.stopped = false;
    void this.refresh();
    this.timer = setInterval(() => {
      if (!this.running) void this.load();
    }, REFRESH_INTERVAL_MS);
  }

  stop(): void {
    this.stopped = true;
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  /** Loads at once with the loading flag; a load already running is waited for instead. */
  async refresh(): Promise<void> {
    this.setLoading(true);
    try {
      await (this.running ?? this.load());
    } finally {
      this.setLoading(false);
    }
  }

  private load(): Promise<void> {
    const run = loadMergedLogs(this.sources)
      .then((entries) => {
        if (!this.stopped) this.show(entries);
      })
      .finally(() => {
        this.running = null;
      });
    this.running = run;
    return run;
  }

  private show(entries: LogEntry[]): void {
    this.entries = entries;
  }

  private setLoading(loading: boolean): void {
    this.loading = loading;
  }
}
