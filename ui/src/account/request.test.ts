import { z } from "zod";
import { describe, expect, it, vi } from "vitest";

import type { FakeHttpRequest, FakeHttpResponse } from "@/testing/fakeShell";
import { captureLogs, logLines } from "@/testing/logCapture";
import { withFakeShell } from "@/testing/window";

import { ApiError } from "./ApiError";
import { LOG_TEXT_LIMIT } from "./logText";
import { request, RequestTimeoutError, type RequestContext } from "./request";
import { apiInfosSchema, apiLoginSchema, apiRegisterSchema } from "./schemas";

const UNAVAILABLE = "The server is not available right now.";

const context: RequestContext = {
  apiEndpoint: "http://127.0.0.1:9/api",
  token: "",
  language: "de_DE",
  serverUnavailableText: UNAVAILABLE,
};

function serve(answer: FakeHttpResponse | ((r: FakeHttpRequest) => Promise<FakeHttpResponse>)) {
  const seen: FakeHttpRequest[] = [];
  withFakeShell({
    http: (r) => {
      seen.push(r);
      return typeof answer === "function" ? answer(r) : answer;
    },
  });
  return seen;
}

const login = (signal?: AbortSignal) =>
  request(context, apiLoginSchema, "/auth/login", { email: "a", password: "b" }, signal);

async function failure(run: Promise<unknown>): Promise<unknown> {
  return run.then(
    () => expect.unreachable("the request succeeded"),
    (error: unknown) => error,
  );
}

