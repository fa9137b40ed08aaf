import { beforeEach, describe, expect, it, vi } from "vitest";

import type { OtaStatus } from "@/shell/commands";
import type { FakeShell, FakeShellOptions } from "@/testing/fakeShell";
import { withFakeShell } from "@/testing/window";
import { reportException } from "@/updates/crashReporting";

import { I18nStore } from "./I18nStore";
import { OtaUpdateStore } from "./OtaUpdateStore";
import { RootStore } from "./RootStore";

vi.mock("@/updates/crashReporting", () => ({ reportException: vi.fn() }));

const OFFER: Partial<OtaStatus> = { hasUpdate: true, pendingVersion: "0.9.1" };
const INTERVAL = 60_000;

/** The flow's commands; status reads for other stores' metadata aside. */
function otaCalls(fake: FakeShell): string[] {
  return fake.calls
    .map((call) => call.cmd)
    .filter((cmd) => cmd.startsWith("ota_") || cmd === "plugin:process|restart")
    .filter((cmd) => cmd !== "ota_get_status");
}

function shell(options: FakeShellOptions & { ota?: Partial<OtaStatus> } = {}): FakeShell {
  const fake = withFakeShell({ settings: { silentUpdateIntervalMs: INTERVAL }, ...options });
  Object.assign(fake.model.ota, options.ota);
  return fake;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(reportException).mockClear();
});

describe("the boot check", () => {
  it("outside the shell invokes nothing and is finished at once", async () => {
    const store = new OtaUpdateStore();
    await store.check();
    expect(store.isFinished).toBe(true);
    expect(store.hasSomething).toBe(false);
  });

  it("is unfinished before its first wait, and without an offer only asks", async () => {
    const fake = shell();
    const store = new OtaUpdateStore();
    const running = store.check();
    expect(store.isFinished).toBe(false);
    expect(store.checking).toBe(true);
    await running;
    expect(store.isFinished).toBe(true);
    expect(otaCalls(fake)).toEqual(["ota_check_update"]);
    expect(fake.callsTo("ota_check_update")[0].args).toEqual({
      jsVersion: "0.9.0",
      timeoutMs: 10_000,
    });
    await vi.advanceTimersByTimeAsync(1500);
    expect(store.showUI).toBe(true);
    expect(store.hasSomething).toBe(false);
  });

  it("shows its progress only once it has run 1.5 s: checking, then downloading", async () => {
    shell({ ota: OFFER, delays: { ota_check_update: 2000, ota_download_update: 2000 } });
    const store = new OtaUpdateStore();
    const running = store.check();
    await vi.advanceTimersByTimeAsync(1499);
    expect(store.hasSomething).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.hasSomething).toBe(true);
    expect(store.checking).toBe(true);
    await vi.advanceTimersByTimeAsync(500);
    expect([store.checking, store.downloading, store.available]).toEqual([false, true, true]);
    expect(store.hasSomething).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    await running;
    expect(store.isFinished).toBe(true);
  });

  it("bounds its wait on the server, where the silent road keeps the shell's own", async () => {
    const fake = shell({ ota: OFFER });
    await new OtaUpdateStore().check();
    expect(fake.callsTo("ota_check_update")[0].args).toMatchObject({ timeoutMs: 10_000 });
    expect(fake.callsTo("ota_download_update")[0].args).toEqual({ stallTimeoutMs: 10_000 });

    const silent = new OtaUpdateStore();
    await silent.silentCheck();
    expect(fake.callsTo("ota_check_update")[1].args).toEqual({ jsVersion: "0.9.0" });
    expect(fake.callsTo("ota_download_update")[1].args).toEqual({});
  });

  it("activates a found bundle and relaunches; a relaunch that returns resets twice", async () => {
    const fake = shell({ ota: OFFER });
    const store = new OtaUpdateStore();
    await store.check();
    expect(otaCalls(fake)).toEqual([
      "ota_check_update",
      "ota_download_update",
      "ota_activate_pending",
      "plugin:process|restart",
      "ota_reset",
      "ota_reset",
    ]);
    expect(store.isFinished).toBe(true);
    expect(reportException).toHaveBeenCalledWith(
      new Error("Relaunch did not trigger - please restart manually"),
    );
  });

  it.each([
    ["check", "ota_check_update", ["ota_check_update"]],
    ["download", "ota_download_update", ["ota_check_update", "ota_download_update"]],
    [
      "activation",
      "ota_activate_pending",
      ["ota_check_update", "ota_download_update", "ota_activate_pending", "ota_reset"],
    ],
  ])("a failing %s is reported and the boot goes on", async (_step, failing, expected) => {
    const fake = shell({ ota: OFFER, failures: { [failing]: "Request failed: refused" } });
    const store = new OtaUpdateStore();
    await store.check();
    expect(otaCalls(fake)).toEqual(expected);
    expect(reportException).toHaveBeenCalledWith("Request failed: refused");
    expect(store.isFinished).toBe(true);
    expect(store.error).toBeNull();
  });

  it("logs a reset that fails too, and still goes on", async () => {
    shell({ ota: OFFER, failures: { ota_activate_pending: "disk full", ota_reset: "locked" } });
    const store = new OtaUpdateStore();
    await store.check();
    expect(console.error).toHaveBeenCalledWith(
      expect.stringContaining("Failed to reset OTA state: locked"),
    );
    expect(store.isFinished).toBe(true);
  });

  it("ignores a second check while one runs", async () => {
    const fake = shell({ delays: { ota_check_update: 1000 } });
    const store = new OtaUpdateStore();
    const first = store.check();
    await store.check();
    await vi.advanceTimersByTimeAsync(1000);
    await first;
    expect(fake.callsTo("ota_check_update")).toHaveLength(1);
  });
});

