import { reaction } from "mobx";
import { afterEach, describe, expect, it, vi } from "vitest";

import { speedtestButton } from "@/tabs/speedtestButton";
import { withFakeShell } from "@/testing/window";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";

import { loadScores } from "./scores";
import { SpeedtestSession, START_DELAY_MS } from "./SpeedtestSession";

const STEP_MS = 50;
const RUN = [
  { phase: "ping" },
  { phase: "ping", provider: "OVH" },
  { phase: "ping", provider: "OVH", ping_ms: 11 },
  { phase: "download", provider: "OVH", ping_ms: 11 },
  { phase: "download", provider: "OVH", ping_ms: 11, download_mbps: 93 },
  { phase: "upload", provider: "OVH", ping_ms: 11, download_mbps: 93 },
  { phase: "upload", provider: "OVH", ping_ms: 11, download_mbps: 93, upload_mbps: 41 },
  { phase: "done", provider: "OVH", ping_ms: 11, download_mbps: 93, upload_mbps: 41 },
];

const sessions: SpeedtestSession[] = [];
afterEach(() => {
  for (const session of sessions.splice(0)) session.dispose();
});

function setUp(events: Record<string, unknown>[] = RUN) {
  vi.useFakeTimers({ now: new Date(1_700_000_000_000) });
  const shell = withFakeShell({
    model: { speedtestEvents: events, speedtestStepMs: STEP_MS },
    settings: { speedtestProviders: { OVH: "http://127.0.0.1:9" } },
  });
  const session = new SpeedtestSession({ lookUpAddress: async () => "203.0.113.7" });
  session.publish();
  const states: string[] = [];
  const stopWatching = reaction(
    () => speedtestButton.state,
    (state) => states.push(state),
  );
  sessions.push(session);
  return { shell, session, states, finish: stopWatching };
}

/** Time for the start delay and `steps` events. */
const afterSteps = (steps: number) => vi.advanceTimersByTimeAsync(START_DELAY_MS + steps * STEP_MS);

describe("the speed-test screen's session", () => {
  it("runs a test to done, publishing the button's states, and keeps the score", async () => {
    const { shell, session, states, finish } = setUp();
    await session.lookUpAddress();
    speedtestButton.press();
    await afterSteps(RUN.length + 1);
    finish();

    expect(states).toEqual(["running", "done"]);
    expect(session.progress).toEqual({
      phase: "done",
      ping: 11,
      download: 93,
      upload: 41,
      provider: "OVH",
    });
    const [start] = shell.callsTo("speedtest_start");
    expect(typeof start.args.config).toBe("string");
    expect(JSON.parse(start.args.config as string).providers[1].ping_url).toBe(
      "http://127.0.0.1:9/files/1Kb.dat",
    );
    expect(shell.listenerCount("speedtest-progress")).toBe(0);
    expect(loadScores()).toEqual([
      {
        id: "score_1700000000500",
        date: "2023-11-14T22:13:20.500Z",
        download: 93,
        upload: 41,
        ping: 11,
        ip: "203.0.113.7",
      },
    ]);
    expect(session.scores).toEqual(loadScores());
    expect(AppStorage.getString(StorageKeys.speedtestPreferredProvider, null)).toBe("OVH");
  });

  it("starts a new test when pressed after one finished", async () => {
    const { shell, finish } = setUp();
    speedtestButton.press();
    await afterSteps(RUN.length + 1);
    expect(speedtestButton.state).toBe("done");
    speedtestButton.press();
    await afterSteps(1);
    finish();
    expect(speedtestButton.state).toBe("running");
    expect(shell.callsTo("speedtest_start")).toHaveLength(2);
  });

  it("stops during the ping, keeps the figures, then clears them on the next press", async () => {
    const { shell, session, states, finish } = setUp();
    speedtestButton.press();
    await afterSteps(3);
    expect(session.progress.ping).toBe(11);
    speedtestButton.press();
    expect(shell.callsTo("speedtest_cancel")).toHaveLength(1);
    expect(session.progress).toMatchObject({ phase: "idle", ping: 11 });
    await afterSteps(RUN.length);
    expect(session.progress).toMatchObject({ phase: "idle", ping: 11 });
    expect(speedtestButton.state).toBe("pending-reset");

    speedtestButton.press();
    await afterSteps(RUN.length);
    finish();
    expect(states).toEqual(["running", "pending-reset", "idle"]);
    expect(session.progress).toEqual({ phase: "idle", ping: null, download: null, upload: null });
    expect(shell.callsTo("speedtest_start")).toHaveLength(1);
    expect(loadScores()).toEqual([]);
  });

  it("ends a run where every provider failed in the error phase, pressable again", async () => {
    const events = [
      { phase: "ping", provider: "Cloudflare" },
      { phase: "ping", provider: "Linode", retrying: true },
      {
        phase: "error",
        provider: "Linode",
        retrying: true,
        error: "All speedtest servers unreachable",
      },
    ];
    const { session, states, finish } = setUp(events);
    speedtestButton.press();
    await afterSteps(events.length + 1);
    finish();
    expect(session.progress).toMatchObject({
      phase: "error",
      error: "All speedtest servers unreachable",
    });
    expect(states).toEqual(["running", "idle"]);
    expect(loadScores()).toEqual([]);
  });

  it("cancels its test and hands the button back when the screen goes away", async () => {
    const { shell, session, finish } = setUp();
    speedtestButton.press();
    await afterSteps(2);
    session.dispose();
    finish();
    expect(shell.callsTo("speedtest_cancel")).toHaveLength(1);
    expect(speedtestButton.state).toBe("idle");
    expect(speedtestButton.onPress).toBeNull();
    expect(session.progress.phase).toBe("idle");
  });

  it("writes a failed run to the console", async () => {
    const { shell, finish } = setUp();
    shell.failures.speedtest_start = "Invalid config: bad";
    speedtestButton.press();
    await afterSteps(1);
    finish();
    expect(console.error).toHaveBeenCalledWith("Speedtest error:", "Invalid config: bad");
  });
});
