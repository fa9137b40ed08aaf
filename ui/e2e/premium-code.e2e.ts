// A connect code on the premium screen stays with the account that made it, and lives
// the service's ten minutes whatever the computer's clock says, against
// tools/fake-account-service.
import { describe, expect, it } from "vitest";

import { translations } from "../src/i18n";

import {
  accountPages,
  count,
  online,
  publicKey,
  shown,
  takeCode,
  text,
  toApi,
  toasts,
} from "./accountPages";
import { fakeAccountServiceForFile, pageSession } from "./harness";

const service = fakeAccountServiceForFile();
const { openPremium, api, emailAccount, requestCount, requestsSince, lastCode } = accountPages(
  pageSession(),
  service,
);
const texts = translations.en_US;

/** The e-mail addresses (null for a guest) of the accounts the service counts as premium. */
async function premiumAccounts(): Promise<(string | null)[]> {
  const { accounts } = await service().control<{
    accounts: { email: string | null; login: string; premium: boolean }[];
  }>("accounts");
  return accounts.filter((account) => account.premium).map((account) => account.email);
}

describe("a connect code of an account whose session ends elsewhere", () => {
  it("is dropped, the user is told, and the payment lands on that account alone", async () => {
    const account = await emailAccount("buyer");
    const page = await openPremium({ token: account.token, publicKey: publicKey() });
    await shown(page, "premium-status");
    await expect.poll(() => text(page, "premium-status")).toBe(texts.premium.freePlan);
    const before = await requestCount();
    await takeCode(page);
    const code = await lastCode();
    await expect
      .poll(async () => (await requestsSince(before)).some(toApi("/connect-code/connect")))
      .toBe(true);

    await api("/auth/logout", {}, account.token);
    const ended = await requestCount();
    await online(page);
    await expect.poll(() => toasts(page)).toContain(texts.premium.codeStaysWithAccount);
    expect(await count(page, "connect-code-panel")).toBe(0);
    // The page goes on as a new guest, and gives that guest no code.
    await expect
      .poll(async () => (await requestsSince(ended)).some((r) => r.reason === "online/retry"))
      .toBe(true);
    expect((await requestsSince(ended)).filter(toApi("/connect-code/connect"))).toEqual([]);

    await service().control("connect-code", { code, status: "paid" });
    expect(await premiumAccounts()).toEqual([account.email]);
  });
});

describe.each([
  ["15 minutes ahead", 15 * 60_000],
  ["15 minutes behind", -15 * 60_000],
])("with the computer's clock %s", (_name, skew) => {
  it("the code is polled, shown valid for the service's ten minutes, and once paid signs the device in", async () => {
    const page = await openPremium({ publicKey: publicKey(), clock: { time: Date.now() + skew } });
    // The local times at which ten minutes from now end, by the page's clock, on either
    // side of the answer: the service's Date header counts whole seconds.
    const localEnd = (offset: number) =>
      page.page.evaluate(
        (ms) =>
          new Intl.DateTimeFormat("en-US", { timeStyle: "short" }).format(
            new Date(Date.now() + ms),
          ),
        offset,
      );
    const earliest = await localEnd(599_000);
    const before = await requestCount();
    await takeCode(page);
    const latest = await localEnd(601_000);
    const code = await lastCode();
    expect(await text(page, "connect-code-status")).toBe(texts.premium.waitingForPayment);
    const panel = (await text(page, "connect-code-panel")).replace(/\s+/g, " ");
    const validUntil = (time: string) =>
      texts.premium.expires.replace("%{time}", time).replace(/\s+/g, " ");
    expect([validUntil(earliest), validUntil(latest)].some((line) => panel.includes(line))).toBe(
      true,
    );

    // Polled past the first check, then paid.
    await expect
      .poll(
        async () => (await requestsSince(before)).filter(toApi("/connect-code/status")).length,
        { timeout: 10_000 },
      )
      .toBeGreaterThan(1);
    await service().control("connect-code", { code, status: "paid" });
    await expect
      .poll(() => toasts(page), { timeout: 10_000 })
      .toContain(texts.account.connectedSuccess);
    await shown(page, "premium-already");
    expect(await text(page, "premium-status")).toBe(texts.premium.premiumActive);
  });
});