describe("the silent road", () => {
  async function running(options: Parameters<typeof shell>[0] = {}) {
    const fake = shell(options);
    const root = new RootStore("main", new I18nStore(), new OtaUpdateStore(), true);
    await root.init();
    return { fake, root, store: root.update };
  }

  it("checks on each interval and downloads an offer without activating it", async () => {
    const { fake, store } = await running({ ota: OFFER });
    expect(otaCalls(fake)).toEqual([]);
    // The native side's reload notice is not the page's business.
    expect(fake.listenerCount("ota-reload")).toBe(0);
    await vi.advanceTimersByTimeAsync(INTERVAL);
    expect(otaCalls(fake)).toEqual(["ota_check_update", "ota_download_update"]);
    expect(store.pendingReload).toBe(true);
    // A pending bundle stops further checks.
    await vi.advanceTimersByTimeAsync(INTERVAL);
    expect(otaCalls(fake)).toHaveLength(2);
  });

  it("without an offer downloads nothing and stays without a pending reload", async () => {
    const { fake, store } = await running();
    await vi.advanceTimersByTimeAsync(INTERVAL);
    expect(otaCalls(fake)).toEqual(["ota_check_update"]);
    expect(store.pendingReload).toBe(false);
  });

  it("reports a failure and tries again at the next interval", async () => {
    const { fake, store } = await running({ ota: OFFER, failures: { ota_download_update: "x" } });
    await vi.advanceTimersByTimeAsync(INTERVAL);
    expect(reportException).toHaveBeenCalledWith("x");
    expect(store.pendingReload).toBe(false);
    delete fake.failures.ota_download_update;
    await vi.advanceTimersByTimeAsync(INTERVAL);
    expect(store.pendingReload).toBe(true);
  });

  it("runs one check at a time when a download outlasts the interval", async () => {
    const { fake } = await running({ ota: OFFER, delays: { ota_download_update: 2.5 * INTERVAL } });
    await vi.advanceTimersByTimeAsync(3 * INTERVAL);
    expect(fake.callsTo("ota_download_update")).toHaveLength(1);
  });

  it("does nothing while the boot check runs", async () => {
    const fake = shell({ delays: { ota_check_update: 1000 } });
    const store = new OtaUpdateStore();
    const boot = store.check();
    await store.silentCheck();
    await vi.advanceTimersByTimeAsync(1000);
    await boot;
    expect(fake.callsTo("ota_check_update")).toHaveLength(1);
  });

  it("on the next hide stops every store, then hot-reloads once", async () => {
    const { fake, root, store } = await running({ ota: OFFER });
    fake.emit("window-hidden", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(otaCalls(fake)).toEqual([]);
    await vi.advanceTimersByTimeAsync(INTERVAL);
    fake.emit("window-hidden", null);
    fake.emit("window-hidden", null);
    await vi.advanceTimersByTimeAsync(0);
    expect(otaCalls(fake)).toEqual(["ota_check_update", "ota_download_update", "ota_hot_reload"]);
    expect(root.runlevel).toBe("off");
    expect(store.pendingReload).toBe(false);
    expect(fake.listenerCount("window-hidden")).toBe(0);
    await vi.advanceTimersByTimeAsync(3 * INTERVAL);
    expect(otaCalls(fake)).toHaveLength(3);
  });

  it("leaves a connected tunnel connected when it reloads", async () => {
    const { fake, store } = await running({ ota: OFFER, model: { vpnState: "connected" } });
    await vi.advanceTimersByTimeAsync(INTERVAL);
    const before = fake.calls.length;
    await store.applyPendingUpdate();
    const after = fake.calls.slice(before).map((call) => call.cmd);
    expect(after).toContain("ota_hot_reload");
    expect(after.filter((cmd) => cmd.startsWith("vpn_") && cmd !== "vpn_get_status")).toEqual([]);
    expect(fake.model.vpnState).toBe("connected");
  });

  it("reports a failed hot reload and leaves the stores stopped", async () => {
    const { root, store } = await running({
      failures: { ota_hot_reload: "Failed to navigate: x" },
    });
    await store.applyPendingUpdate();
    expect(reportException).toHaveBeenCalledWith("Failed to navigate: x");
    expect(root.runlevel).toBe("off");
  });

  it("logs a store that fails to stop and still reloads", async () => {
    const { fake, root, store } = await running();
    root.all.push({
      storeName: "broken",
      init: () => {},
      terminate: () => Promise.reject(new Error("stuck")),
    });
    await store.applyPendingUpdate();
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining("Terminate failed: stuck"));
    expect(fake.callsTo("ota_hot_reload")).toHaveLength(1);
  });
});

describe("metadata", () => {
  it("is the bundle status with the store's own fields, or only those when it fails", async () => {
    const fake = shell({ ota: { activeVersion: "0.9.1" } });
    const store = new OtaUpdateStore();
    expect(await store.getMetadata()).toMatchObject({
      hasUpdate: false,
      activeVersion: "0.9.1",
      error: null,
      pendingReload: false,
    });
    fake.failures.ota_get_status = "OTA manager not initialized";
    expect(await store.getMetadata()).toEqual({ error: null, pendingReload: false });
  });

  it("is nothing outside the shell", async () => {
    expect(await new OtaUpdateStore().getMetadata()).toBeUndefined();
  });
});
