// The page survives its faults, against tools/fake-account-service behind a rewriting
// proxy: a Date header that is no date leaves the premium panel up with a time, and a
// screen that fails to render fails alone, the tabs, the switch and the tray working on.
import { describe, expect, it } from "vitest";

import { translations } from "../src/i18n";

import { accountPages, press, shown, takeCode, text, visible } from "./accountPages";
import {
  emitShellEvent,
  fakeAccountServiceForFile,
  pageSession,
  type FakeAccountService,
  type OpenedPage,
} from "./harness";
import { rewritingProxyForFile } from "./rewritingProxy";
import { saveScreenshot } from "./screenshots";
import { DEVICE_KEY, clickSwitch, commandsCalled, trayState } from "./vpnPage";

const service = fakeAccountServiceForFile();
const proxy = rewritingProxyForFile(() => service().url);
// The page knows the proxy as the website; the test controls the service behind it.
const viaProxy = (): FakeAccountService => ({
  ...service(),
  settings: { websiteUrl: proxy().url, geoipEndpoint: `${proxy().url}/geoip` },
});
const { open } = accountPages(pageSession(), viaProxy);
const texts = translations.en_US;

const FAR_EXPIRY = "9999-12-31T23:59:59Z";

/**
 * Opens the home screen, then the premium screen on top of it by its route, as a link
 * would: the way back leads to the home screen and its switch.
 */
async function openPremiumOverHome(): Promise<OpenedPage> {
  const page = await open("", { publicKey: DEVICE_KEY });
  await shown(page, "location-picker");
  await emitShellEvent(page, "tray-navigate", "/(tabs)/(home)/premium");
  await shown(page, "premium-get");
  return page;
}

/** Goes back from the screen on top with its header's button. */
async function goBack(page: OpenedPage): Promise<void> {
  await page.page
    .getByRole("button", { name: texts.common.goBack })
    .filter({ visible: true })
    .click();
}

/** The times the page has asked the VPN service for its status so far. */
async function statusPolls(page: OpenedPage): Promise<number> {
  return (await commandsCalled(page, "vpn_get_status")).length;
}

/** `panel`'s "Valid until" line holds the local time of `at`, as the page writes it. */
async function showsTime(page: OpenedPage, at: string): Promise<boolean> {
  const time = await page.page.evaluate(
    (iso) => new Intl.DateTimeFormat("en-US", { timeStyle: "short" }).format(new Date(iso)),
    at,
  );
  const panel = (await text(page, "connect-code-panel")).replace(/\s+/g, " ");
  return panel.includes(texts.premium.expires.replace("%{time}", time).replace(/\s+/g, " "));
}

describe("a Date header that is no HTTP-date, with a code that expires far ahead", () => {
  it("leaves the premium panel up with the expiry's time, and the switch answers", async () => {
    // Date.parse takes this text for the first day a Date can hold.
    proxy().rewrite((path, answer) =>
      path === "/api/connect-code/create"
        ? {
            ...answer,
            headers: { ...answer.headers, date: "-271821-04-20T00:00:00Z" },
            body: JSON.stringify({ ...JSON.parse(answer.body), expires_at: FAR_EXPIRY }),
          }
        : answer,
    );
    try {
      const page = await openPremiumOverHome();
      await takeCode(page);
      expect(await text(page, "connect-code-status")).toBe(texts.premium.waitingForPayment);
      expect(await showsTime(page, FAR_EXPIRY)).toBe(true);
      expect(await page.page.getByTestId("root-error").count()).toBe(0);

      await goBack(page);
      await shown(page, "location-picker");
      await clickSwitch(page);
      await expect.poll(() => commandsCalled(page, "vpn_connect")).toEqual(["vpn_connect"]);
      await expect.poll(() => trayState(page), { timeout: 10_000 }).toBe("connected");
    } finally {
      proxy().rewrite(null);
    }
  });
});

/** Makes every time-of-day format of the page fail as an Invalid Date makes it fail. */
function failTimeFormatting(page: OpenedPage): Promise<void> {
  return page.page.evaluate(() => {
    const Real = Intl.DateTimeFormat;
    const failing = (args: unknown[], format: Intl.DateTimeFormat) => {
      const options = args[1] as Intl.DateTimeFormatOptions | undefined;
      if (options?.timeStyle) {
        Object.defineProperty(format, "format", {
          value: () => {
            throw new RangeError("Invalid time value");
          },
        });
      }
      return format;
    };
    Intl.DateTimeFormat = new Proxy(Real, {
      construct: (target, args) => failing(args, Reflect.construct(target, args)),
      apply: (target, self, args) => failing(args, Reflect.apply(target, self, args)),
    });
    (window as unknown as { restoreTimeFormatting(): void }).restoreTimeFormatting = () => {
      Intl.DateTimeFormat = Real;
    };
  });
}

describe("a screen that fails to render", () => {
  it("shows its error in its place; the tabs, the switch, the tray and polling go on", async () => {
    const page = await openPremiumOverHome();
    await failTimeFormatting(page);
    await press(page, "premium-get");
    await shown(page, "screen-error");
    expect(await text(page, "screen-error")).toContain("An error occurred: Invalid time value");
    expect(await page.page.getByTestId("root-error").count()).toBe(0);
    await saveScreenshot(page.page, "screen-error");

    // The other tabs, and the tray's way to them.
    await press(page, "tab-settings");
    await shown(page, "screen-settings");
    await emitShellEvent(page, "tray-navigate", "/speedtest");
    await shown(page, "screen-speedtest");
    // The tray's switch, and the status polling behind the tray's state.
    await emitShellEvent(page, "tray-toggle-vpn", null);
    await expect.poll(() => commandsCalled(page, "vpn_connect")).toEqual(["vpn_connect"]);
    await expect.poll(() => trayState(page), { timeout: 10_000 }).toBe("connected");
    const polls = await statusPolls(page);
    await expect.poll(() => statusPolls(page), { timeout: 10_000 }).toBeGreaterThan(polls + 1);

    // Back on its tab the screen still shows its error, and renders again on request.
    await press(page, "tab-home");
    await shown(page, "screen-error");
    await page.page.evaluate(() =>
      (window as unknown as { restoreTimeFormatting(): void }).restoreTimeFormatting(),
    );
    await press(page, "screen-error-retry");
    await shown(page, "connect-code-panel");
    expect(await visible(page, "screen-error").count()).toBe(0);

    // And the way back leads to the switch.
    await goBack(page);
    await shown(page, "location-picker");
    await clickSwitch(page);
    await expect.poll(() => commandsCalled(page, "vpn_disconnect")).toEqual(["vpn_disconnect"]);
    await expect.poll(() => trayState(page), { timeout: 10_000 }).toBe("disconnected");
  });
});
