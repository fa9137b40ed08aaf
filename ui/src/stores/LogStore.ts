import { action, makeObservable, observable, observableShallow } from "mobx";

import { Logger, type LogLevel, type LogSink } from "@/utils/Logger";

export interface LogEntry {
  timestamp: number;
  level: LogLevel;
  source: "APP" | "DAEMON";
  tag: string;
  message: string;
  args?: unknown[];
}

interface RootType {
  type: string;
  heldSecrets?(): readonly string[];
}

/** The last 500 messages of the page's own loggers, oldest first. */
export class LogStore implements LogSink {
  readonly storeName = "log";
  logs: LogEntry[] = [];
  maxLogs = 500;

  constructor(private readonly root?: RootType) {
    makeObservable(this, {
      logs: observableShallow,
      maxLogs: observable,
      addLog: action,
      clearLogs: action,
    });
  }

  async init(): Promise<void> {
    Logger.store = this;
  }

  rootType(): string | undefined {
    return this.root?.type;
  }

  heldSecrets(): readonly string[] {
    return this.root?.heldSecrets?.() ?? [];
  }

  addLog(level: LogLevel, tag: string, message: string, args: unknown[]): void {
    const entry: LogEntry = { timestamp: Date.now(), level, source: "APP", tag, message };
    if (args.length > 0) entry.args = args;
    this.logs.push(entry);
    if (this.logs.length > this.maxLogs) this.logs.splice(0, this.logs.length - this.maxLogs);
  }

  clearLogs(): void {
    this.logs = [];
  }

  getLogs(): LogEntry[] {
    return [...this.logs];
  }

  getMetadata() {
    return {
      logCount: this.logs.length,
      maxLogs: this.maxLogs,
      oldestLog: this.logs[0]?.timestamp,
      newestLog: this.logs[this.logs.length - 1]?.timestamp,
    };
  }
}
