// Pictures of the screens for a person to look at: the build names a folder in
// ZUVO_UI_SCREENSHOT_DIR; without one nothing is written.
import { mkdirSync } from "node:fs";
import path from "node:path";

import type { Locator, Page } from "playwright-core";

export const SCREENSHOT_DIR = process.env.ZUVO_UI_SCREENSHOT_DIR;

/** Writes <dir>/<name>.png of what the page shows now. */
export async function saveScreenshot(page: Page, name: string): Promise<void> {
  if (!SCREENSHOT_DIR) return;
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${name}.png`) });
}

/**
 * Waits until the element stops moving and fading (a sheet sliding in): the same box and
 * opacity 100 ms apart, or the last seen after a few seconds, for a picture at rest.
 */
export async function settled(locator: Locator): Promise<void> {
  const look = () =>
    locator.evaluate((element) => {
      const box = element.getBoundingClientRect();
      let opacity = 1;
      for (let e: Element | null = element; e !== null; e = e.parentElement) {
        opacity *= Number(getComputedStyle(e).opacity);
      }
      return [box.x, box.y, box.width, box.height, opacity].join(" ");
    });
  let seen = await look();
  for (let tries = 0; tries < 50; tries++) {
    await locator.page().waitForTimeout(100);
    const now = await look();
    if (now === seen) return;
    seen = now;
  }
}
