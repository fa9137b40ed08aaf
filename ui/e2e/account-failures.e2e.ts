// What the account screens tell the user, in each language, when the service cannot be
// reached, is slow or refuses, against tools/fake-account-service.
import { beforeEach, describe, expect, it } from "vitest";

import { LOG_TEXT_LIMIT } from "../src/account/logText";
import { TOAST_LINES } from "../src/components/toast/ToastQueue";
import { translations } from "../src/i18n";

import {
  accountPages,
  LANGUAGES,
  press,
  ROUTES,
  shown,
  toApi,
  toasts,
  type,
  visible,
} from "./accountPages";
import { fakeAccountServiceForFile, pageSession, type OpenedPage } from "./harness";
import { saveScreenshot } from "./screenshots";

const service = fakeAccountServiceForFile();
const { open, emailAccount, requestCount, requestsSince } = accountPages(pageSession(), service);

beforeEach(async () => {
  await service().control("faults/clear");
});

/** The service drops the connection of the next request to `path` unanswered. */
const unreachable = (path: string) => service().control("fault", { kind: "stall", ms: 0, path });

type Texts = (typeof translations)["en_US"];

interface Failure {
  /** Also the name of the picture taken of the toast. */
  name: string;
  /** Opens the screen as a device of its own, ready for the press. */
  prepare(language: string): Promise<OpenedPage>;
  fault(): Promise<unknown>;
  /** The press, and what it takes for the failure to come. */
  press(page: OpenedPage): Promise<void>;
  toast(texts: Texts): string;
  /** What must hold once the failure was told. */
  after?(page: OpenedPage): Promise<void>;
}

/** An e-mail account's sign-in screen, its form filled in. */
async function signInScreen(language: string, clock = false): Promise<OpenedPage> {
  const account = await emailAccount("sign-in-fails");
  const page = await open(ROUTES.login, { language, clock });
  await shown(page, "login-identifier");
  await type(page, "login-identifier", account.email);
  await type(page, "login-password", account.password);
  return page;
}

/** A signed-in account's screen, once its own refresh at opening is through. */
async function accountScreen(language: string): Promise<OpenedPage> {
  const account = await emailAccount("account-fails");
  const since = await requestCount();
  const page = await open(ROUTES.account, { token: account.token, language });
  await shown(page, "account-refresh");
  await expect
    .poll(async () => (await requestsSince(since)).some((r) => r.reason === "AccountScreen"))
    .toBe(true);
  await expect.poll(() => visible(page, "account-refresh").isEnabled()).toBe(true);
  return page;
}

const FAILURES: Failure[] = [
  {
    name: "login-unreachable",
    prepare: (language) => signInScreen(language),
    fault: () => unreachable("/auth/login"),
    press: (page) => press(page, "login-submit"),
    toast: (texts) => `${texts.login.loginFailed}: ${texts.common.serverUnavailable}`,
  },
  {
    name: "login-rate-limited",
    prepare: (language) => signInScreen(language),
    fault: () =>
      service().control("fault", {
        kind: "status",
        status: 429,
        error: "Too Many Requests",
        path: "/auth/login",
      }),
    press: (page) => press(page, "login-submit"),
    toast: (texts) => `${texts.login.loginFailed}: ${texts.login.errorRateLimit}`,
  },
  {
    name: "login-stalled",
    // Fake timers run with the clock until the time-out is fast-forwarded.
    prepare: (language) => signInScreen(language, true),
    fault: () => service().control("fault", { kind: "stall", path: "/auth/login" }),
    press: async (page) => {
      const since = await requestCount();
      await press(page, "login-submit");
      await expect
        .poll(async () => (await requestsSince(since)).some(toApi("/auth/login")))
        .toBe(true);
      await page.page.clock.fastForward(30_000);
    },
    toast: (texts) => `${texts.login.loginFailed}: ${texts.common.requestTimedOut}`,
  },
  {
    name: "account-refresh-failed",
    prepare: accountScreen,
    fault: () => unreachable("/infos"),
    press: (page) => press(page, "account-refresh"),
    toast: (texts) => texts.common.serverUnavailable,
  },
  {
    name: "account-sign-out-failed",
    prepare: accountScreen,
    fault: () => unreachable("/auth/logout"),
    press: (page) => press(page, "account-sign-out"),
    toast: (texts) => texts.common.serverUnavailable,
    // Still signed in: nothing was undone that the service did not confirm.
    after: async (page) => expect(await visible(page, "account-email").isVisible()).toBe(true),
  },
];

describe("failures a user can act on", () => {
  const cases = FAILURES.flatMap((failure) =>
    LANGUAGES.map((language) => ({ ...failure, language })),
  );
  it.each(cases)("$name is told in $language", async (failure) => {
    const page = await failure.prepare(failure.language);
    await failure.fault();
    await failure.press(page);
    await expect.poll(() => toasts(page)).toContain(failure.toast(translations[failure.language]));
    expect(await toasts(page)).not.toMatch(/error sending request|timed out after|fetch failed/);
    await failure.after?.(page);
    await saveScreenshot(page.page, `${failure.name}.${failure.language}`);
  });
});

describe("a service's error text of 100,000 characters", () => {
  it.each([
    ["in words", "The service refuses this. ".repeat(4_000)],
    ["in one word", "x".repeat(100_000)],
  ])("%s gives a toast of a few lines, and the log keeps its start", async (_name, error) => {
    const page = await signInScreen("en_US");
    await service().control("fault", { kind: "status", status: 500, error, path: "/auth/login" });
    await press(page, "login-submit");
    await shown(page, "toast-text");
    const toast = visible(page, "toast-text").first();
    // The title's own lines, two at most, above the text's; a line is at most one and a
    // half times the font's size high.
    const fontSize = await toast.evaluate((node) => parseFloat(getComputedStyle(node).fontSize));
    const box = (await toast.boundingBox())!;
    expect(box.height).toBeLessThanOrEqual((2 + TOAST_LINES) * fontSize * 1.5);
    expect(box.x + box.width).toBeLessThanOrEqual(page.page.viewportSize()!.width);
    const title = translations.en_US.login.loginFailed;
    const shownText = (await toast.innerText()).replace(/\s+/g, " ");
    expect(shownText.startsWith(`${title}: ${error.slice(0, 20)}`)).toBe(true);

    const logged = page.console.filter((line) => line.includes(error.slice(0, 40)));
    expect(logged.length).toBeGreaterThan(0);
    for (const line of logged) expect(line.length).toBeLessThan(LOG_TEXT_LIMIT + 200);
  });
});
