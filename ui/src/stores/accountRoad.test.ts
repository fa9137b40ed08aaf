// The account and connect-code stores on the real root store, over the fake shell's HTTP
// plugin, against a small account service: what the console and the log buffer hold on a
// whole road through sign-in, purchase and failures, and a refused session that brings
// back the same guest.
import { describe, expect, it, vi } from "vitest";

import { failureForLog } from "@/account/logText";
import type { FakeHttpRequest, FakeHttpResponse } from "@/testing/fakeShell";
import { withFakeShell } from "@/testing/window";
import { LoginForm } from "@/screens/login/LoginForm";
import { pageConsole } from "@/utils/Logger";

import { I18nStore } from "./I18nStore";
import { OtaUpdateStore } from "./OtaUpdateStore";
import { RootStore } from "./RootStore";

const WEBSITE = "http://127.0.0.1:9";
const KEY = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
const EMAIL = "buyer@example.com";
// Each holds a character that URL and JSON encode, so that each form is looked for.
const PASSWORD = "pa ss/wörd+1";
const GUEST_LOGIN = "123456789012";
const CODE = "K7 M/Q+2Z";
const EXPIRES_AT = "2099-01-01T00:00:00Z";

const json = (status: number, body: unknown): FakeHttpResponse => ({
  status,
  body: JSON.stringify(body),
});

type Answer = (
  body: Record<string, unknown>,
  token: string | null,
) => FakeHttpResponse | Promise<FakeHttpResponse>;

/** `answer`, given after `ms` of the page's (fake) timers. */
const late =
  (ms: number, answer: Answer): Answer =>
  (body, token) =>
    new Promise((resolve) => setTimeout(() => resolve(answer(body, token)), ms));

/**
 * An account service that knows one guest (the device) and one e-mail account. Scripted
 * answers of a path come first, in turn; each is made when the request comes, so that it
 * can quote what the request sent and the sessions that exist by then.
 */
function accountService() {
  const sessions = new Map<string, string>();
  const tokens: string[] = [];
  const scripted = new Map<string, Answer[]>();
  const seen: string[] = [];

  const issue = (login: string) => {
    const token = `sess-${tokens.length + 1}-${login}`;
    tokens.push(token);
    sessions.set(token, login);
    return token;
  };

  const normal = (path: string, body: Record<string, unknown>, token: string | null) => {
    const login = token ? sessions.get(token) : undefined;
    switch (path) {
      case "/devices/register":
        return json(200, { token: issue(GUEST_LOGIN) });
      case "/auth/login":
        return body.password === PASSWORD
          ? json(200, { token: issue("987654321098") })
          : json(401, { error: "Wrong password" });
      case "/infos":
        if (!login) return json(401, { error: "Unauthenticated" });
        return json(200, {
          user: { login, email: login === GUEST_LOGIN ? null : EMAIL, subscriptions: [] },
          vpn: { locations: [] },
        });
      case "/connect-code/create":
        return json(200, { code: CODE, expires_at: EXPIRES_AT });
      case "/connect-code/status":
        return json(200, { status: "pending" });
      default:
        return json(200, { message: "ok" });
    }
  };

  const handler = (request: FakeHttpRequest): FakeHttpResponse | Promise<FakeHttpResponse> => {
    const path = request.url.slice(`${WEBSITE}/api`.length);
    const headers = Object.fromEntries(request.headers);
    const token = headers.authorization?.replace("Bearer ", "") ?? null;
    const body = JSON.parse(request.body ?? "{}") as Record<string, unknown>;
    seen.push(path);
    const next = scripted.get(path)?.shift();
    return next ? next(body, token) : normal(path, body, token);
  };

  return {
    handler,
    tokens,
    seen,
    /** The next answers of `path`, before it answers normally again. */
    script: (path: string, ...answers: Answer[]) =>
      scripted.set(path, [...(scripted.get(path) ?? []), ...answers]),
    /** Ends every session, as a sign-out on another device or an expiry does. */
    endSessions: () => sessions.clear(),
  };
}

function setUp() {
  const service = accountService();
  withFakeShell({
    model: { publicKey: KEY, hostname: "desk" },
    http: service.handler,
    settings: { websiteUrl: WEBSITE },
  });
  const root = new RootStore("main", new I18nStore(), new OtaUpdateStore(), true);
  const warn = vi.spyOn(root.toast, "warn");
  return { service, root, warn };
}

/** Every console call and log-buffer entry so far, each as one text. */
function everythingLogged(root: RootStore): string[] {
  const methods = ["log", "info", "debug", "warn", "error"] as const;
  const calls = methods.flatMap((method) => vi.mocked(console[method]).mock.calls);
  const entries = root.log.getLogs().map((entry) => [entry.message, ...(entry.args ?? [])]);
  return [...calls, ...entries].map((parts) =>
    parts.map((part) => (typeof part === "string" ? part : JSON.stringify(part))).join(" "),
  );
}

