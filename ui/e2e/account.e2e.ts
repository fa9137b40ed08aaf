// The account client in the exported page against the real fake account service: the fake
// bridge forwards the HTTP plugin's requests to the program.
import { beforeEach, describe, expect, it } from "vitest";

import { online } from "./accountPages";
import {
  fakeAccountServiceForFile,
  pageSession,
  type LoggedRequest,
  type OpenedPage,
} from "./harness";

const KEY = "dGhpcyBpcyB0aGUgZGFlbW9uJ3MgcHVibGljIGtleSE=";
const SESSION_EXPIRED = "Your session has expired. Please sign in again.";

const service = fakeAccountServiceForFile();
const session = pageSession();

beforeEach(async () => {
  await service().control("reset");
});

async function boot(clock = false): Promise<OpenedPage> {
  const page = await session.open({
    shell: { settings: service().settings, model: { publicKey: KEY, hostname: "e2e-host" } },
    forwardHttp: true,
    clock,
  });
  await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
  await waitForRequests((log) => log.some((r) => r.path === "/api/infos" && r.reason === "init"));
  return page;
}

async function waitForRequests(done: (log: LoggedRequest[]) => boolean): Promise<LoggedRequest[]> {
  for (let attempt = 0; attempt < 200; attempt++) {
    const log = await service().requests();
    if (done(log)) return log;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`requests never matched: ${JSON.stringify(await service().requests())}`);
}

const apiCalls = (log: LoggedRequest[]) =>
  log
    .filter((r) => r.path.startsWith("/api/"))
    .map((r) => `${r.path} ${r.token} ${r.reason ?? ""}`);

function secrets(page: OpenedPage): Promise<Record<string, string>> {
  return page.page.evaluate(
    () =>
      (window as unknown as { __ZUVO__: { model: { secrets: Record<string, string> } } }).__ZUVO__
        .model.secrets,
  );
}

function storedUser(page: OpenedPage): Promise<{ login: string; subscriptions: unknown[] } | null> {
  return page.page.evaluate(() => JSON.parse(localStorage.getItem("user.user") ?? "null"));
}

describe("account client", () => {
  it("registers a guest at start and keeps its token in protected storage, not local storage", async () => {
    const page = await boot();
    const log = await service().requests();
    expect(apiCalls(log)).toEqual(["/api/devices/register false ", "/api/infos true init"]);
    const token = (await secrets(page))["user.token"];
    expect(token).toMatch(/^[0-9a-f]{40}$/);
    expect(await page.page.evaluate(() => localStorage.getItem("user.token"))).toBeNull();
    expect((await storedUser(page))?.login).toMatch(/^\d{12}$/);
    expect(page.console.join("\n")).not.toContain(token);
  });

  it("a refresh brings the server tree and the user record into the stores", async () => {
    const page = await boot();
    const countries = () =>
      page.page.evaluate(() =>
        (
          JSON.parse(localStorage.getItem("vpn.data") ?? "{}") as { locations?: { id: string }[] }
        ).locations?.map((country) => country.id),
      );
    await expect.poll(countries, { timeout: 10_000 }).toEqual(["de", "nl", "uk", "tr"]);
    const login = (await storedUser(page))!.login;
    await service().control("premium", { who: login, premium: true });
    await online(page);
    await waitForRequests((log) => log.some((r) => r.reason === "online"));
    await expect
      .poll(async () => (await storedUser(page))?.subscriptions.length, { timeout: 10_000 })
      .toBe(1);
  });

  it("a 401 gives the session toast and exactly one new registration", async () => {
    const page = await boot();
    const before = (await secrets(page))["user.token"];
    await service().control("requests/clear");
    await service().control("fault", { kind: "status", status: 401, path: "/infos" });
    await online(page);
    await page.page.getByText(SESSION_EXPIRED).waitFor();
    const log = await waitForRequests((l) => l.some((r) => r.reason === "online/retry"));
    expect(apiCalls(log)).toEqual([
      "/api/infos true online",
      "/api/devices/register false ",
      "/api/infos true online/retry",
    ]);
    await expect.poll(async () => (await secrets(page))["user.token"]).not.toBe(before);
  });

  it("a stalled answer times out and the next refresh runs", async () => {
    const page = await boot(true);
    await service().control("requests/clear");
    await service().control("fault", { kind: "stall", path: "/infos" });
    await online(page);
    await waitForRequests((log) => log.some((r) => r.reason === "online"));
    await page.page.clock.fastForward(30_000);
    await online(page);
    const log = await waitForRequests((l) => l.filter((r) => r.path === "/api/infos").length === 2);
    expect(apiCalls(log)).toEqual(["/api/infos true online", "/api/infos true online"]);
    expect(
      page.console.some((line) => line.includes("Network error during update (reason: online)")),
    ).toBe(true);
  });
});