describe("request", () => {
  it("posts the validated body as JSON with the language and, with a token, the bearer", async () => {
    const seen = serve({ status: 200, body: '{"token":"t1","extra":1}' });
    await expect(login()).resolves.toEqual({ token: "t1" });
    await request({ ...context, token: "abc" }, apiLoginSchema, "/auth/login", {
      email: "a",
      password: "b",
    });
    expect(seen[0]).toMatchObject({
      url: "http://127.0.0.1:9/api/auth/login",
      method: "POST",
      body: '{"email":"a","password":"b"}',
      timeoutMs: 30_000,
    });
    expect(seen[0].headers).toEqual([
      ["Content-Type", "application/json"],
      ["X-App-Language", "de_DE"],
    ]);
    expect(seen[1].headers).toContainEqual(["authorization", "Bearer abc"]);
  });

  it.each([
    { status: 500, body: '{"error":"x"}', text: "x" },
    { status: 401, body: '{"error":"Unauthenticated"}', text: "Unauthenticated" },
    { status: 404, body: '{"message":"gone"}', text: "Unknown error" },
    { status: 400, body: '{"error":7}', text: "Unknown error" },
    { status: 302, body: "{}", text: "Unknown error" },
    { status: 500, body: "<html>Bad gateway</html>", text: UNAVAILABLE },
    { status: 502, body: "", text: UNAVAILABLE },
    { status: 200, body: "", text: UNAVAILABLE },
    { status: 200, body: "not json", text: UNAVAILABLE },
  ])(
    "status $status with body $body fails with ApiError($text)",
    async ({ status, body, text }) => {
      const logs = captureLogs();
      serve({ status, body });
      const error = await failure(login());
      expect(error).toBeInstanceOf(ApiError);
      expect(error).toMatchObject({ message: text, error: text, status });
      const lines = logLines(logs);
      expect(lines.some((l) => l.startsWith("Request error:"))).toBe(false);
      if (text === UNAVAILABLE) {
        expect(lines).toEqual([
          `Server returned non-JSON response (${status}): ${body.slice(0, 200)}`,
        ]);
      }
    },
  );

  it("logs only the first 200 characters of a non-JSON answer", async () => {
    const logs = captureLogs();
    serve({ status: 503, body: "x".repeat(1000) });
    await failure(login());
    expect(logs[0].args).toEqual(["x".repeat(200)]);
  });

  it("an answer that fails validation logs the failure and the answer and passes the failure on", async () => {
    const logs = captureLogs();
    serve({ status: 200, body: '{"message":5}' });
    const error = await failure(
      request(context, apiRegisterSchema, "/auth/register", {
        email: "a@b.example",
        password: "password1",
      }),
    );
    expect(error).toBeInstanceOf(z.ZodError);
    expect(logs.map((l) => l.level)).toEqual(["error", "error"]);
    expect(logs[0].message).toBe("Request error:");
    expect(logs[1].message).toBe('{"message":5}');
  });

  it("a body that fails validation is never sent and logs the answer as null", async () => {
    const logs = captureLogs();
    const seen = serve({ status: 200, body: "{}" });
    const error = await failure(
      request(context, apiRegisterSchema, "/auth/register", { email: "nope", password: "x" }),
    );
    expect(error).toBeInstanceOf(z.ZodError);
    expect(seen).toEqual([]);
    expect(logs[1].message).toBe("null");
  });

  it("a transport failure is passed on unchanged after the two log lines", async () => {
    const logs = captureLogs();
    serve(() => Promise.reject("error sending request for url (x): connection refused"));
    await expect(login()).rejects.toBe("error sending request for url (x): connection refused");
    expect(logLines(logs)).toEqual([
      "Request error: error sending request for url (x): connection refused",
      "null",
    ]);
  });

  it("blanks out tokens, passwords, codes and keys in both log lines", async () => {
    const logs = captureLogs();
    serve({
      status: 200,
      body: JSON.stringify({
        token: "sess-secret",
        password: "pw-secret",
        presharedKey: "psk-secret",
        code: "code-secret",
        login: "123456789012",
      }),
    });
    await failure(
      request(context, apiRegisterSchema, "/auth/register", {
        email: "a@b.example",
        password: "password1",
      }),
    );
    serve(() => Promise.reject(new Error("refused with Bearer tok-secret")));
    await failure(login());
    const text = logLines(logs).join("\n");
    for (const secret of [
      "sess-secret",
      "pw-secret",
      "psk-secret",
      "code-secret",
      "123456789012",
      "tok-secret",
    ]) {
      expect(text).not.toContain(secret);
    }
    expect(text).toContain('"token":"[redacted]"');
    expect(text).toContain("Bearer [redacted]");
  });

  it("gives up after the time-out, like a network failure", async () => {
    vi.useFakeTimers();
    const logs = captureLogs();
    serve(() => new Promise(() => {}));
    const pending = failure(login());
    await vi.advanceTimersByTimeAsync(29_999);
    expect(logs).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(error).toBeInstanceOf(RequestTimeoutError);
    expect(String(error)).toContain("Request timed out after 30000 ms");
    expect(logs[0].message).toBe("Request error:");
  });

  it("an abort signal ends the request at once, and one sent already aborted too, silently", async () => {
    const logs = captureLogs();
    serve(() => new Promise(() => {}));
    const controller = new AbortController();
    const call = () => failure(login(controller.signal));
    const pending = call();
    controller.abort();
    expect(await pending).toMatchObject({ name: "AbortError" });
    expect(await call()).toMatchObject({ name: "AbortError" });
    expect(logs).toEqual([]);
  });

  it("an abort ends the request in the shell too, and one aborted already is never sent", async () => {
    const fake = withFakeShell({ http: () => new Promise(() => {}) });
    const controller = new AbortController();
    const pending = failure(login(controller.signal));
    controller.abort();
    expect(await pending).toMatchObject({ name: "AbortError" });
    const [sent] = fake.callsTo("plugin:http|fetch");
    expect(sent.args.rid).toEqual(expect.any(Number));
    expect(fake.callsTo("plugin:http|fetch_cancel").map((call) => call.args)).toEqual([
      { rid: sent.args.rid },
    ]);
    expect(await failure(login(controller.signal))).toMatchObject({ name: "AbortError" });
    expect(fake.callsTo("plugin:http|fetch")).toHaveLength(1);
  });

  it("an answer that comes after the abort logs nothing either", async () => {
    const logs = captureLogs();
    const controller = new AbortController();
    serve(async () => {
      controller.abort();
      return { status: 200, body: '{"unexpected":true}' };
    });
    const error = await failure(login(controller.signal));
    expect(error).toMatchObject({ name: "AbortError" });
    expect(logs).toEqual([]);
  });

  const deepTree = (depth: number) => {
    let body = '{"type":"country","id":"x","name":"x","free":true,"children":[]}';
    for (let i = 0; i < depth; i++) {
      body = `{"type":"country","id":"n","name":"n","free":true,"children":[${body}]}`;
    }
    return `{"user":null,"vpn":{"locations":[${body}]}}`;
  };

  it.each([
    ["an invalid answer of 1 MB", `{"pad":"${"x".repeat(1 << 20)}"}`],
    [
      "an invalid answer of 1 MB with hundreds of issues",
      `{"vpn":{"locations":[${'{"id":5},'.repeat(200)}5]},"pad":"${"x".repeat(1 << 20)}"}`,
    ],
    ["a tree 20,000 levels deep", deepTree(20_000)],
  ])(
    "%s gives log lines within the bound, saying what they left out",
    async (_name, body) => {
      const logs = captureLogs();
      serve({ status: 200, body });
      await failure(request(context, apiInfosSchema, "/infos", { reason: "r" }));
      const lines = logLines(logs);
      expect(lines.length).toBeGreaterThan(0);
      for (const line of lines) expect(line.length).toBeLessThan(LOG_TEXT_LIMIT + 100);
      expect(lines.join("\n")).toMatch(/… \(\d+ more characters\)/);
      // A megabyte to parse and validate: seconds on a loaded machine.
    },
    30_000,
  );

  it("takes a single schema for both sides", async () => {
    serve({ status: 200, body: '{"reason":"x"}' });
    const both = z.object({ reason: z.string() });
    await expect(request(context, both, "/echo", { reason: "x" })).resolves.toEqual({
      reason: "x",
    });
  });

  it("drops unknown keys of the user record and survives a deeply nested tree", async () => {
    let tree: unknown[] = [];
    for (let i = 0; i < 2_000; i++) {
      tree = [{ type: "country", id: `n${i}`, name: "DE", free: true, children: tree }];
    }
    const user = { login: "1", email: null, subscriptions: [], nickname: "x" };
    serve({ status: 200, body: JSON.stringify({ user, vpn: { locations: [] } }) });
    const answer = await request(context, apiInfosSchema, "/infos", { reason: "r" });
    expect(answer.user).toEqual({ login: "1", email: null, subscriptions: [] });

    serve({ status: 200, body: JSON.stringify({ user, vpn: { locations: tree } }) });
    const deep = await request(context, apiInfosSchema, "/infos", { reason: "r" }).then(
      (value) => value.vpn.locations.length,
      (error: unknown) => error,
    );
    // Either it validates or it fails as a value; it never takes the page down.
    expect(deep === 1 || deep instanceof Error).toBe(true);
  });
});
