import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { request, type RequestContext } from "@/account/request";
import type { FakeHttpResponse } from "@/testing/fakeShell";
import { captureLogs } from "@/testing/logCapture";
import { withFakeShell } from "@/testing/window";

import {
  ConnectCodeStore,
  UNREADABLE_EXPIRY_MS,
  type ConnectCodeRoot,
  type StatusAnswer,
} from "./ConnectCodeStore";

const NOW = Date.parse("2030-01-01T12:00:00Z");
const IN_TEN_MINUTES = new Date(NOW + 10 * 60_000).toISOString();

interface Sent {
  path: string;
  body: unknown;
  signal?: AbortSignal;
}

/**
 * The account client as the store sees it. Status answers come from `statuses`
 * in turn (the last one repeats); `hold` keeps the next status request open
 * until the test settles it or its signal aborts it.
 */
function fakeRoot(statuses: (StatusAnswer | Error)[] = [{ status: "pending" }]) {
  const sent: Sent[] = [];
  const held: { resolve(answer: StatusAnswer): void }[] = [];
  const events: string[] = [];
  let holdNext = false;
  let statusIndex = 0;
  let expiresAt = IN_TEN_MINUTES;

  const answerFor = (path: string): unknown => {
    if (path === "/connect-code/create") return { code: "AB12CD", expires_at: expiresAt };
    if (path === "/connect-code/connect") return { message: "connected" };
    const next = statuses[Math.min(statusIndex++, statuses.length - 1)];
    if (next instanceof Error) throw next;
    return next;
  };

  const root: ConnectCodeRoot = {
    user: {
      request<Req, Res>(_schema: unknown, path: string, body: Req, signal?: AbortSignal) {
        sent.push({ path, body, signal });
        return new Promise<Res>((resolve, reject) => {
          const abort = () => reject(new DOMException("The request was aborted", "AbortError"));
          if (signal?.aborted) return abort();
          if (holdNext && path === "/connect-code/status") {
            holdNext = false;
            signal?.addEventListener("abort", abort, { once: true });
            held.push({ resolve: (answer) => resolve(answer as Res) });
            return;
          }
          try {
            resolve(answerFor(path) as Res);
          } catch (error) {
            reject(error);
          }
        });
      },
      setToken: (token) => events.push(`setToken ${token}`),
      update: async (reason) => {
        events.push(`update ${reason}`);
      },
    },
    toast: { success: (text) => events.push(`toast ${text}`) },
    i18n: { t: (key) => `t(${key})` },
  };
  return {
    root,
    sent,
    held,
    events,
    statusChecks: () => sent.filter((s) => s.path === "/connect-code/status").length,
    holdNextStatus: () => {
      holdNext = true;
    },
    expireAt: (text: string) => {
      expiresAt = text;
    },
  };
}

function errorLines(): string[] {
  return vi.mocked(console.error).mock.calls.map((call) => String(call[0]));
}

