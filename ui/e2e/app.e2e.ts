import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { FakeShellOptions } from "../src/testing/fakeShell";

import {
  emitShellEvent as emit,
  pageSession,
  shellCalls as calls,
  type OpenedPage,
} from "./harness";

const session = pageSession();

async function boot(options: Parameters<typeof session.open>[0] = {}): Promise<OpenedPage> {
  const page = await session.open(options);
  await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
  return page;
}

async function headerText(page: OpenedPage): Promise<string> {
  return (await page.page.getByTestId("tab-header-centre").innerText()).trim();
}

async function selectedTab(page: OpenedPage): Promise<string | null> {
  for (const tab of ["home", "speedtest", "settings"]) {
    if ((await page.page.getByTestId(`tab-${tab}`).getAttribute("aria-selected")) === "true")
      return tab;
  }
  return null;
}

async function screenStats(page: OpenedPage) {
  const shot = await page.page.screenshot();
  return page.page.evaluate(async (png) => {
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
    for (let i = 0; i < data.length; i += 4 * 7)
      colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    const o = (200 * image.width + 5) * 4;
    return {
      colours: colours.size,
      background: `rgb(${data[o]}, ${data[o + 1]}, ${data[o + 2]})`,
      width: image.width,
      height: image.height,
    };
  }, shot.toString("base64"));
}

/** Waits until the whole window is drawn: its size, many colours, on this background. */
async function expectPainted(page: OpenedPage, background: string) {
  await expect
    .poll(async () => {
      const stats = await screenStats(page);
      return { size: [stats.width, stats.height], drawn: stats.colours > 20, ...stats };
    })
    .toMatchObject({ size: [450, 715], drawn: true, background });
}

async function swipe(page: OpenedPage, dx: number) {
  const { mouse } = page.page;
  await mouse.move(300, 300);
  await mouse.down();
  for (let step = 1; step <= 10; step++) await mouse.move(300 + (dx * step) / 10, 300);
  await mouse.up();
  await page.page.waitForTimeout(300);
}

// One booted page (Turkish, dark) walks through the shell-facing behaviour in order.
describe("a booted page inside the fake shell", () => {
  let page: OpenedPage;

  beforeAll(async () => {
    page = await boot({ storage: { "app.locale": "tr_TR" } });
  });
  afterAll(() => page.close());

  it("boots to the home tab, painted dark, without a policy violation", async () => {
    expect(await selectedTab(page)).toBe("home");
    await expectPainted(page, "rgb(26, 31, 38)");
    expect(await page.violations()).toEqual([]);
    const bad = page.console.filter((m) =>
      /Content Security Policy|Refused to|pageerror|unsafe-eval/i.test(m),
    );
    expect(bad).toEqual([]);
  });

  it("registers the three tray languages, then selects the current one", async () => {
    await expect
      .poll(async () => (await calls(page)).some((c) => c.cmd === "set_tray_language"))
      .toBe(true);
    const tray = (await calls(page)).filter(
      (c) => c.cmd === "register_tray_translations" || c.cmd === "set_tray_language",
    );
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

  it("switches tabs by pressing them, with the header following", async () => {
    await page.page.getByTestId("tab-speedtest").click();
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await expect.poll(() => headerText(page)).toBe("Hız Testi");
    await page.page.getByTestId("tab-settings").click();
    await expect.poll(() => selectedTab(page)).toBe("settings");
    await expect.poll(() => headerText(page)).toBe("Ayarlar");
    await page.page.getByTestId("tab-home").click();
    await expect.poll(() => selectedTab(page)).toBe("home");
  });

  it("swipes between the visible tabs and stops at the ends", async () => {
    await swipe(page, -120);
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await swipe(page, -120);
    await expect.poll(() => selectedTab(page)).toBe("settings");
    await swipe(page, -120);
    expect(await selectedTab(page)).toBe("settings");
    await swipe(page, 120);
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await swipe(page, -20);
    expect(await selectedTab(page)).toBe("speedtest");
  });

  it("opens the speed-test and settings tabs on tray-navigate", async () => {
    await page.page.getByTestId("tab-home").click();
    await expect.poll(() => selectedTab(page)).toBe("home");
    await emit(page, "tray-navigate", "/speedtest");
    await expect.poll(() => selectedTab(page)).toBe("speedtest");
    await emit(page, "tray-navigate", "/settings");
    await expect.poll(() => selectedTab(page)).toBe("settings");
  });

  it("the close button hides the window, then tells the tray", async () => {
    expect(await page.page.locator("#window-drag-region").count()).toBe(0);
    // Every header has its own button at the same spot; a click lands on the top one.
    await page.page.mouse.click(432, 18);
    await expect
      .poll(async () =>
        (await calls(page))
          .filter((c) => c.cmd === "plugin:window|hide" || c.cmd === "set_window_visible_cmd")
          .map((c) => c.cmd),
      )
      .toEqual(["plugin:window|hide", "set_window_visible_cmd"]);
    const visible = (await calls(page)).find((c) => c.cmd === "set_window_visible_cmd");
    expect(visible?.args).toEqual({ visible: false });
  });
});

describe("the glass in the browser", () => {
  /** The element's blur, and the colour of its first layer (the surface's own, if any). */
  const glass = (page: OpenedPage, id: string) =>
    page.page.getByTestId(id).evaluate((element) => ({
      filter: getComputedStyle(element).backdropFilter,
      layer: element.firstElementChild
        ? getComputedStyle(element.firstElementChild).backgroundColor
        : null,
    }));

  it.each([
    ["dark", "rgba(30, 35, 42, 0.75)"],
    ["light", "rgba(255, 255, 255, 0.7)"],
  ] as const)(
    "blurs the header, the tab bar and the result boxes in %s mode",
    async (mode, bar) => {
      const page = await boot({ colorScheme: mode, storage: { "app.locale": "en_US" } });
      expect((await glass(page, "header-bar")).filter).toContain("blur(16px)");
      // The bar's own colour lies over the blur's tint, as its own layer.
      expect(await glass(page, "tab-bar")).toEqual({
        filter: "saturate(1.8) blur(12px)",
        layer: bar,
      });
      await page.page.getByTestId("tab-speedtest").click();
      for (const box of ["ping", "download", "upload"])
        expect((await glass(page, `speedtest-${box}`)).filter).toContain("blur(10px)");
    },
  );
});

describe("other starts", () => {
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
    await expect
      .poll(async () => (await calls(page)).some((c) => c.cmd === "plugin:window|start_dragging"))
      .toBe(true);
  });

  it("in a plain browser adds no window chrome and paints the light theme", async () => {
    const page = await boot({ shell: null, colorScheme: "light" });
    expect(await page.page.locator("#window-close-btn").count()).toBe(0);
    await expectPainted(page, "rgb(255, 255, 255)");
    expect(await page.violations()).toEqual([]);
  });

  it("keeps a close control when the root fails to render", async () => {
    const page = await session.open({
      shell: { failures: { "listen:tray-navigate": "bridge broke" } },
    });
    await page.page.getByTestId("root-error").waitFor({ state: "attached" });
    expect(await page.page.getByTestId("root-error").innerText()).toBe(
      "An error occurred: bridge broke",
    );
    await page.page.mouse.click(432, 18);
    await expect
      .poll(async () => (await calls(page)).map((c) => c.cmd))
      .toContain("plugin:window|hide");
  });
});
