import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FakeHttpResponse, FakeShell, FakeShellOptions } from "@/testing/fakeShell";
import { withFakeShell } from "@/testing/window";

import { AppUpdateStore, CHECK_INTERVAL_MS, progressPercent } from "./AppUpdateStore";

const WEBSITE = "http://127.0.0.1:47801";
const INFO_URL =
  `${WEBSITE}/updates/com.zuvo.client/shell/windows-x86_64` +
  "?binaryVersion=0.9.0&jsVersion=0.9.0&runtimeVersion=8";
const RELEASE = { version: "1.0.0", body: "Faster connects", date: "2026-12-01T00:00:00Z" };

function shell(info: FakeHttpResponse | null, options: FakeShellOptions = {}): FakeShell {
  return withFakeShell({
    settings: { websiteUrl: WEBSITE },
    ...options,
    model: {
      update: RELEASE,
      http: info ? { [INFO_URL]: info } : {},
      ...options.model,
    },
  });
}

const mandatoryInfo: FakeHttpResponse = { status: 200, body: '{"mandatory": true}' };

function pluginCalls(fake: FakeShell): string[] {
  return fake.calls
    .map((call) => call.cmd)
    .filter((cmd) => cmd.startsWith("plugin:updater") || cmd === "plugin:process|restart");
}

beforeEach(() => {
  vi.useFakeTimers();
});

