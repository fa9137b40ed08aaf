import { describe, expect, it, vi } from "vitest";
import { ZodError } from "zod";

import { LOG_TEXT_LIMIT } from "@/account/logText";

import type { FakeHttpRequest, FakeHttpResponse, FakeShell } from "@/testing/fakeShell";
import { captureLogs, logLines } from "@/testing/logCapture";
import { withFakeShell } from "@/testing/window";

import { I18nStore } from "./I18nStore";
import { OtaUpdateStore } from "./OtaUpdateStore";
import { RootStore } from "./RootStore";
import { TOKEN_SECRET_KEY } from "./UserStore";

const WEBSITE = "http://127.0.0.1:9";
const KEY = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
const SESSION_EXPIRED = "Your session has expired. Please sign in again.";

interface Seen {
  path: string;
  token: string | null;
  body: Record<string, unknown>;
  headers: Record<string, string>;
}

type Scripted = FakeHttpResponse | "hang";

const json = (status: number, body: unknown): FakeHttpResponse => ({
  status,
  body: JSON.stringify(body),
});

/** A small account service: guests by registration, sessions by token, scripted answers. */
function accountService() {
  let issued = 0;
  const sessions = new Map<string, { login: string; email: string | null }>();
  const scripted = new Map<string, Scripted[]>();
  const seen: Seen[] = [];

  const answer = (path: string, token: string | null, body: Record<string, unknown>) => {
    const session = token ? sessions.get(token) : undefined;
    const issue = (email: string | null) => {
      const fresh = `tok-${++issued}`;
      sessions.set(fresh, { login: `10000000000${issued}`, email });
      return fresh;
    };
    switch (path) {
      case "/devices/register":
        return json(200, { token: issue(null) });
      case "/auth/login":
        return json(200, {
          token: issue(String(body.email).includes("@") ? String(body.email) : null),
        });
      case "/infos":
        if (token && !session) return json(401, { error: "Unauthenticated" });
        return json(200, {
          user: session ? { ...session, subscriptions: [] } : null,
          vpn: {
            locations: [{ type: "country", id: "de", name: "DE", free: true, children: [] }],
            quota: { exceeded: false, time: { usedSeconds: 42, limitSeconds: 0 } },
          },
        });
      case "/auth/logout":
        sessions.delete(token ?? "");
        return json(200, { success: true });
      case "/reset-password":
        return json(200, { message: "done", token: issue("a@b.example") });
      default:
        return json(200, { message: "ok" });
    }
  };

  const handler = (request: FakeHttpRequest): FakeHttpResponse | Promise<FakeHttpResponse> => {
    const path = request.url.slice(`${WEBSITE}/api`.length);
    const headers = Object.fromEntries(request.headers);
    const token = headers.authorization?.replace("Bearer ", "") ?? null;
    const body = JSON.parse(request.body ?? "{}") as Record<string, unknown>;
    seen.push({ path, token, body, headers });
    const next = scripted.get(path)?.shift();
    if (next === "hang") return new Promise(() => {});
    return next ?? answer(path, token, body);
  };

  return {
    handler,
    seen,
    /** The next answers of `path`, in order, before it answers normally again. */
    script: (path: string, ...answers: Scripted[]) =>
      scripted.set(path, [...(scripted.get(path) ?? []), ...answers]),
    paths: () => seen.map((s) => s.path),
    infosReasons: () => seen.filter((s) => s.path === "/infos").map((s) => s.body.reason),
  };
}

function setUp(model: Partial<FakeShell["model"]> = {}) {
  const service = accountService();
  const shell = withFakeShell({
    model: { publicKey: KEY, hostname: "desk", ...model },
    http: service.handler,
    settings: { websiteUrl: WEBSITE },
  });
  const root = new RootStore("main", new I18nStore(), new OtaUpdateStore(), true);
  const warn = vi.spyOn(root.toast, "warn");
  return { service, shell, root, user: root.user, warn };
}

