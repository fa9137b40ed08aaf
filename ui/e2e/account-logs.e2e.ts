// What Chromium's console shows of account requests that are cancelled or answered with
// something huge, against tools/fake-account-service.
import { beforeEach, describe, expect, it } from "vitest";

import { LOG_TEXT_LIMIT } from "../src/account/logText";

import {
  accountPages,
  press,
  publicKey,
  ROUTES,
  shown,
  takeCode,
  toApi,
  visible,
} from "./accountPages";
import { fakeAccountServiceForFile, pageSession, setShellModel, type OpenedPage } from "./harness";

const service = fakeAccountServiceForFile();
const { open, openPremium, emailAccount, requestCount, requestsSince, lastCode } = accountPages(
  pageSession(),
  service,
);

beforeEach(async () => {
  await service().control("faults/clear");
});

/** Waits for a console line that contains `text`. */
async function consoleSays(page: OpenedPage, text: string): Promise<void> {
  await expect.poll(() => page.console.some((line) => line.includes(text))).toBe(true);
}

/** Lets the page run what it queued: whatever it logs by then has reached the console. */
async function drained(page: OpenedPage): Promise<void> {
  await page.page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
}

const errorLines = (page: OpenedPage) => page.console.filter((line) => line.startsWith("error:"));

describe("a status request the user cut off", () => {
  it.each([
    ["Cancel", "connect-code-cancel"],
    ["leaving the screen", "tab-settings"],
  ])("%s while it waits for its answer logs no error", async (_name, button) => {
    const page = await openPremium({ publicKey: publicKey() });
    await service().control("fault", { kind: "stall", path: "/connect-code/status" });
    const since = await requestCount();
    await takeCode(page);
    await expect
      .poll(async () => (await requestsSince(since)).some(toApi("/connect-code/status")))
      .toBe(true);
    await consoleSays(page, "Started polling");

    await press(page, button);
    await consoleSays(page, "Stopped polling");
    await drained(page);
    expect(errorLines(page)).toEqual([]);
  });
});

describe("a products page the shell cannot open", () => {
  it.each([
    ["the shell's own text", "failed to open {path}: no handler for http links"],
    ["a text of another shape", "could not launch a browser for '{path}'"],
  ])("with %s logs no line holding the code", async (_name, failure) => {
    const page = await openPremium({ publicKey: publicKey() });
    await setShellModel(page, { openFailure: failure });
    await takeCode(page);
    await consoleSays(page, "Failed to open URL:");
    await drained(page);
    const code = await lastCode();
    expect(page.console.filter((line) => line.includes(code))).toEqual([]);
    expect(page.console.join("\n")).toContain("/products?code=[redacted]");
    // The page opens it in a window of its own instead.
    for (const other of page.page.context().pages()) {
      if (other !== page.page) await other.close();
    }
  });
});

describe("a huge answer to a refresh", () => {
  it.each([
    ["an invalid answer of 1 MB", { kind: "oversized", bytes: 1 << 20 }],
    ["a server tree 20,000 levels deep", { kind: "deep-tree", depth: 20_000 }],
  ])("%s gives console lines within the bound", async (_name, fault) => {
    const account = await emailAccount("huge-answer");
    const since = await requestCount();
    const page = await open(ROUTES.account, { token: account.token });
    await shown(page, "account-refresh");
    await expect
      .poll(async () => (await requestsSince(since)).some((r) => r.reason === "AccountScreen"))
      .toBe(true);
    await expect.poll(() => visible(page, "account-refresh").isEnabled()).toBe(true);

    await service().control("fault", { ...fault, path: "/infos" });
    await press(page, "account-refresh");
    await consoleSays(page, "Network error during update (reason: manual-refresh)");
    await drained(page);
    for (const line of page.console) expect(line.length).toBeLessThan(LOG_TEXT_LIMIT + 100);
    const said = page.console.join("\n");
    expect(said).toContain("Request error:");
    expect(said).toMatch(/… \(\d+ more characters\)/);
  });
});
