// The premium screen's connect code panel in each language: the Get Premium button clear
// of the tab bar beside it, and a code past its expiry shown as expired, against
// tools/fake-account-service.
import { describe, expect, it } from "vitest";

import { translations } from "../src/i18n";

import {
  accountPages,
  LANGUAGES,
  press,
  publicKey,
  ROUTES,
  shown,
  text,
  visible,
} from "./accountPages";
import { fakeAccountServiceForFile, pageSession, type OpenedPage } from "./harness";
import { saveScreenshot, settled } from "./screenshots";

const service = fakeAccountServiceForFile();
const { open } = accountPages(pageSession(), service);

/** The box of the floating tab bar: the union of its tab buttons' boxes. */
async function tabBarBox(page: OpenedPage) {
  const boxes = await page.page
    .locator('[data-testid^="tab-"]:not([data-testid="tab-header-centre"])')
    .evaluateAll((elements) =>
      elements.map((element) => {
        const box = element.getBoundingClientRect();
        return { top: box.top, bottom: box.bottom };
      }),
    );
  expect(boxes.length).toBeGreaterThan(0);
  return { top: Math.min(...boxes.map((b) => b.top)) };
}

describe.each(LANGUAGES)("the connect code panel, in %s", (language) => {
  const texts = translations[language].premium;

  it("keeps Get Premium clear of the tab bar, and shows a code past its expiry as expired", async () => {
    const page = await open(ROUTES.premium, { publicKey: publicKey(), language, clock: true });
    await shown(page, "premium-get");
    await press(page, "premium-get");
    await shown(page, "connect-code-panel");
    const button = visible(page, "premium-get");
    await settled(button);
    await saveScreenshot(page.page, `premium-button-clear.${language}`);
    const box = (await button.boundingBox())!;
    expect(box.y + box.height).toBeLessThanOrEqual((await tabBarBox(page)).top);

    const { codes } = await service().control<{ codes: { code: string }[] }>("connect-codes");
    await service().control("connect-code", { code: codes.at(-1)!.code, status: "invalid" });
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