describe("the check", () => {
  it("asks the website under the build's address, the platform and the three versions", async () => {
    const fake = shell({ status: 200, body: "{}" });
    await new AppUpdateStore().check();
    expect(fake.callsTo("plugin:http|fetch").map((call) => call.args.url)).toEqual([INFO_URL]);
  });

  it("without an update offers nothing and asks the website nothing", async () => {
    const fake = shell({ status: 200, body: '{"mandatory": true}' }, { model: { update: null } });
    const store = new AppUpdateStore();
    await store.check();
    expect([store.available, store.mandatory, store.hasUpdate, store.error]).toEqual([
      false,
      false,
      false,
      null,
    ]);
    expect(fake.callsTo("plugin:http|fetch")).toEqual([]);
    expect(pluginCalls(fake)).toEqual(["plugin:updater|check"]);
  });

  it("names macOS by its kernel for the website", async () => {
    const fake = shell(null, { platform: { os: "macos", arch: "aarch64" } });
    await new AppUpdateStore().check();
    expect(String(fake.callsTo("plugin:http|fetch")[0].args.url)).toContain(
      "/shell/darwin-aarch64?",
    );
  });

  it.each<[string, FakeHttpResponse | null]>([
    ["no content", { status: 204 }],
    ["not found", null],
    ["a server error", { status: 500, body: '{"mandatory": true}' }],
    ["a body that is not JSON", { status: 200, body: "<html>" }],
    ["an object without the flag", { status: 200, body: '{"notes": "x"}' }],
    ["the flag false", { status: 200, body: '{"mandatory": false}' }],
  ])("offers the update as optional after %s", async (_case, info) => {
    const fake = shell(info);
    const store = new AppUpdateStore();
    await store.check();
    expect(store.available).toBe(true);
    expect(store.mandatory).toBe(false);
    expect([store.version, store.releaseNotes]).toEqual(["1.0.0", "Faster connects"]);
    expect(store.hasUpdate).toBe(true);
    expect(pluginCalls(fake)).toEqual(["plugin:updater|check"]);
  });

  it("offers the update as optional when the website cannot be reached", async () => {
    shell(null, { failures: { "plugin:http|fetch": "error sending request" } });
    const store = new AppUpdateStore();
    await store.check();
    expect([store.available, store.mandatory, store.error]).toEqual([true, false, null]);
  });

  it("downloads and installs a mandatory update without a press, still checking meanwhile", async () => {
    const fake = shell(mandatoryInfo, { delays: { "plugin:updater|download_and_install": 1000 } });
    const store = new AppUpdateStore();
    const check = store.check();
    await vi.advanceTimersByTimeAsync(0);
    expect([store.checking, store.downloading, store.mandatory]).toEqual([true, true, true]);
    expect(store.isDismissable).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    await check;
    expect(pluginCalls(fake)).toEqual([
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(store.checking).toBe(false);
  });

  it("leaves a failed check's message without opening anything", async () => {
    shell(null, { failures: { "plugin:updater|check": "Could not fetch a valid release JSON" } });
    const store = new AppUpdateStore();
    await store.check();
    expect(store.error).toBe("Could not fetch a valid release JSON");
    expect(store.available).toBe(false);
  });

  it("does nothing while a check or a download runs", async () => {
    const fake = shell(null, {
      delays: { "plugin:updater|check": 100, "plugin:updater|download_and_install": 1000 },
    });
    const store = new AppUpdateStore();
    const first = store.check();
    await store.check();
    await vi.advanceTimersByTimeAsync(100);
    await first;
    const install = store.downloadAndInstall();
    await store.check();
    await vi.advanceTimersByTimeAsync(1000);
    await install;
    expect(fake.callsTo("plugin:updater|check")).toHaveLength(1);
  });

  it("a later check without an update clears the offer but keeps its texts", async () => {
    const fake = shell(mandatoryInfo, { failures: { "plugin:updater|download_and_install": "x" } });
    const store = new AppUpdateStore();
    await store.check();
    fake.model.update = null;
    await store.check();
    expect([store.available, store.mandatory]).toEqual([false, false]);
    expect([store.version, store.releaseNotes]).toEqual(["1.0.0", "Faster connects"]);
  });
});

describe("download and install", () => {
  it("counts the progress in whole percent, then installs and relaunches", async () => {
    const fake = shell(null, {
      model: { updateChunks: [333, 333, 334] },
      delays: { "plugin:updater|download_and_install": 10 },
    });
    const store = new AppUpdateStore();
    await store.check();
    const install = store.downloadAndInstall();
    const seen: [number, boolean, boolean][] = [];
    fake.listen("updater-download-progress", () =>
      seen.push([store.downloadProgress, store.downloading, store.installing]),
    );
    await vi.advanceTimersByTimeAsync(10);
    await install;
    expect(seen).toEqual([
      [0, true, false],
      [33, true, false],
      [67, true, false],
      [100, true, false],
      [100, false, true],
    ]);
    expect([store.totalBytes, store.downloadedBytes]).toEqual([1000, 1000]);
    expect(pluginCalls(fake).slice(-2)).toEqual([
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
  });

  it("keeps the percentage at 0 without an announced length until the end", async () => {
    const fake = shell(null, { delays: { "plugin:updater|download_and_install": 1000 } });
    const store = new AppUpdateStore();
    await store.check();
    const install = store.downloadAndInstall();
    await vi.advanceTimersByTimeAsync(0);
    fake.emit("updater-download-progress", { event: "Started", data: { contentLength: null } });
    fake.emit("updater-download-progress", { event: "Progress", data: { chunkLength: 500 } });
    expect([store.downloadProgress, store.downloadedBytes, store.totalBytes]).toEqual([
      0,
      500,
      null,
    ]);
    await vi.advanceTimersByTimeAsync(1000);
    await install;
    expect(store.downloadProgress).toBe(100);
  });

  it.each([
    [1, 3, 33],
    [1, 2, 50],
    [1, 200, 1],
    [1, 201, 0],
    [5, 4, 100],
  ])("%i of %i bytes is %i %%", (done, total, percent) => {
    expect(progressPercent(done, total)).toBe(percent);
  });

  it("shows a failed install and keeps the update for a retry", async () => {
    const failing = "plugin:updater|download_and_install";
    const fake = shell(null, { failures: { [failing]: "signature verification failed" } });
    const store = new AppUpdateStore();
    await store.check();
    await store.downloadAndInstall();
    expect(store.error).toBe("signature verification failed");
    expect([store.downloading, store.installing, store.available]).toEqual([false, false, true]);
    delete fake.failures[failing];
    await store.downloadAndInstall();
    expect(store.error).toBeNull();
    expect(pluginCalls(fake).at(-1)).toBe("plugin:process|restart");
  });

  it("does nothing without an update", async () => {
    const fake = shell(null, { model: { update: null } });
    await new AppUpdateStore().downloadAndInstall();
    expect(pluginCalls(fake)).toEqual([]);
  });
});

describe("dismissing", () => {
  it.each<[string, FakeHttpResponse | null, string, boolean]>([
    // website answer, the step the dialog is at -> dismissable
    ["an optional update on offer", null, "offered", true],
    ["an optional update downloading", null, "downloading", false],
    ["an optional update installing", null, "installing", false],
    ["an optional update whose install failed", null, "failed", true],
    ["a mandatory update whose install failed", mandatoryInfo, "failed", false],
  ])("whether %s can be closed", async (_case, info, step, dismissable) => {
    const failing = "plugin:updater|download_and_install";
    const fake = shell(info, {
      delays: { [failing]: 1000 },
      failures: step === "failed" ? { [failing]: "x" } : {},
    });
    const store = new AppUpdateStore();
    // A mandatory update downloads within its check.
    const check = store.check();
    await vi.advanceTimersByTimeAsync(1000);
    await check;
    if (step !== "offered") {
      const install = store.downloadAndInstall();
      if (step === "installing") {
        fake.emit("updater-download-progress", { event: "Finished" });
      }
      if (step === "failed") {
        await vi.advanceTimersByTimeAsync(1000);
        await install;
      }
    }
    expect(store.isDismissable).toBe(dismissable);
  });

  it("returns an optional update to idle", async () => {
    shell(null);
    const store = new AppUpdateStore();
    await store.check();
    store.dismiss();
    expect([store.available, store.version, store.releaseNotes, store.update]).toEqual([
      false,
      null,
      null,
      null,
    ]);
  });

  it("does nothing for a mandatory update", async () => {
    shell(mandatoryInfo, { failures: { "plugin:updater|download_and_install": "x" } });
    const store = new AppUpdateStore();
    await store.check();
    store.dismiss();
    expect([store.available, store.version, store.mandatory]).toEqual([true, "1.0.0", true]);
    expect(console.debug).toHaveBeenCalledWith(
      expect.stringContaining("Cannot dismiss mandatory update"),
    );
  });
});

describe("the automatic check", () => {
  it.each<[string, string, string, number]>([
    ["the main root on Windows", "main", "windows", 1],
    ["a root of another type", "settings", "windows", 0],
    ["a Linux host", "main", "linux", 0],
  ])("runs at start and every six hours for %s", async (_case, type, os, perRound) => {
    const fake = shell(null, { platform: { os }, model: { update: null } });
    const store = new AppUpdateStore({ type });
    store.init();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.callsTo("plugin:updater|check")).toHaveLength(perRound);
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(fake.callsTo("plugin:updater|check")).toHaveLength(2 * perRound);
    store.terminate();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(fake.callsTo("plugin:updater|check")).toHaveLength(2 * perRound);
  });
});
