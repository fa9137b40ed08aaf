import { beforeEach, describe, expect, it, vi } from "vitest";

import { withFakeShell } from "@/testing/window";

import { PingStore, type TcpPing } from "./PingStore";
import { city, country, server } from "./testData";

const tree = [
  country("de", "DE", [
    city("de-fra", "Frankfurt", [server("f1", "127.0.1.1"), server("f2", "127.0.1.2")]),
    city("de-ber", "Berlin", [server("b1", "127.0.1.3"), server("noip", null)]),
  ]),
  country("at", "AT", [city("at-vie", "Vienna", [server("v1", "127.0.2.1")])]),
];

interface Call {
  host: string;
  port: number;
  at: number;
}

/** Answers each host's attempts in turn: a number of milliseconds, an error text, or "hang". */
function scriptedPing(script: Record<string, (number | string)[]>, calls: Call[]): TcpPing {
  return (host, port) => {
    calls.push({ host, port, at: Date.now() });
    const answer = script[host]?.shift() ?? 10;
    if (answer === "hang") return new Promise<number>(() => {});
    if (typeof answer === "string") return Promise.reject(answer);
    return new Promise((resolve) => setTimeout(() => resolve(answer as number), answer as number));
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});

describe("PingStore", () => {
  it("staggers the servers by 25 ms and runs one server's attempts one after another", async () => {
    const calls: Call[] = [];
    const store = new PingStore(() => tree, { tcpPing: scriptedPing({}, calls) });
    const pass = store.ping();
    await vi.advanceTimersByTimeAsync(1000);
    await pass;
    const firsts = ["127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.2.1"].map(
      (host) => calls.find((c) => c.host === host)!.at,
    );
    expect(firsts).toEqual([0, 25, 50, 75]);
    expect(calls.filter((c) => c.host === "127.0.1.1").map((c) => c.at)).toEqual([0, 10, 20]);
    expect(calls.some((c) => c.host === "null")).toBe(false);
  });

  it("pings the build's port, 22 unless the shell names another", async () => {
    withFakeShell({ settings: { serverPingPort: 47804 } });
    const calls: Call[] = [];
    const store = new PingStore(() => tree.slice(1), { tcpPing: scriptedPing({}, calls) });
    await Promise.all([store.ping(), vi.advanceTimersByTimeAsync(1000)]);
    expect(new Set(calls.map((c) => c.port))).toEqual(new Set([47804]));
  });

  it("averages a server's successes and its children's values up the tree", async () => {
    const calls: Call[] = [];
    const store = new PingStore(() => tree, {
      tcpPing: scriptedPing(
        {
          "127.0.1.1": [10, 20, 30],
          "127.0.1.2": [1, 3, 2],
          "127.0.1.3": ["Connection failed: refused", 41, "Connection timed out"],
          "127.0.2.1": ["x", "y", "z"],
        },
        calls,
      ),
    });
    await Promise.all([store.ping(), vi.advanceTimersByTimeAsync(1000)]);
    expect(store.pings.get("f1")).toBe(20);
    expect(store.pings.get("f2")).toBe(2);
    // A failure after a success leaves null until the next success brings the mean back.
    expect(store.pings.get("b1")).toBeNull();
    expect(store.pings.get("v1")).toBeNull();
    expect(store.pings.get("de-fra")).toBe(11);
    expect(store.pings.get("de-ber")).toBeNull();
    expect(store.pings.get("de")).toBe(11);
    expect(store.pings.get("at-vie")).toBeNull();
    expect(store.pings.get("at")).toBeNull();
    expect(console.info).toHaveBeenCalledWith(
      "Error pinging 127.0.1.3: Connection failed: refused",
    );
  });

  it("counts an answer of 0 ms as 1 ms, and a hanging attempt as a timeout after 5 s", async () => {
    const calls: Call[] = [];
    const store = new PingStore(() => tree.slice(1), {
      tcpPing: scriptedPing({ "127.0.2.1": ["hang", 0, 0] }, calls),
    });
    const pass = store.ping();
    await vi.advanceTimersByTimeAsync(1000);
    await pass;
    // The pass publishes after 1 s even though a measurement still runs.
    expect(store.pings.has("v1")).toBe(false);
    await vi.advanceTimersByTimeAsync(4000);
    expect(store.pings.get("v1")).toBeNull();
    expect(console.info).toHaveBeenCalledWith("Error pinging 127.0.2.1: Timeout");
    await vi.advanceTimersByTimeAsync(300);
    expect(store.pings.get("v1")).toBe(1);
    expect(store.pings.get("at")).toBe(1);
  });

  it("measures each server once: a second pass skips values and measurements in flight", async () => {
    const calls: Call[] = [];
    const store = new PingStore(() => tree, {
      tcpPing: scriptedPing(
        { "127.0.1.1": ["hang", "hang", "hang"], "127.0.1.2": ["x", "x", "x"] },
        calls,
      ),
    });
    await Promise.all([store.ping(), vi.advanceTimersByTimeAsync(1000)]);
    const afterFirst = calls.length;
    await Promise.all([store.ping(), vi.advanceTimersByTimeAsync(1000)]);
    expect(calls.length).toBe(afterFirst);
    await vi.advanceTimersByTimeAsync(20_000);
    await Promise.all([store.ping(), vi.advanceTimersByTimeAsync(1000)]);
    expect(calls.filter((c) => c.host === "127.0.1.1")).toHaveLength(3);
    expect(store.pings.get("f1")).toBeNull();
  });

  it("publishes 250 ms after the last success while a measurement still runs", async () => {
    const store = new PingStore(() => tree.slice(1), {
      tcpPing: scriptedPing({ "127.0.2.1": [5, 7, "hang"] }, []),
    });
    void store.ping();
    await vi.advanceTimersByTimeAsync(12);
    expect(store.pings.get("v1")).toBe(6);
    await vi.advanceTimersByTimeAsync(249);
    expect(store.pings.has("at")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.pings.get("at")).toBe(6);
  });
});
