// The premium screen's connect code panel in each language: the Get Premium button clear
// of the tab bar beside it, and a code past its expiry shown as expired, against
// tools/fake-account-service.
import { describe, expect, it } from "vitest";

import { translations } from "../src/i18n";

import { accountPages, LANGUAGES, publicKey, takeCode, text, visible } from "./accountPages";
import { fakeAccountServiceForFile, pageSession, type OpenedPage } from "./harness";
import { saveScreenshot, settled } from "./screenshots";

const service = fakeAccountServiceForFile();
const { openPremium, lastCode } = accountPages(pageSession(), service);

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The box of the floating tab bar: the glass bar, the first element around a tab with a border. */
function tabBarBox(page: OpenedPage): Promise<Box> {
  return visible(page, "tab-home").evaluate((tab) => {
    let bar: Element | null = tab;
    while (bar && parseFloat(getComputedStyle(bar).borderTopWidth) === 0) bar = bar.parentElement;
    if (!bar) throw new Error("no bar with a border around the tabs");
    const { x, y, width, height } = bar.getBoundingClientRect();
    return { x, y, width, height };
  });
}

/** Whether two boxes share any point, their edges included. */
function meet(a: Box, b: Box): boolean {
  return (
    a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height
  );
}

describe.each(LANGUAGES)("the connect code panel, in %s", (language) => {
  const texts = translations[language].premium;

  it("keeps Get Premium clear of the tab bar, and shows a code past its expiry as expired", async () => {
    const page = await openPremium({ publicKey: publicKey(), language, clock: true });
    await takeCode(page);
    const button = visible(page, "premium-get");
    await settled(button);
    await saveScreenshot(page.page, `premium-button-clear.${language}`);
    const bar = await tabBarBox(page);
    // The bar is the glass one at the window's foot, not a frame around the whole page.
    expect(bar.height).toBeLessThan(100);
    expect(meet((await button.boundingBox())!, bar)).toBe(false);

    await service().control("connect-code", { code: await lastCode(), status: "invalid" });
    await expect.poll(() => text(page, "connect-code-status")).toBe(texts.invalidCode);
    const validUntil = texts.expires.replace("%{time}", "").trim();
    expect(await text(page, "connect-code-panel")).toContain(validUntil);
    // The service's codes live 600 s.
    await page.page.clock.fastForward(601_000);
    await expect.poll(() => text(page, "connect-code-status")).toBe(texts.codeExpired);
    expect(await text(page, "connect-code-panel")).not.toContain(validUntil);
    await settled(visible(page, "connect-code-panel"));
    await saveScreenshot(page.page, `premium-code-expired.${language}`);
  });
});
