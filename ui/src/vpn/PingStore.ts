// Server latencies: each server of the list is timed once per page by TCP
// connections to its ping port, three attempts one after another, servers
// started 25 ms apart; cities and countries average their children.
import { action, makeObservable, observable } from "mobx";

import type { VpnLocation } from "@/account/schemas";
import { shellSettings } from "@/config/AppSettings";
import { errorText } from "@/shell/bridge";
import { command } from "@/shell/commands";
import { pageConsole } from "@/utils/Logger";

import { serversOf } from "./locations";

export type TcpPing = (host: string, port: number, timeoutMs: number) => Promise<number>;

export interface PingOptions {
  count?: number;
  timeout?: number;
  wait?: number;
  tcpPing?: TcpPing;
}

const STAGGER_MS = 25;
const PUBLISH_DELAY_MS = 250;

const shellTcpPing: TcpPing = (host, port, timeoutMs) =>
  command("tcp_ping", { host, port, timeoutMs });

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The rounded mean of the values present and non-zero; null when there are none. */
function meanOfPresent(values: (number | null | undefined)[]): number | null {
  const present = values.filter((v): v is number => typeof v === "number" && v !== 0);
  if (present.length === 0) return null;
  return Math.round(present.reduce((sum, v) => sum + v, 0) / present.length);
}

export class PingStore {
  /** Milliseconds by node id; null for a server whose attempts failed, or a node without values. */
  readonly pings = observable.map<string, number | null>();
  readonly count: number;
  readonly timeout: number;
  readonly wait: number;
  private readonly tcpPing: TcpPing;
  private readonly inFlight = new Map<string, Promise<void>>();
  private publishTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly tree: () => readonly VpnLocation[],
    options: PingOptions = {},
  ) {
    this.count = options.count ?? 3;
    this.timeout = options.timeout ?? 5000;
    this.wait = options.wait ?? 1000;
    this.tcpPing = options.tcpPing ?? shellTcpPing;
    makeObservable<PingStore, "record">(this, { commit: action, record: action });
  }

  /** One pass: measures every server that has no value yet and none running. */
  async ping(): Promise<void> {
    const started: Promise<void>[] = [];
    for (const server of serversOf(this.tree())) {
      const { id, ip } = server;
      if (!ip || this.pings.has(id) || this.inFlight.has(id)) continue;
      const measurement = this.measure(id, ip, STAGGER_MS * started.length);
      this.inFlight.set(id, measurement);
      started.push(measurement);
    }
    let waited: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([
      Promise.all(started),
      new Promise<void>((resolve) => (waited = setTimeout(resolve, this.wait))),
    ]);
    clearTimeout(waited);
    for (const id of [...this.inFlight.keys()]) {
      if (this.pings.has(id)) this.inFlight.delete(id);
    }
    this.commit();
  }

  /** Publishes the averages of cities and countries now. */
  commit(): void {
    this.cancelPublish();
    for (const country of this.tree()) {
      const cities = country.children.map((city) => {
        const value = meanOfPresent(city.children.map((server) => this.pings.get(server.id)));
        this.pings.set(city.id, value);
        return value;
      });
      this.pings.set(country.id, meanOfPresent(cities));
    }
  }

  /** Publishes 250 ms after the last call. */
  commitLater(): void {
    this.cancelPublish();
    this.publishTimer = setTimeout(() => this.commit(), PUBLISH_DELAY_MS);
  }

  /** Stops a pending publication. */
  dispose(): void {
    this.cancelPublish();
  }

  private cancelPublish(): void {
    if (this.publishTimer !== null) clearTimeout(this.publishTimer);
    this.publishTimer = null;
  }

  private async measure(id: string, ip: string, delayMs: number): Promise<void> {
    await sleep(delayMs);
    const samples: number[] = [];
    for (let attempt = 0; attempt < this.count; attempt++) {
      try {
        samples.push(Math.max(await this.attempt(ip), 1));
        this.record(id, samples.reduce((sum, v) => sum + v, 0) / samples.length);
        this.commitLater();
      } catch (error) {
        this.record(id, null);
        pageConsole.info(`Error pinging ${ip}: ${errorText(error)}`);
      }
    }
  }

  private record(id: string, value: number | null): void {
    this.pings.set(id, value);
  }

  private async attempt(ip: string): Promise<number> {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error("Timeout")), this.timeout);
    });
    try {
      return await Promise.race([
        this.tcpPing(ip, shellSettings().serverPingPort, this.timeout),
        timedOut,
      ]);
    } finally {
      clearTimeout(timer);
    }
  }
}