/** `secret` in each form a log line could quote it. */
function forms(secret: string): string[] {
  return [secret, encodeURIComponent(secret), JSON.stringify(secret).slice(1, -1)];
}

describe("the sign-in, purchase and failure road", () => {
  it("leaves no secret in any console call or log line, whatever the answers quote", async () => {
    vi.useFakeTimers();
    const { service, root } = setUp();
    await root.log.init();
    const { user, connectCode } = root;
    await user.init();
    connectCode.init();
    await user.update("init");

    // The guest's session and login code, quoted by a failing refresh.
    service.script("/infos", (_body, token) =>
      json(500, { error: `Session ${token} of ${GUEST_LOGIN} is broken` }),
    );
    await user.update("manual-refresh");

    // The guest's code, polled while the user signs in to another account.
    await connectCode.createConnectCode();
    connectCode.startPolling();

    // Sign-in: an error page, then refusals, each quoting the password and each answered
    // after a status check of the code has gone out; then it goes through.
    const form = new LoginForm({ user, toast: root.toast, t: root.i18n.t });
    form.setEmail(EMAIL);
    form.setPassword(PASSWORD);
    service.script(
      "/auth/login",
      late(3_000, (body) => ({
        status: 502,
        body: `<html>Bad gateway for ${String(body.password)}</html>`,
      })),
      late(3_000, (body) => json(401, { error: `Wrong password ${String(body.password)}` })),
      late(3_000, (body) =>
        json(400, { error: `Bad ${encodeURIComponent(String(body.password))}` }),
      ),
    );
    for (let attempt = 0; attempt < 4; attempt += 1) {
      const signIn = form.login();
      await vi.advanceTimersByTimeAsync(3_000);
      await signIn;
    }
    expect(form.signIns).toBe(1);
    // The guest's code stays with the guest.
    expect(connectCode.code).toBeNull();

    // A purchase of the account: the code, quoted by failing checks and a failing attachment.
    service.script(
      "/connect-code/status",
      (body) => json(404, { error: `Code ${String(body.code)} is not known` }),
      (body) => ({ status: 502, body: `no code ${encodeURIComponent(String(body.code))}` }),
    );
    service.script("/connect-code/connect", (body, token) =>
      json(409, { error: `Code ${String(body.code)} is taken by ${token}` }),
    );
    const code = await connectCode.createConnectCode();
    connectCode.startPolling();
    await vi.advanceTimersByTimeAsync(2_000);
    // As the premium screen reports an attachment that failed.
    await connectCode.connectWithCode(code).catch((error: unknown) => {
      pageConsole.error("Failed to auto-connect with existing code:", error);
    });
    // As the account screens report a failure.
    service.script("/change-password", (body) =>
      json(422, {
        error: `${String(body.new_password)} is as weak as ${String(body.current_password)}`,
      }),
    );
    await user.changePassword(PASSWORD, "new secret 2").catch((error: unknown) => {
      pageConsole.error("Change password error:", failureForLog(error));
    });

    // Paid: the session the code brings, quoted by the next refresh's failure.
    const paid = "sess-paid-987654321098";
    service.script("/connect-code/status", () => json(200, { status: "connected", token: paid }));
    service.script("/infos", () => json(500, { error: `Token ${paid} is broken` }));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(user.token).toBe(paid);
    connectCode.terminate();
    user.terminate();

    const logged = everythingLogged(root);
    // The road was logged, and its failures were.
    expect(logged.some((line) => line.includes("Failed to check connect code status:"))).toBe(true);
    expect(logged.some((line) => line.includes("Server returned non-JSON response (502):"))).toBe(
      true,
    );
    const secrets = [PASSWORD, "new secret 2", GUEST_LOGIN, CODE, paid, ...service.tokens];
    for (const secret of secrets.flatMap(forms)) {
      expect(logged.filter((line) => line.includes(secret))).toEqual([]);
    }
  });
});

describe("a refused session that brings back the same guest", () => {
  it("keeps the code and its polling, and warns of nothing but the session", async () => {
    vi.useFakeTimers();
    const { service, root, warn } = setUp();
    const { user, connectCode } = root;
    await user.init();
    connectCode.init();
    await user.update("init");
    await connectCode.createConnectCode();
    connectCode.startPolling();
    await vi.advanceTimersByTimeAsync(2_000);

    // The device registers anew with its key and is the guest it was.
    service.endSessions();
    await user.update("online");
    expect(service.seen.slice(-3)).toEqual(["/infos", "/devices/register", "/infos"]);
    expect(user.user?.login).toBe(GUEST_LOGIN);
    expect([connectCode.code, connectCode.isPolling]).toEqual([CODE, true]);
    expect(warn.mock.calls).toEqual([["Your session has expired. Please sign in again."]]);
    const checks = service.seen.filter((path) => path === "/connect-code/status").length;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(service.seen.filter((path) => path === "/connect-code/status").length).toBe(checks + 1);
    connectCode.terminate();
    user.terminate();
  });
});
