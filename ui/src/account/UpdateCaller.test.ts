import { beforeEach, describe, expect, it, vi } from "vitest";

import { UpdateCaller } from "./UpdateCaller";

interface Run {
  reason: string;
  finish(error?: Error): void;
}

/** A callback whose runs the test ends one by one. */
function controlledCallback() {
  const runs: Run[] = [];
  const callback = vi.fn(
    (reason: string) =>
      new Promise<void>((resolve, reject) => {
        runs.push({ reason, finish: (error) => (error ? reject(error) : resolve()) });
      }),
  );
  return { runs, callback };
}

const middle = () => 0.5; // no interval offset, no delay jitter

beforeEach(() => {
  vi.useFakeTimers();
});

describe("UpdateCaller", () => {
  it("runs calls one at a time in arrival order, each with its own reason", async () => {
    const { runs, callback } = controlledCallback();
    const caller = new UpdateCaller(callback, middle);
    const done: string[] = [];
    const first = caller.call("login").then(() => done.push("login"));
    const second = caller.call("login").then(() => done.push("login again"));
    const third = caller.call("online").then(() => done.push("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(runs.map((r) => r.reason)).toEqual(["login"]);
    runs[0].finish();
    await first;
    expect(runs.map((r) => r.reason)).toEqual(["login", "login"]);
    runs[1].finish();
    await second;
    runs[2].finish();
    await third;
    expect(done).toEqual(["login", "login again", "online"]);
    expect(callback).toHaveBeenCalledTimes(3);
  });

  it("completes each call with what the callback answered for it", async () => {
    const caller = new UpdateCaller(async (reason: string) => `${reason} done`, middle);
    await expect(Promise.all([caller.call("a"), caller.call("b")])).resolves.toEqual([
      "a done",
      "b done",
    ]);
  });

  it("backs off between retries and gives up after the fifth failure", async () => {
    const callback = vi.fn(() => Promise.reject(new Error("boom")));
    const caller = new UpdateCaller(callback, middle);
    const outcome = caller.call("x").catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(0);
    const waits = [5_000, 10_000, 20_000, 40_000];
    for (const [i, wait] of waits.entries()) {
      expect(callback).toHaveBeenCalledTimes(i + 1);
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(callback).toHaveBeenCalledTimes(i + 1);
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(callback).toHaveBeenCalledTimes(5);
    expect(await outcome).toEqual(new Error("boom"));
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toEqual([
      'Call failed for reason "x": "boom". Retry #1/5 scheduled in 5.0s',
      'Call failed for reason "x": "boom". Retry #2/5 scheduled in 10.0s',
      'Call failed for reason "x": "boom". Retry #3/5 scheduled in 20.0s',
      'Call failed for reason "x": "boom". Retry #4/5 scheduled in 40.0s',
    ]);
    expect(console.error).toHaveBeenCalledWith(
      'Call failed for reason "x" after 5 retries. Giving up.',
    );
  });

  it.each([
    { random: 0, earliest: 4_500, latest: 4_501 },
    { random: 0.999999, earliest: 5_499, latest: 5_500 },
  ])("varies a retry delay by at most ten per cent ($earliest ms)", async (row) => {
    const callback = vi.fn().mockRejectedValueOnce(new Error("once")).mockResolvedValue(undefined);
    const caller = new UpdateCaller(callback, () => row.random);
    const done = caller.call("x");
    await vi.advanceTimersByTimeAsync(row.earliest - 1);
    expect(callback).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(row.latest - row.earliest + 1);
    await done;
    expect(callback).toHaveBeenCalledTimes(2);
  });

  it("schedules a refresh 4 to 6 minutes after the last one, and never while stopped", async () => {
    for (const [random, interval] of [
      [0.5, 300_000],
      [0, 240_000],
      [0.99, 358_800],
    ] as const) {
      const callback = vi.fn(() => Promise.resolve());
      const caller = new UpdateCaller(callback, () => random);
      await vi.advanceTimersByTimeAsync(interval - 1);
      expect(callback).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(callback).toHaveBeenCalledWith("scheduled");
      caller.stop();
    }

    const callback = vi.fn(() => Promise.resolve());
    const caller = new UpdateCaller(callback, middle);
    await vi.advanceTimersByTimeAsync(200_000);
    await caller.call("login");
    // The call re-armed the timer: the next scheduled refresh is five minutes after it.
    await vi.advanceTimersByTimeAsync(299_999);
    expect(callback).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(callback).toHaveBeenLastCalledWith("scheduled");

    caller.stop();
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(callback).toHaveBeenCalledTimes(2);
    caller.start();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(callback).toHaveBeenCalledTimes(3);
  });
});