async function created(fake: ReturnType<typeof fakeRoot>): Promise<ConnectCodeStore> {
  const store = new ConnectCodeStore(fake.root);
  await store.createConnectCode();
  return store;
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("ConnectCodeStore", () => {
  it("creates a pending code with its expiry and never logs the code", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    expect(fake.sent[0]).toMatchObject({ path: "/connect-code/create", body: {} });
    expect(store.code).toBe("AB12CD");
    expect(store.status).toBe("pending");
    expect(store.expiresAt?.toISOString()).toBe(IN_TEN_MINUTES);
    const logged = vi.mocked(console.info).mock.calls.flat().map(String).join("\n");
    expect(logged).not.toContain("AB12CD");
  });

  it("bounds a code whose expiry does not parse, so polling still ends", async () => {
    const fake = fakeRoot();
    fake.expireAt("soon");
    const store = await created(fake);
    expect(store.expiresAt?.getTime()).toBe(NOW + UNREADABLE_EXPIRY_MS);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(UNREADABLE_EXPIRY_MS + 2_000);
    expect(store.isPolling).toBe(false);
    expect(store.code).toBe("AB12CD");
  });

  it("checks at once, then every 2 s, and stops at the local expiry keeping the code", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    fake.expireAt(IN_TEN_MINUTES);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.statusChecks()).toBe(1);
    await vi.advanceTimersByTimeAsync(6_000);
    expect(fake.statusChecks()).toBe(4);
    expect(fake.sent.at(-1)?.body).toEqual({ code: "AB12CD" });

    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(store.isPolling).toBe(false);
    const checks = fake.statusChecks();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fake.statusChecks()).toBe(checks);
    expect([store.code, store.status]).toEqual(["AB12CD", "pending"]);
  });

  it.each<[string, StatusAnswer]>([
    ["invalid", { status: "invalid" }],
    ["expired", { status: "expired" }],
  ])("keeps polling every 2 s after the service answers %s", async (_name, answer) => {
    const fake = fakeRoot([answer]);
    const store = await created(fake);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(8_000);
    expect(store.status).toBe(answer.status);
    expect(store.isPolling).toBe(true);
    expect(fake.statusChecks()).toBe(5);
  });

  it("adopts the token of a connected code, refreshes, forgets the code and says so", async () => {
    const fake = fakeRoot([{ status: "pending" }, { status: "connected", token: "tok-1" }]);
    const store = await created(fake);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(fake.events).toEqual([
      "setToken tok-1",
      "update connect-code-login",
      "toast t(account.connectedSuccess)",
    ]);
    expect([store.code, store.expiresAt, store.status, store.isPolling]).toEqual([
      null,
      null,
      null,
      false,
    ]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fake.statusChecks()).toBe(2);
  });

  it("records a connected answer without a token and stops at the next tick", async () => {
    const fake = fakeRoot([{ status: "connected" }]);
    const store = await created(fake);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect([store.status, store.isPolling, store.code]).toEqual(["connected", true, "AB12CD"]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(store.isPolling).toBe(false);
    expect(fake.statusChecks()).toBe(1);
    expect(fake.events).toEqual([]);
  });

  it("logs a failed check and goes on polling", async () => {
    const fake = fakeRoot([new Error("server down"), { status: "pending" }]);
    const store = await created(fake);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(errorLines().some((line) => line.includes("Polling error:"))).toBe(true);
    expect(store.isPolling).toBe(true);
    expect(fake.statusChecks()).toBe(2);
  });

  it("skips a tick while the previous check still waits for its answer", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    fake.holdNextStatus();
    store.startPolling();
    await vi.advanceTimersByTimeAsync(7_000);
    expect(fake.statusChecks()).toBe(1);
    fake.held[0].resolve({ status: "pending" });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fake.statusChecks()).toBe(2);
  });

  it("cancel aborts the check in flight without an error line, and forgets the code", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    fake.holdNextStatus();
    store.startPolling();
    await vi.advanceTimersByTimeAsync(0);
    const inFlight = fake.sent.at(-1)?.signal;
    store.reset();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(inFlight?.aborted).toBe(true);
    expect(errorLines()).toEqual([]);
    expect([store.code, store.status, store.isPolling]).toEqual([null, null, false]);
    expect(fake.statusChecks()).toBe(1);
  });

  it("a new polling replaces a running one and checks at once", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    fake.holdNextStatus();
    store.startPolling();
    await vi.advanceTimersByTimeAsync(0);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.statusChecks()).toBe(2);
    expect(fake.sent[1].signal?.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(fake.statusChecks()).toBe(3);
  });

  it("fails a check without a code, and passes other failures on", async () => {
    const fake = fakeRoot([new Error("boom")]);
    const store = new ConnectCodeStore(fake.root);
    await expect(store.checkConnectCodeStatus()).rejects.toThrow("No connect code to check");
    await expect(store.checkConnectCodeStatus("XY")).rejects.toThrow("boom");
    expect(errorLines().some((line) => line.endsWith("Failed to check connect code status:"))).toBe(
      true,
    );
  });

  it("attaches a code to the account", async () => {
    const fake = fakeRoot();
    const store = new ConnectCodeStore(fake.root);
    expect(await store.connectWithCode("AB12CD")).toEqual({ message: "connected" });
    expect(fake.sent[0]).toMatchObject({ path: "/connect-code/connect", body: { code: "AB12CD" } });
  });
});

describe("ConnectCodeStore with the account client", () => {
  const context: RequestContext = {
    apiEndpoint: "http://127.0.0.1:9/api",
    token: "tok",
    language: "en_US",
    serverUnavailableText: "unavailable",
  };

  /** The real request primitive over the fake shell; status and connect requests never answer. */
  function clientRoot() {
    const held: string[] = [];
    withFakeShell({
      http: (r): FakeHttpResponse | Promise<FakeHttpResponse> => {
        if (r.url.endsWith("/connect-code/create")) {
          return {
            status: 200,
            body: JSON.stringify({ code: "AB12CD", expires_at: IN_TEN_MINUTES }),
          };
        }
        held.push(r.url.slice(context.apiEndpoint.length));
        return new Promise(() => {});
      },
    });
    const root: ConnectCodeRoot = {
      user: {
        request: (schema, path, body, signal) => request(context, schema, path, body, signal),
        setToken: () => {},
        update: async () => {},
      },
      toast: { success: () => {} },
      i18n: { t: (key) => key },
    };
    return { root, held };
  }

  it.each([
    ["cancel", (store: ConnectCodeStore) => store.reset()],
    ["leaving the screen", (store: ConnectCodeStore) => store.stopPolling()],
  ])("%s while a status request runs logs nothing at error level", async (_name, end) => {
    const logs = captureLogs();
    const { root, held } = clientRoot();
    const store = new ConnectCodeStore(root);
    await store.createConnectCode();
    store.startPolling();
    await vi.advanceTimersByTimeAsync(0);
    expect(held).toEqual(["/connect-code/status"]);
    end(store);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(logs.filter((entry) => entry.level === "error")).toEqual([]);
    expect(errorLines()).toEqual([]);
  });

  it("an attach cut off by leaving the screen logs nothing at error level", async () => {
    const logs = captureLogs();
    const { root } = clientRoot();
    const store = new ConnectCodeStore(root);
    await store.createConnectCode();
    store.startPolling();
    const attach = store.connectWithCode("AB12CD").catch((error: unknown) => error);
    store.stopPolling();
    expect(await attach).toMatchObject({ name: "AbortError" });
    expect(logs.filter((entry) => entry.level === "error")).toEqual([]);
  });
});
