// Pictures of the screens for a person to look at: the build names a folder in
// ZUVO_UI_SCREENSHOT_DIR; without one nothing is written.
import { mkdirSync } from "node:fs";
import path from "node:path";

import type { Page } from "playwright-core";

export const SCREENSHOT_DIR = process.env.ZUVO_UI_SCREENSHOT_DIR;

/** Writes <dir>/<name>.png of what the page shows now. */
export async function saveScreenshot(page: Page, name: string): Promise<void> {
  if (!SCREENSHOT_DIR) return;
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${name}.png`) });
}
