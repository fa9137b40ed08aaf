import * as Sentry from "@sentry/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { withFakeShell } from "@/testing/window";

import {
  CONSENT_WAIT_MS,
  getCrashReporting,
  initCrashReporting,
  reportException,
  setCrashReporting,
} from "./crashReporting";

vi.mock("@sentry/react", () => ({ init: vi.fn(), captureException: vi.fn() }));

const KEY = "privacy.crashReporting";
const DSN = "http://0123456789abcdef0123456789abcdef@127.0.0.1:47803/1";

beforeEach(() => {
  vi.mocked(Sentry.init).mockClear();
  vi.mocked(Sentry.captureException).mockClear();
});

describe("starting the client", () => {
  it.each<[string, string | null, boolean, boolean, string | null]>([
    // stored mirror, native setting -> started, stored afterwards
    ["a stored true with a native true", "true", true, true, "true"],
    ["a stored true beats a native false", "true", false, true, "true"],
    ["a stored false beats a native true", "false", true, false, "false"],
    ["a stored false with a native false", "false", false, false, "false"],
    ["an empty text counts as off", "", true, false, ""],
    ["any other text counts as off", "TRUE", true, false, "TRUE"],
    ["nothing stored: the native true starts it", null, true, true, "true"],
    ["nothing stored: the native false keeps it off", null, false, false, "false"],
  ])("%s", async (_case, stored, native, expected, mirror) => {
    const fake = withFakeShell({
      model: { crashReporting: native },
      settings: { crashReportingDsn: DSN },
    });
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(await initCrashReporting()).toBe(expected);
    expect(localStorage.getItem(KEY)).toBe(mirror);
    expect(Sentry.init).toHaveBeenCalledTimes(expected ? 1 : 0);
    if (expected) {
      expect(Sentry.init).toHaveBeenCalledWith({ dsn: DSN, environment: "production" });
    }
    expect(fake.callsTo("vpn_get_crash_reporting")).toHaveLength(stored === null ? 1 : 0);
  });

  it("stays off and stores nothing when the native question fails", async () => {
    withFakeShell({ failures: { vpn_get_crash_reporting: "broken" } });
    expect(await initCrashReporting()).toBe(false);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("stays off and stores nothing when the native side does not answer in time", async () => {
    vi.useFakeTimers();
    withFakeShell({ delays: { vpn_get_crash_reporting: 60_000 } });
    const started = initCrashReporting();
    await vi.advanceTimersByTimeAsync(CONSENT_WAIT_MS);
    expect(await started).toBe(false);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(Sentry.init).not.toHaveBeenCalled();
  });

  it("starts in a plain browser with nothing stored, where no native setting exists", async () => {
    expect(await initCrashReporting()).toBe(true);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("does nothing without local storage", async () => {
    delete (globalThis as { localStorage?: Storage }).localStorage;
    withFakeShell();
    expect(await initCrashReporting()).toBe(false);
    expect(Sentry.init).not.toHaveBeenCalled();
  });
});

describe("reports", () => {
  it("wait for the decision, then reach a started client as errors", async () => {
    vi.useFakeTimers();
    withFakeShell({ delays: { vpn_get_crash_reporting: 100 } });
    const started = initCrashReporting();
    reportException("Request failed: refused");
    await vi.advanceTimersByTimeAsync(100);
    await started;
    await vi.advanceTimersByTimeAsync(0);
    expect(Sentry.captureException).toHaveBeenCalledWith(new Error("Request failed: refused"));
  });

  it("are dropped when the client did not start", async () => {
    withFakeShell({ model: { crashReporting: false } });
    await initCrashReporting();
    reportException(new Error("x"));
    await Promise.resolve();
    await Promise.resolve();
    expect(Sentry.captureException).not.toHaveBeenCalled();
  });
});

describe("the switch", () => {
  it("reads the native setting", async () => {
    withFakeShell({ model: { crashReporting: false } });
    expect(await getCrashReporting()).toBe(false);
  });

  it("changes the native setting and then the mirror", async () => {
    const fake = withFakeShell();
    await setCrashReporting(false);
    expect(fake.callsTo("vpn_set_crash_reporting")[0].args).toEqual({ enabled: false });
    expect(localStorage.getItem(KEY)).toBe("false");
    await setCrashReporting(true);
    expect(localStorage.getItem(KEY)).toBe("true");
  });

  it("leaves the mirror as it was when the change fails", async () => {
    withFakeShell({ model: { daemonConnected: false } });
    localStorage.setItem(KEY, "true");
    await expect(setCrashReporting(false)).rejects.toBe("Daemon not connected");
    expect(localStorage.getItem(KEY)).toBe("true");
  });
});
