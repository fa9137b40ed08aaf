import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { FakeCall, FakeShellOptions } from "../src/testing/fakeShell";

import { launchBrowser, openPage, startServer, type OpenedPage } from "./harness";

let server: Awaited<ReturnType<typeof startServer>>;
let browser: Browser;
const opened: OpenedPage[] = [];

beforeAll(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  for (const page of opened) await page.context.close();
  await browser?.close();
  await server?.close();
});

async function boot(options: Parameters<typeof openPage>[2] = {}): Promise<OpenedPage> {
  const page = await openPage(browser, server.url, options);
  opened.push(page);
  await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
  return page;
}

function calls(page: OpenedPage): Promise<FakeCall[]> {
  return page.page.evaluate(() => (window as unknown as { __ZUVO__: { calls: FakeCall[] } }).__ZUVO__.calls);
}

function emit(page: OpenedPage, event: string, payload: unknown): Promise<void> {
  return page.page.evaluate(
    ([name, value]) => (window as unknown as { __ZUVO__: { emit(e: string, p: unknown): void } }).__ZUVO__.emit(name as string, value),
    [event, payload] as const,
  );
}

async function headerText(page: OpenedPage): Promise<string> {
  return (await page.page.getByTestId("tab-header-centre").innerText()).trim();
}

async function selectedTab(page: OpenedPage): Promise<string | null> {
  for (const tab of ["home", "speedtest", "settings"]) {
    if ((await page.page.getByTestId(`tab-${tab}`).getAttribute("aria-selected")) === "true") return tab;
  }
  return null;
}

