import { action, observable } from "mobx";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { request, requestAnswer, type RequestContext } from "@/account/request";
import type { FakeHttpResponse } from "@/testing/fakeShell";
import { captureLogs } from "@/testing/logCapture";
import { withFakeShell } from "@/testing/window";
import { formatTime } from "@/utils/localeFormat";

import {
  CodeOwnerLeftError,
  ConnectCodeStore,
  UNREADABLE_EXPIRY_MS,
  type ConnectCodeRoot,
  type StatusAnswer,
} from "./ConnectCodeStore";

const NOW = Date.parse("2030-01-01T12:00:00Z");
const IN_TEN_MINUTES = new Date(NOW + 10 * 60_000).toISOString();
const GUEST = "111111111111";
const OTHER = "222222222222";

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
  // The service's clock, the true one: the page's own may be set wrong.
  const startedAt = performance.now();
  let serviceDate: (() => string) | null = () =>
    new Date(NOW + performance.now() - startedAt).toUTCString();
  // The user record of the signed-in account, as the account store holds it.
  const session = observable({
    user: { login: GUEST } as { login: string | null } | null,
  });
  // Runs as the create request is answered.
  let onCreate: () => void = () => {};

  const answerFor = (path: string): unknown => {
    if (path === "/connect-code/create") return { code: "AB12CD", expires_at: expiresAt };
    if (path === "/connect-code/connect") return { message: "connected" };
    const next = statuses[Math.min(statusIndex++, statuses.length - 1)];
    if (next instanceof Error) throw next;
    return next;
  };

  const root: ConnectCodeRoot = {
    user: {
      async requestAnswer<Req, Res>(
        schema: unknown,
        path: string,
        body: Req,
        signal?: AbortSignal,
      ) {
        const value = await root.user.request<Req, Res>(schema as never, path, body, signal);
        if (path === "/connect-code/create") onCreate();
        const headers: [string, string][] = [["content-type", "application/json"]];
        if (serviceDate) headers.push(["Date", serviceDate()]);
        return { value, headers };
      },
      get user() {
        return session.user;
      },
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
    toast: {
      success: (text) => events.push(`toast ${text}`),
      warn: (text) => events.push(`warn ${text}`),
    },
    i18n: { t: (key) => `t(${key})` },
  };
  return {
    root,
    sent,
    held,
    events,
    /** A new user record of `login`, as a sign-in or a refresh brings; null signs out. */
    signIn: action((login: string | null) => {
      session.user = login === null ? null : { login };
    }),
    answerWithoutDate: () => {
      serviceDate = null;
    },
    /** The Date header of the answers from now on. */
    answerDated: (text: string) => {
      serviceDate = () => text;
    },
    onCreate: (run: () => void) => {
      onCreate = run;
    },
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
  store.init();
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

  // The account that paid may be another than the one that made the code: no warning then.
  it.each([
    ["the account that made it", GUEST],
    ["another account", OTHER],
  ])(
    "adopts the token of a connected code for %s, refreshes, forgets the code and says so",
    async (_name, paid) => {
      const fake = fakeRoot([{ status: "pending" }, { status: "connected", token: "tok-1" }]);
      fake.root.user.update = async (reason) => {
        fake.events.push(`update ${reason}`);
        fake.signIn(paid);
      };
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
    },
  );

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

describe("a code's lifetime", () => {
  it.each([
    ["15 minutes ahead", 15 * 60_000],
    ["15 minutes behind", -15 * 60_000],
    ["right", 0],
  ])(
    "is the service's, with the computer's clock %s: polled for 10 minutes, shown to end then",
    async (_name, skew) => {
      vi.setSystemTime(NOW + skew);
      const fake = fakeRoot();
      const store = await created(fake);
      expect(store.expiresAt?.getTime()).toBe(NOW + skew + 10 * 60_000);
      store.startPolling();
      await vi.advanceTimersByTimeAsync(10 * 60_000 - 2_000);
      expect(store.isExpired).toBe(false);
      expect(store.isPolling).toBe(true);
      const checks = fake.statusChecks();
      expect(checks).toBeGreaterThanOrEqual(299);

      await vi.advanceTimersByTimeAsync(4_000);
      expect(store.isExpired).toBe(true);
      expect(store.isPolling).toBe(false);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(fake.statusChecks()).toBeLessThanOrEqual(checks + 1);
    },
  );

  it("runs on from the answer when the computer's clock is set afterwards", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    store.startPolling();
    vi.setSystemTime(Date.now() + 60 * 60_000);
    await vi.advanceTimersByTimeAsync(2_000);
    expect([store.isExpired, store.isPolling]).toEqual([false, true]);
  });

  // The computer's clock runs 5 minutes ahead; the code ends 10 minutes after NOW.
  it.each<[string, string | null, string, number]>([
    ["an HTTP-date", new Date(NOW).toUTCString(), IN_TEN_MINUTES, 10 * 60_000],
    ["none", null, IN_TEN_MINUTES, 5 * 60_000],
    // Date.parse takes these for 2000-01-01 and 2026-01-01: a code of 30 or 4 years.
    ['"0"', "0", IN_TEN_MINUTES, 5 * 60_000],
    ['"2026"', "2026", IN_TEN_MINUTES, 5 * 60_000],
    ["no date", "soon", IN_TEN_MINUTES, 5 * 60_000],
    [
      "an ISO date at the first day a Date holds, with a far expiry",
      "-271821-04-20T00:00:00Z",
      "9999-12-31T23:59:59Z",
      Date.parse("9999-12-31T23:59:59Z") - (NOW + 5 * 60_000),
    ],
  ])(
    "with a Date header of %s lasts as long as the header allows, and shows its end",
    async (_name, header, expiresAt, lifetime) => {
      vi.setSystemTime(NOW + 5 * 60_000);
      const fake = fakeRoot();
      if (header === null) fake.answerWithoutDate();
      else fake.answerDated(header);
      fake.expireAt(expiresAt);
      const store = await created(fake);
      expect(store.msUntilExpiry).toBe(lifetime);
      const end = new Date(NOW + 5 * 60_000 + lifetime);
      expect(store.expiresAt).toEqual(end);
      expect(formatTime(store.expiresAt!, "en_US")).toBe(
        end.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" }),
      );
    },
  );

  it("is measured on the computer's clock when the answer has no date", async () => {
    vi.setSystemTime(NOW + 5 * 60_000);
    const fake = fakeRoot();
    fake.answerWithoutDate();
    const store = await created(fake);
    expect(store.expiresAt?.toISOString()).toBe(IN_TEN_MINUTES);
    expect(store.msUntilExpiry).toBe(5 * 60_000);
  });
});

describe("a code belongs to the account that made it", () => {
  it.each([
    ["signed out", (fake: ReturnType<typeof fakeRoot>) => fake.signIn(null)],
    ["replaced by a new guest", (fake: ReturnType<typeof fakeRoot>) => fake.signIn(OTHER)],
  ])("%s: polling stops, the code is forgotten and the user told", async (_name, leave) => {
    const fake = fakeRoot();
    const store = await created(fake);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(2_000);
    const checks = fake.statusChecks();

    leave(fake);
    expect([store.code, store.expiresAt, store.status, store.isPolling]).toEqual([
      null,
      null,
      null,
      false,
    ]);
    expect(fake.events).toEqual(["warn t(premium.codeStaysWithAccount)"]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fake.statusChecks()).toBe(checks);
  });

  it("the same login in a new user record keeps the code, its polling and says nothing", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    store.startPolling();
    await vi.advanceTimersByTimeAsync(2_000);
    const checks = fake.statusChecks();

    fake.signIn(GUEST);
    await vi.advanceTimersByTimeAsync(2_000);
    expect([store.code, store.status, store.isPolling]).toEqual(["AB12CD", "pending", true]);
    expect(fake.statusChecks()).toBe(checks + 1);
    expect(fake.events).toEqual([]);
  });

  it("a code made while no account was signed in is kept at sign-in, then is that account's", async () => {
    const fake = fakeRoot();
    fake.signIn(null);
    const store = await created(fake);
    fake.signIn(GUEST);
    expect(store.code).toBe("AB12CD");
    await store.connectWithCode("AB12CD");

    fake.signIn(OTHER);
    expect(store.code).toBeNull();
    expect(fake.events).toEqual(["warn t(premium.codeStaysWithAccount)"]);
  });

  it("an account left while the code is being made keeps no code", async () => {
    const fake = fakeRoot();
    fake.onCreate(() => fake.signIn(OTHER));
    const store = new ConnectCodeStore(fake.root);
    store.init();
    await expect(store.createConnectCode()).rejects.toBeInstanceOf(CodeOwnerLeftError);
    expect([store.code, store.expiresAt, store.status]).toEqual([null, null, null]);
    expect(fake.events).toEqual(["warn t(premium.codeStaysWithAccount)"]);
    expect(errorLines()).toEqual([]);
  });

  it("stops watching the account once terminated", async () => {
    const fake = fakeRoot();
    const store = await created(fake);
    store.terminate();
    fake.signIn(OTHER);
    expect(store.code).toBe("AB12CD");
    expect(fake.events).toEqual([]);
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
        requestAnswer: (schema, path, body, signal) =>
          requestAnswer(context, schema, path, body, signal),
        setToken: () => {},
        update: async () => {},
        user: { login: GUEST },
      },
      toast: { success: () => {}, warn: () => {} },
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
