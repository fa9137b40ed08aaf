import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FakeShell, FakeShellOptions } from "@/testing/fakeShell";
import { withFakeShell } from "@/testing/window";

import { CHECK_DELAY_MS, DaemonInstallStore } from "./DaemonInstallStore";

async function started(
  os: string,
  options: FakeShellOptions = {},
  autoConnect = false,
): Promise<{ fake: FakeShell; store: DaemonInstallStore }> {
  const fake = withFakeShell({ ...options, platform: { os } });
  const store = new DaemonInstallStore({ vpn: { settings: { autoConnect } } });
  await store.init();
  store.postinit();
  return { fake, store };
}

const dialog = (store: DaemonInstallStore) => [
  store.showModal,
  store.installedVersion,
  store.needsUpdate,
];

beforeEach(() => {
  vi.useFakeTimers();
});

describe("after start-up", () => {
  it("on Windows runs no check and reports its facts", async () => {
    const { fake, store } = await started("windows", {}, true);
    await vi.advanceTimersByTimeAsync(10 * CHECK_DELAY_MS);
    expect(fake.callsTo("vpn_is_daemon_connected")).toEqual([]);
    expect(fake.callsTo("vpn_check_daemon_needs_update")).toEqual([]);
    expect(store.showModal).toBe(false);
    expect(await store.getMetadata()).toEqual({
      daemonVersion: "0.9.0",
      appVersion: "0.9.0",
      platform: "windows",
      needsUpdate: false,
    });
  });

  it("reports no service version and an unknown platform when they cannot be read", async () => {
    const { store } = await started("windows", {
      failures: { "plugin:os|platform": "x", vpn_get_app_version: "y" },
      model: { daemonConnected: false },
    });
    expect(await store.getMetadata()).toEqual({
      daemonVersion: null,
      appVersion: null,
      platform: "unknown",
      needsUpdate: false,
    });
  });

  it.each<[string, boolean, boolean, unknown[]]>([
    ["a service that is not running", false, true, [true, "not-installed", false]],
    ["a running service", true, true, [false, null, false]],
    ["auto-connect off", false, false, [false, null, false]],
  ])("on Linux with %s, 3 s later", async (_case, connected, autoConnect, expected) => {
    const { store } = await started(
      "linux",
      { model: { daemonConnected: connected } },
      autoConnect,
    );
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS - 1);
    expect(store.showModal).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(dialog(store)).toEqual(expected);
  });

  it.each<[string, string | null, unknown[]]>([
    ["matches the client", null, [false, null, false]],
    ["is not installed", "not-installed", [true, "not-installed", false]],
    ["is older", "0.8.0", [true, "0.8.0", true]],
  ])("on macOS when the service %s", async (_case, answer, expected) => {
    const { store } = await started("macos", { model: { daemonNeedsUpdate: answer } });
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    expect(dialog(store)).toEqual(expected);
  });

  it("stops a check that is still due when it terminates", async () => {
    const { fake, store } = await started("linux", { model: { daemonConnected: false } }, true);
    store.terminate();
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    expect(fake.callsTo("vpn_is_daemon_connected")).toEqual([]);
  });
});

describe("starting and updating the service", () => {
  it("starts it on Linux, waits for the connection and closes the dialog", async () => {
    const { fake, store } = await started("linux", { model: { daemonConnected: false } }, true);
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    const start = store.startDaemon();
    expect(store.isStarting).toBe(true);
    await vi.advanceTimersByTimeAsync(600);
    expect(store.showModal).toBe(true);
    fake.model.daemonConnected = true;
    await vi.advanceTimersByTimeAsync(200);
    await start;
    expect([store.isStarting, ...dialog(store)]).toEqual([false, false, null, false]);
    expect(console.info).toHaveBeenCalledWith(
      expect.stringContaining("Daemon connected after 800ms"),
    );
  });

  it("gives up waiting after 5 s and closes the dialog all the same", async () => {
    const { fake, store } = await started("linux", { model: { daemonConnected: false } }, true);
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    const asked = fake.callsTo("vpn_is_daemon_connected").length;
    const start = store.startDaemon();
    await vi.advanceTimersByTimeAsync(4999);
    expect(store.isStarting).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await start;
    expect(store.showModal).toBe(false);
    expect(fake.callsTo("vpn_is_daemon_connected").length - asked).toBe(26);
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringContaining("Daemon not connected after polling timeout, proceeding anyway"),
    );
  });

  it("updates it on macOS", async () => {
    const { fake, store } = await started("macos", { model: { daemonNeedsUpdate: "0.8.0" } });
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    await store.updateDaemon();
    expect(fake.callsTo("vpn_update_daemon")).toHaveLength(1);
    expect(dialog(store)).toEqual([false, null, false]);
  });

  it.each([
    ["start", "windows", "startDaemon is only available on Linux"],
    ["start", "macos", "startDaemon is only available on Linux"],
    ["update", "linux", "updateDaemon is only available on macOS"],
  ])("refuses to %s on %s", async (action, os, text) => {
    const { fake, store } = await started(os);
    const run = action === "start" ? store.startDaemon() : store.updateDaemon();
    await expect(run).rejects.toThrow(text);
    expect(fake.callsTo("vpn_start_daemon").concat(fake.callsTo("vpn_update_daemon"))).toEqual([]);
    expect(store.isStarting).toBe(false);
  });

  it("passes a failed start on and clears the busy flag", async () => {
    const { store } = await started("linux", {
      failures: { vpn_start_daemon: "pkexec: cancelled" },
    });
    await expect(store.startDaemon()).rejects.toBe("pkexec: cancelled");
    expect(store.isStarting).toBe(false);
  });
});

describe("closing the dialog", () => {
  it("forgets the installed version 2 s later when the service answers by then", async () => {
    const { fake, store } = await started("linux", { model: { daemonConnected: false } }, true);
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    store.setShowModal(false);
    fake.model.daemonConnected = true;
    await vi.advanceTimersByTimeAsync(1999);
    expect(store.installedVersion).toBe("not-installed");
    await vi.advanceTimersByTimeAsync(1);
    expect(store.installedVersion).toBeNull();
  });

  it("keeps it while the service is still away", async () => {
    const { store } = await started("linux", { model: { daemonConnected: false } }, true);
    await vi.advanceTimersByTimeAsync(CHECK_DELAY_MS);
    store.setShowModal(false);
    await vi.advanceTimersByTimeAsync(2000);
    expect(store.installedVersion).toBe("not-installed");
  });
});