describe("UserStore session life", () => {
  it("registers a guest at the first refresh and keeps the token in protected storage only", async () => {
    const { service, shell, user } = setUp();
    await user.init();
    await user.update("init");
    expect(service.paths()).toEqual(["/devices/register", "/infos"]);
    expect(service.seen[0].body).toEqual({ platform: "windows", publicKey: KEY, name: "desk" });
    expect(service.seen[0].token).toBeNull();
    expect(service.seen[1]).toMatchObject({
      token: "tok-1",
      body: { reason: "init", wireguard: { publicKey: KEY } },
    });
    expect(service.seen[1].headers["X-App-Language"]).toBe("en_US");
    await vi.waitFor(() => expect(shell.model.secrets[TOKEN_SECRET_KEY]).toBe("tok-1"));
    expect(localStorage.getItem("user.token")).toBeNull();
    expect(JSON.parse(localStorage.getItem("user.user")!)).toMatchObject({ login: "100000000001" });
    expect(user.isLoggedIn).toBe(true);
    expect(user.isDummyAccount).toBe(true);
    expect(user.usedTimeSeconds).toBe(42);
    expect(user.quotaState).toEqual({
      isPremium: false,
      subscriptionExpiresAt: undefined,
      freeTimeLimitSeconds: undefined,
      usedTimeSeconds: 42,
      freeTrafficLimitBytes: undefined,
      usedTrafficBytes: 0,
    });
  });

  it("without a token or a public key sends the refresh bare", async () => {
    const logs = captureLogs();
    const { service, user } = setUp({ publicKey: "" });
    await user.init();
    await user.update("init");
    expect(service.paths()).toEqual(["/infos"]);
    expect(service.seen[0].token).toBeNull();
    expect(service.seen[0].body).toEqual({ reason: "init" });
    expect(logLines(logs)).toContain("Cannot register device: no WireGuard public key");
    expect(user.isLoggedIn).toBe(false);
  });

  it("goes from guest to login to logout and comes back as a new guest", async () => {
    const { service, shell, root, user } = setUp();
    const settings = vi.spyOn(root.vpn, "updateSettings");
    await user.init();
    await user.update("init");
    // A 12-digit login code goes as both fields.
    await expect(user.login("123456789012", "123456789012")).resolves.toBe("tok-2");
    expect(service.seen[2].body).toEqual({ email: "123456789012", password: "123456789012" });
    expect(service.infosReasons()).toEqual(["init", "login"]);
    // Signed in by its code, the account is still a guest.
    expect(user.isDummyAccount).toBe(true);

    await user.logout();
    expect(service.seen.find((s) => s.path === "/auth/logout")).toMatchObject({
      token: "tok-2",
      body: {},
    });
    expect(settings).toHaveBeenCalledWith({ keypair: null, reason: "userLogout" });
    expect(service.paths().slice(-3)).toEqual(["/auth/logout", "/devices/register", "/infos"]);
    expect(service.infosReasons().at(-1)).toBe("logout");
    expect(user.token).toBe("tok-3");
    await vi.waitFor(() => expect(shell.model.secrets[TOKEN_SECRET_KEY]).toBe("tok-3"));
  });

  it("answers a 401 with the toast and exactly one new registration", async () => {
    const logs = captureLogs();
    const { service, user, warn } = setUp();
    localStorage.setItem("user.token", "stale");
    await user.init();
    await user.update("foreground");
    expect(warn).toHaveBeenCalledOnce();
    expect(warn).toHaveBeenCalledWith(SESSION_EXPIRED);
    expect(service.paths()).toEqual(["/infos", "/devices/register", "/infos"]);
    expect(service.infosReasons()).toEqual(["foreground", "foreground/retry"]);
    expect(user.token).toBe("tok-1");
    expect(logLines(logs)).toContain('Successful update with reason "foreground/retry"');
  });

  it("after a refused session, signs in only once an answer names the new session's account", async () => {
    vi.useFakeTimers();
    const { service, user } = setUp();
    await user.init();
    await user.update("init");
    const record = user.user;
    service.script("/infos", json(401, { error: "Unauthenticated" }), "hang");
    const refresh = user.update("online");
    await vi.advanceTimersByTimeAsync(0);
    // Registered anew, with the old record still held: whose session it is, no answer said.
    expect([user.token, user.user, user.isLoggedIn]).toEqual(["tok-2", record, false]);
    await vi.advanceTimersByTimeAsync(30_000);
    await refresh;
    expect(user.isLoggedIn).toBe(false);
    await user.update("next");
    expect([user.user?.login, user.isLoggedIn]).toEqual(["100000000002", true]);
  });

  it("stops after one new registration while the service keeps refusing", async () => {
    const logs = captureLogs();
    const { service, user, warn } = setUp();
    service.script("/infos", json(401, { error: "no" }), json(401, { error: "no" }));
    await user.init();
    await user.update("scheduled");
    expect(service.paths()).toEqual(["/devices/register", "/infos", "/devices/register", "/infos"]);
    expect(warn).toHaveBeenCalledOnce();
    expect(logLines(logs).at(-1)).toBe(
      "Session refused again after a new registration (reason: scheduled/retry); " +
        "trying again with the next refresh",
    );
    // The next refresh goes on normally.
    await user.update("online");
    expect(service.infosReasons().at(-1)).toBe("online");
    expect(user.isLoggedIn).toBe(true);
  });

  it("moves a token from plain storage to protected storage once", async () => {
    const { shell, user } = setUp();
    localStorage.setItem("user.token", "old-token");
    await user.init();
    expect(user.token).toBe("old-token");
    expect(shell.model.secrets[TOKEN_SECRET_KEY]).toBe("old-token");
    expect(localStorage.getItem("user.token")).toBeNull();

    const again = setUp({ secrets: { [TOKEN_SECRET_KEY]: "kept" } });
    await again.user.init();
    expect(again.user.token).toBe("kept");
  });

  it("does not wait more than a second for the first refresh at start", async () => {
    vi.useFakeTimers();
    const { service, user } = setUp();
    service.script("/devices/register", "hang");
    await user.init();
    let started = false;
    void user.postinit().then(() => (started = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(started).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(started).toBe(true);
    // The hung registration times out in the background and the next refresh runs.
    await vi.advanceTimersByTimeAsync(30_000);
    await user.update("online");
    expect(service.paths()).toEqual(["/devices/register", "/devices/register", "/infos"]);
    expect(service.infosReasons()).toEqual(["online"]);
    user.terminate();
  });

  it("a hung answer times out like a network failure and the queue moves on", async () => {
    vi.useFakeTimers();
    const logs = captureLogs();
    const { service, user } = setUp();
    await user.init();
    service.script("/infos", "hang");
    const first = user.update("init");
    const second = user.update("online");
    await vi.advanceTimersByTimeAsync(30_000);
    await first;
    expect(logLines(logs)).toContain(
      "Network error during update (reason: init): RequestTimeoutError: Request timed out after 30000 ms",
    );
    await second;
    expect(service.infosReasons()).toEqual(["init", "online"]);
    expect(user.isLoggedIn).toBe(true);
  });

  it.each([
    {
      name: "a non-JSON body",
      answer: { status: 200, body: "<html>" },
      warning:
        "API error during update (reason: r, status: 200): The server is not available right now. Please try again later.",
    },
    {
      name: "an empty body",
      answer: { status: 204, body: "" },
      warning:
        "API error during update (reason: r, status: 204): The server is not available right now. Please try again later.",
    },
    {
      name: "a 500 with an error",
      answer: json(500, { error: "x" }),
      warning: "API error during update (reason: r, status: 500): x",
    },
    {
      name: "a 503 without one",
      answer: json(503, {}),
      warning: "API error during update (reason: r, status: 503): Unknown error",
    },
    {
      name: "a 302",
      answer: { status: 302, body: "" },
      warning:
        "API error during update (reason: r, status: 302): The server is not available right now. Please try again later.",
    },
    {
      name: "an invalid e-mail in the user record",
      answer: json(200, {
        user: { login: "1", email: "nope", subscriptions: [] },
        vpn: { locations: [] },
      }),
      warning: "Network error during update (reason: r):",
    },
  ])(
    "$name ends in a warning, applies nothing, and the next refresh runs",
    async ({ answer, warning }) => {
      const logs = captureLogs();
      const { service, user } = setUp();
      await user.init();
      await user.update("first");
      const before = user.user;
      service.script("/infos", answer);
      // The caller that asks learns of the failure; the refresh itself completes.
      await expect(user.update("r")).resolves.toMatchObject({ ok: false });
      expect(logLines(logs).some((line) => line.startsWith(warning))).toBe(true);
      expect(user.user).toBe(before);
      await user.update("next");
      expect(service.infosReasons()).toEqual(["first", "r", "next"]);
    },
  );

  it("tells a caller that a refresh went through", async () => {
    const { user } = setUp();
    await user.init();
    await expect(user.update("init")).resolves.toEqual({ ok: true });
  });

  it("cuts a huge error text of the service in its warning", async () => {
    const logs = captureLogs();
    const { service, user } = setUp();
    await user.init();
    await user.update("init");
    service.script("/infos", json(500, { error: "e".repeat(1 << 20) }));
    await user.update("r");
    const warning = logLines(logs).find((line) => line.startsWith("API error during update"))!;
    expect(warning.length).toBeLessThan(LOG_TEXT_LIMIT + 100);
    expect(warning).toMatch(/… \(\d+ more characters\)$/);
  });

  it("refuses to set a password with outer blanks, which sign-in could not use, and sends nothing", async () => {
    const { service, user } = setUp();
    await user.init();
    await user.update("init");
    const sent = service.seen.length;
    for (const set of [
      () => user.register("a@b.example", " password1"),
      () => user.changePassword("password1", "password2 "),
      () => user.resetPassword("reset-token", "\tpassword3"),
    ]) {
      await expect(set()).rejects.toBeInstanceOf(ZodError);
    }
    expect(service.seen.length).toBe(sent);
  });

  it("keeps the user and quota when an answer leaves the user out, and clears them for null", async () => {
    const { user } = setUp();
    await user.init();
    await user.update("init");
    const record = user.user;
    user.onInfoUpdate({ vpn: { locations: [] } });
    expect(user.user).toBe(record);
    user.onInfoUpdate({ user: null, vpn: { locations: [] } });
    expect(user.user).toBeNull();
    expect(user.quota).toBeNull();
    expect(localStorage.getItem("user.user")).toBeNull();
  });

  it("password reset adopts the token it brings; the other operations refresh afterwards", async () => {
    const { service, user } = setUp();
    await user.init();
    await user.update("init");
    await user.resetPassword("reset-token", "new-password");
    expect(user.token).toBe("tok-2");
    await user.changePassword("new-password", "newer-password");
    await user.register("a@b.example", "password1");
    expect(await user.forgotPassword("a@b.example")).toEqual({ message: "ok" });
    expect(service.infosReasons()).toEqual([
      "init",
      "reset-password",
      "change-password",
      "register",
    ]);
    expect(service.seen.find((s) => s.path === "/change-password")?.body).toEqual({
      current_password: "new-password",
      new_password: "newer-password",
    });
  });

  it("refreshes when the page comes to the foreground or the network comes back", async () => {
    const doc = new EventTarget() as EventTarget & { visibilityState: string };
    doc.visibilityState = "hidden";
    vi.stubGlobal("document", doc);
    const { service, user } = setUp();
    const win = Object.assign(new EventTarget(), window);
    vi.stubGlobal("window", win);
    await user.init();
    await user.postinit();
    doc.dispatchEvent(new Event("visibilitychange"));
    doc.visibilityState = "visible";
    doc.dispatchEvent(new Event("visibilitychange"));
    win.dispatchEvent(new Event("online"));
    await vi.waitFor(() =>
      expect(service.infosReasons()).toEqual(["init", "foreground", "online"]),
    );
    user.terminate();
    win.dispatchEvent(new Event("online"));
    await user.update("after");
    expect(service.infosReasons()).toEqual(["init", "foreground", "online", "after"]);
    vi.unstubAllGlobals();
  });
});

describe("UserStore device", () => {
  it.each([
    { hostname: "desk", name: "desk" },
    { hostname: "", name: "ZUVO windows" },
    { hostname: "h".repeat(150), name: "h".repeat(100) },
  ])(
    "names the device $name from host name of length $hostname.length",
    async ({ hostname, name }) => {
      const { service, user } = setUp({ hostname });
      await user.init();
      await user.update("init");
      expect(service.seen[0].body.name).toBe(name);
      expect(user.isLoggedIn).toBe(true);
    },
  );

  it("names the platform from the shell's platform", () => {
    withFakeShell({ platform: { os: "macos" } });
    const root = new RootStore("main", new I18nStore(), new OtaUpdateStore(), true);
    expect(root.user.getDevicePlatform()).toBe("macos");
    withFakeShell({ platform: { os: "linux" } });
    expect(root.user.getDevicePlatform()).toBe("linux");
  });
});