describe("the exported page in Chromium", () => {
  it("boots to the home tab with no policy violation", async () => {
    const page = await boot();
    expect(await selectedTab(page)).toBe("home");
    expect(page.page.url()).toBe(server.url);
    await page.page.waitForTimeout(300);
    expect(await page.violations()).toEqual([]);
    const bad = page.console.filter((m) => /Content Security Policy|Refused to|pageerror|unsafe-eval/i.test(m));
    expect(bad).toEqual([]);
  });

  it("switches tabs by pressing them, with the header following", async () => {
    const page = await boot();
    await page.page.getByTestId("tab-speedtest").click();
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await expect.poll(() => headerText(page)).toBe("Speedtest");
    await page.page.getByTestId("tab-settings").click();
    await expect.poll(() => selectedTab(page)).toBe("settings");
    await expect.poll(() => headerText(page)).toBe("Settings");
    await page.page.getByTestId("tab-home").click();
    await expect.poll(() => selectedTab(page)).toBe("home");
  });

  it("swipes between the visible tabs and stops at the ends", async () => {
    const page = await boot();
    const swipe = async (dx: number) => {
      const { mouse } = page.page;
      await mouse.move(300, 300);
      await mouse.down();
      for (let step = 1; step <= 10; step++) await mouse.move(300 + (dx * step) / 10, 300);
      await mouse.up();
      await page.page.waitForTimeout(300);
    };
    await swipe(-120);
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await swipe(-120);
    await expect.poll(() => selectedTab(page)).toBe("settings");
    await swipe(-120);
    expect(await selectedTab(page)).toBe("settings");
    await swipe(120);
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await swipe(-20);
    expect(await selectedTab(page)).toBe("speedtest");
  });

  it("registers the three tray languages, then selects the current one", async () => {
    const page = await boot({ storage: { "app.locale": "tr_TR" } });
    await expect.poll(async () => (await calls(page)).some((c) => c.cmd === "set_tray_language")).toBe(true);
    const tray = (await calls(page)).filter((c) => c.cmd === "register_tray_translations" || c.cmd === "set_tray_language");
    expect(tray.map((c) => [c.cmd, c.args.lang])).toEqual([
      ["register_tray_translations", "de_DE"],
      ["register_tray_translations", "en_US"],
      ["register_tray_translations", "tr_TR"],
      ["set_tray_language", "tr_TR"],
    ]);
    expect(tray[0].args.quit).toBe("Beenden");
    const state = (await calls(page)).find((c) => c.cmd === "set_tray_connection_state");
    expect(state?.args).toEqual({ state: "disconnected", tooltip: "ZUVO - Bağlı değil" });
  });

  it("opens the speed-test and settings tabs on tray-navigate", async () => {
    const page = await boot();
    await emit(page, "tray-navigate", "/speedtest");
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await emit(page, "tray-navigate", "/settings");
    await expect.poll(() => selectedTab(page)).toBe("settings");
    await expect.poll(() => headerText(page)).toBe("Settings");
  });

  it("the close button hides the window, then tells the tray", async () => {
    const page = await boot();
    expect(await page.page.locator("#window-drag-region").count()).toBe(0);
    await page.page.locator("#window-close-btn").first().waitFor({ state: "attached" });
    // Every header has its own button at the same spot; a click lands on the top one.
    await page.page.mouse.click(432, 18);
    await expect
      .poll(async () => (await calls(page)).filter((c) => c.cmd === "plugin:window|hide" || c.cmd === "set_window_visible_cmd").map((c) => c.cmd))
      .toEqual(["plugin:window|hide", "set_window_visible_cmd"]);
    const visible = (await calls(page)).find((c) => c.cmd === "set_window_visible_cmd");
    expect(visible?.args).toEqual({ visible: false });
  });

  it("in window mode adds a drag region that starts dragging", async () => {
    const shell: FakeShellOptions = { model: { windowMode: "window" } };
    const page = await boot({ shell });
    const regions = page.page.locator("#window-drag-region");
    await regions.first().waitFor({ state: "attached" });
    // The tab header has no back button, so its region starts at the left edge.
    const lefts = await regions.evaluateAll((els) => els.map((el) => getComputedStyle(el).left));
    expect(lefts).toContain("0px");
    await page.page.mouse.move(150, 20);
    await page.page.mouse.down();
    await page.page.mouse.up();
    await expect.poll(async () => (await calls(page)).some((c) => c.cmd === "plugin:window|start_dragging")).toBe(true);
  });

  it("adds no window chrome outside the shell", async () => {
    const page = await boot({ shell: null });
    expect(await page.page.locator("#window-close-btn").count()).toBe(0);
    expect(await page.violations()).toEqual([]);
  });

  it("keeps a close control when the root fails to render", async () => {
    const page = await openPage(browser, server.url, { shell: { failures: { "listen:tray-navigate": "bridge broke" } } });
    opened.push(page);
    await page.page.getByTestId("root-error").waitFor({ state: "attached" });
    await page.page.mouse.click(432, 18);
    await expect.poll(async () => (await calls(page)).map((c) => c.cmd)).toContain("plugin:window|hide");
  });

  it.each([
    ["dark", "rgb(26, 31, 38)"],
    ["light", "rgb(255, 255, 255)"],
  ] as const)("renders the %s theme", async (scheme, background) => {
    const page = await boot({ colorScheme: scheme });
    await page.page.waitForTimeout(500);
    const shot = await page.page.screenshot();
    const stats = await page.page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const ctx = canvas.getContext("2d")!;
      ctx.drawImage(image, 0, 0);
      const data = ctx.getImageData(0, 0, image.width, image.height).data;
      const colours = new Set<number>();
      for (let i = 0; i < data.length; i += 4 * 7) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      const at = (x: number, y: number) => {
        const o = (y * image.width + x) * 4;
        return `rgb(${data[o]}, ${data[o + 1]}, ${data[o + 2]})`;
      };
      return { colours: colours.size, corner: at(5, 200), width: image.width, height: image.height };
    }, shot.toString("base64"));
    expect(stats.width).toBe(450);
    expect(stats.height).toBe(715);
    expect(stats.colours).toBeGreaterThan(20);
    expect(stats.corner).toBe(background);
  });
});
