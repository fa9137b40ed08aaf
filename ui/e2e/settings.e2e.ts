import type { Locator } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { CHECK_SHOWN_MS } from "../src/screens/settings/checkHold";
import type { FakeShellOptions } from "../src/testing/fakeShell";

import { pageSession, setShellFailure, shellCalls, type OpenedPage } from "./harness";
import { saveScreenshot, settled } from "./screenshots";
import { fakeUpdateServerForFile } from "./updateServer";

const session = pageSession();
const updateServer = fakeUpdateServerForFile();
// Loopback, so that nothing could ever leave the machine.
const WEBSITE = "http://127.0.0.1:9";

async function boot(
  storage: Record<string, string> = {},
  shell: FakeShellOptions = {},
): Promise<OpenedPage> {
  const page = await session.open({
    storage: { "app.locale": "en_US", ...storage },
    shell: { settings: { websiteUrl: WEBSITE }, ...shell },
  });
  await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
  await page.page.getByTestId("tab-settings").click();
  await page.page.getByTestId("screen-settings").waitFor();
  return page;
}

async function calls(page: OpenedPage, cmd: string): Promise<Record<string, unknown>[]> {
  return (await shellCalls(page)).filter((call) => call.cmd === cmd).map((call) => call.args);
}

function stored(page: OpenedPage, key: string): Promise<string | null> {
  return page.page.evaluate((name) => localStorage.getItem(name), key);
}

async function vpnSetting(page: OpenedPage, field: string): Promise<unknown> {
  const text = await stored(page, "vpn.settings");
  return text === null ? undefined : (JSON.parse(text) as Record<string, unknown>)[field];
}

function row(page: OpenedPage, id: string): Locator {
  return page.page.getByTestId(`settings-${id}`);
}

/** Chooses the language in the language row's sheet. */
async function chooseLanguage(page: OpenedPage, language: string): Promise<void> {
  await row(page, "language").click();
  await page.page.getByTestId(`settings-language-sheet-option-${language}`).click();
}

function switchOf(page: OpenedPage, id: string): Promise<string | null> {
  return row(page, `${id}-switch`).getAttribute("aria-checked");
}

async function visibleText(page: OpenedPage, text: string): Promise<boolean> {
  return page.page.getByText(text, { exact: true }).first().isVisible();
}

describe("the settings screen", () => {
  let page: OpenedPage;

  beforeAll(async () => {
    page = await boot();
  });
  afterAll(() => page.close());

  it("shows every row of this host in order", async () => {
    const ids = await page.page
      .locator('[data-testid^="settings-"]')
      .evaluateAll((els) => els.map((el) => el.getAttribute("data-testid")));
    const rows = ids.filter(
      (id): id is string =>
        id !== null &&
        !/-(switch|value|title|info|label)$/.test(id) &&
        !id.startsWith("settings-section"),
    );
    expect(rows).toEqual([
      "settings-theme",
      "settings-language",
      "settings-autostart",
      "settings-auto-connect",
      "settings-window-mode",
      "settings-auto-server",
      "settings-local-network",
      "settings-dns-filters",
      "settings-crash-reporting",
      "settings-update",
      "settings-help-center",
      "settings-about",
    ]);
  });

  it("switched start at login on once at the first launch", async () => {
    await expect.poll(() => switchOf(page, "autostart")).toBe("true");
    expect(await calls(page, "plugin:autostart|enable")).toHaveLength(1);
    expect(await stored(page, "autostart.initialized")).toBe("true");
    await row(page, "autostart-switch").click();
    await expect.poll(() => switchOf(page, "autostart")).toBe("false");
    expect(await calls(page, "plugin:autostart|disable")).toHaveLength(1);
  });

  it("chooses the theme and the language in their sheets", async () => {
    await row(page, "theme").click();
    await page.page.getByTestId("settings-theme-sheet-option-light").click();
    await expect.poll(() => stored(page, "theme.preference")).toBe("light");
    await expect.poll(() => row(page, "theme-value").innerText()).toBe("Light");

    await chooseLanguage(page, "de_DE");
    await expect.poll(() => row(page, "language-value").innerText()).toBe("Deutsch");
    await expect
      .poll(async () => (await calls(page, "set_tray_language")).at(-1))
      .toEqual({
        lang: "de_DE",
      });
    await chooseLanguage(page, "en_US");
    await expect.poll(() => stored(page, "app.locale")).toBe("en_US");
    await row(page, "theme").click();
    await page.page.getByTestId("settings-theme-sheet-option-dark").click();
    await expect.poll(() => stored(page, "theme.preference")).toBe("dark");
  });

  it("flips the VPN settings", async () => {
    await row(page, "auto-connect-switch").click();
    await expect.poll(() => vpnSetting(page, "autoConnect")).toBe(true);
    await row(page, "auto-server-switch").click();
    await expect.poll(() => vpnSetting(page, "autoServer")).toBe(false);
    expect(await switchOf(page, "local-network")).toBe("true");
    await row(page, "local-network-switch").click();
    await expect.poll(() => calls(page, "vpn_set_allow_local_network")).toEqual([{ allow: false }]);
    await expect.poll(() => switchOf(page, "local-network")).toBe("false");
  });

  it("explains the local network in its sheet", async () => {
    await row(page, "local-network-info").click();
    await expect.poll(() => visibleText(page, "Local network")).toBe(true);
    await page.page.getByTestId("settings-local-network-sheet-close").click();
    await expect.poll(() => page.page.getByTestId("settings-local-network-sheet").count()).toBe(0);
  });

  it("toggles a DNS filter with all six switches", async () => {
    await row(page, "dns-filters").click();
    await page.page.getByTestId("settings-dns-trackers-switch").click();
    await expect
      .poll(() => calls(page, "vpn_set_dns_filters"))
      .toEqual([
        {
          filters: {
            ads: false,
            trackers: true,
            malware: false,
            adult: false,
            gambling: false,
            social: false,
          },
        },
      ]);
    await expect
      .poll(() => row(page, "dns-trackers-switch").getAttribute("aria-checked"))
      .toBe("true");
    await page.page
      .getByTestId("settings-dns-sheet-backdrop")
      .click({ position: { x: 20, y: 20 } });
    await expect.poll(() => row(page, "dns-filters-value").innerText()).toBe("1 active");
  });

  it("switches the window mode, stores it and tells the window chrome", async () => {
    expect(await calls(page, "get_window_mode")).not.toHaveLength(0);
    expect(await switchOf(page, "window-mode")).toBe("false");
    await row(page, "window-mode-switch").click();
    await expect.poll(() => calls(page, "set_window_mode")).toEqual([{ mode: "window" }]);
    expect(await stored(page, "window.mode")).toBe("window");
    await expect.poll(() => page.page.locator("#window-drag-region").count()).not.toBe(0);
    await row(page, "window-mode-switch").click();
    await expect.poll(() => page.page.locator("#window-drag-region").count()).toBe(0);
    expect(await stored(page, "window.mode")).toBe("tray");
  });

  it("switches crash reporting through the native side and its mirror", async () => {
    expect(await switchOf(page, "crash-reporting")).toBe("true");
    await row(page, "crash-reporting-switch").click();
    await expect.poll(() => calls(page, "vpn_set_crash_reporting")).toEqual([{ enabled: false }]);
    await expect.poll(() => switchOf(page, "crash-reporting")).toBe("false");
    expect(await stored(page, "privacy.crashReporting")).toBe("false");
  });

  it("checks for a program update and shows a failed check", async () => {
    const before = (await calls(page, "plugin:updater|check")).length;
    await expect.poll(() => row(page, "update-label").innerText()).toBe("Check for updates");
    await setShellFailure(page, "plugin:updater|check", "no update server");
    await row(page, "update").click();
    await expect.poll(() => row(page, "update-value").innerText()).toBe("Update failed");
    expect(await calls(page, "plugin:updater|check")).toHaveLength(before + 1);
    await setShellFailure(page, "plugin:updater|check", null);
    await row(page, "update").click();
    await expect.poll(() => row(page, "update-value").count()).toBe(0);
  });

  it("opens the help and about pages of the web site", async () => {
    await row(page, "help-center").click();
    await row(page, "about").click();
    await expect
      .poll(() => calls(page, "plugin:shell|open"))
      .toEqual([{ path: `${WEBSITE}/faq` }, { path: `${WEBSITE}/about` }]);
  });

  it("five presses on the Support title show the diagnostics row", async () => {
    const title = page.page.getByTestId("settings-section-support-title");
    for (let press = 0; press < 3; press++) await title.click();
    await expect
      .poll(() => visibleText(page, "2 more taps to toggle developer settings"))
      .toBe(true);
    expect(await row(page, "diagnostics").count()).toBe(0);
    await title.click();
    await title.click();
    await expect.poll(() => row(page, "diagnostics").count()).toBe(1);
    expect(await stored(page, "settings.devMode")).toBe("true");
  });

  it("syncs the DNS filters and local network from the service when it gains focus", async () => {
    await page.page.getByTestId("tab-home").click();
    const before = (await calls(page, "vpn_get_dns_filters")).length;
    await page.page.getByTestId("tab-settings").click();
    await expect
      .poll(async () => (await calls(page, "vpn_get_dns_filters")).length)
      .toBe(before + 1);
    expect(await calls(page, "vpn_get_allow_local_network")).not.toHaveLength(0);
  });
});

describe("the settings screen with failing commands", () => {
  it("keeps working and leaves each failed value as it was", async () => {
    const page = await boot({ "autostart.initialized": "true" }, { model: { autostart: true } });
    await expect.poll(() => switchOf(page, "crash-reporting")).toBe("true");
    await expect.poll(() => switchOf(page, "window-mode")).toBe("false");
    for (const cmd of [
      "plugin:autostart|disable",
      "set_window_mode",
      "vpn_set_crash_reporting",
      "vpn_set_allow_local_network",
      "vpn_set_dns_filters",
    ]) {
      await setShellFailure(page, cmd, "Daemon not connected");
    }
    await row(page, "autostart-switch").click();
    await row(page, "window-mode-switch").click();
    await row(page, "crash-reporting-switch").click();
    await row(page, "local-network-switch").click();
    await row(page, "dns-filters").click();
    await page.page.getByTestId("settings-dns-ads-switch").click();
    await page.page.getByTestId("settings-dns-sheet-close").click();
    await expect.poll(async () => (await calls(page, "vpn_set_crash_reporting")).length).toBe(1);

    expect(await switchOf(page, "autostart")).toBe("true");
    expect(await switchOf(page, "window-mode")).toBe("false");
    expect(await stored(page, "window.mode")).toBeNull();
    expect(await switchOf(page, "crash-reporting")).toBe("true");
    expect(await stored(page, "privacy.crashReporting")).toBe("true");
    // The page keeps the user's choice; the service gets it at its next sync.
    expect(await vpnSetting(page, "allowLocalNetwork")).toBe(false);
    // Still answering presses.
    await row(page, "auto-server-switch").click();
    await expect.poll(() => vpnSetting(page, "autoServer")).toBe(false);
    expect(page.console.filter((line) => line.startsWith("pageerror"))).toEqual([]);
  });
});

describe("the update row against the program update server", () => {
  /** The self-update checks the server has had, the held ones counted as they arrive. */
  const checksAnswered = async () => Number(await updateServer().control("requests"));
  const label = (page: OpenedPage) => row(page, "update-label").innerText();

  /** A page whose program update asks the server; its check at start has been answered. */
  async function bootAgainstServer(): Promise<{ page: OpenedPage; before: number }> {
    const server = updateServer();
    await server.control("fault release no-update");
    const before = await checksAnswered();
    const page = await session.open({
      storage: { "app.locale": "en_US" },
      shell: {
        settings: { websiteUrl: WEBSITE },
        model: { updateEndpoint: server.releaseCheckUrl },
      },
      forwardHttp: true,
    });
    await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
    await page.page.getByTestId("tab-settings").click();
    await expect.poll(checksAnswered).toBe(before + 1);
    await expect.poll(() => label(page)).toBe("Check for updates");
    return { page, before: before + 1 };
  }

  it.each([
    // What the server makes of a held check once it lets it go, and what the row then shows.
    { found: "none", release: "fault release no-update", title: "Check for updates", value: null },
    {
      found: "an update",
      release: "release 2.0.0 notes=Quicker start",
      title: "Update available",
      value: "v2.0.0",
    },
  ])("shows the check while it runs, then $found", async ({ release, title, value }) => {
    const server = updateServer();
    const { page, before } = await bootAgainstServer();
    await server.control("fault release hold");
    await row(page, "update").click();
    await expect.poll(checksAnswered).toBe(before + 1);
    await expect.poll(() => label(page)).toBe("Checking for updates...");
    expect(await row(page, "update-value").count()).toBe(0);

    await server.control(release);
    await expect.poll(() => label(page)).toBe(title);
    if (value === null) expect(await row(page, "update-value").count()).toBe(0);
    else await expect.poll(() => row(page, "update-value").innerText()).toBe(value);
    expect(await checksAnswered()).toBe(before + 2);
    await server.control("fault release no-update");
  });

  it("keeps a check answered at once in sight a moment, then shows that none was found", async () => {
    const { page, before } = await bootAgainstServer();
    // Every text the row's title shows from the press on, with the page's time.
    await row(page, "update-label").evaluate((title) => {
      const seen: [string, number][] = [];
      (window as unknown as { __titles: typeof seen }).__titles = seen;
      new MutationObserver(() => seen.push([title.textContent ?? "", performance.now()])).observe(
        title,
        { subtree: true, childList: true, characterData: true },
      );
      title
        .closest('[data-testid="settings-update"]')
        ?.addEventListener("pointerdown", () => seen.push(["(press)", performance.now()]), {
          capture: true,
        });
    });
    await row(page, "update").click();
    await expect.poll(checksAnswered).toBe(before + 1);
    await expect
      .poll(
        async () =>
          (
            await page.page.evaluate(
              () => (window as unknown as { __titles: [string, number][] }).__titles,
            )
          ).at(-1)?.[0],
      )
      .toBe("Check for updates");
    const seen = await page.page.evaluate(
      () => (window as unknown as { __titles: [string, number][] }).__titles,
    );
    // Each text once, as it changes.
    const shown = seen.filter(([text], i) => i === 0 || text !== seen[i - 1][0]);
    expect(shown.map(([text]) => text)).toEqual([
      "(press)",
      "Checking for updates...",
      "Check for updates",
    ]);
    expect(shown[2][1] - shown[0][1]).toBeGreaterThanOrEqual(CHECK_SHOWN_MS);
    expect(await row(page, "update-value").count()).toBe(0);
  });
});

describe("the section headings in capitals", () => {
  const heading = (page: OpenedPage, section: string) =>
    page.page.getByTestId(`settings-section-${section}-heading`).innerText();

  it.each([
    ["tr_TR", "GİZLİLİK", "BAĞLANTI"],
    ["de_DE", "DATENSCHUTZ", "VERBINDUNG"],
    ["en_US", "PRIVACY", "CONNECTION"],
  ])("follow the casing of %s: %s, %s", async (language, privacy, connection) => {
    const page = await boot({ "app.locale": language });
    expect(await heading(page, "privacy")).toBe(privacy);
    expect(await heading(page, "connection")).toBe(connection);
  });

  it("follow a change of language at once", async () => {
    const page = await boot();
    expect(await heading(page, "privacy")).toBe("PRIVACY");
    await chooseLanguage(page, "tr_TR");
    await expect.poll(() => heading(page, "privacy")).toBe("GİZLİLİK");
    await chooseLanguage(page, "en_US");
    await expect.poll(() => heading(page, "privacy")).toBe("PRIVACY");
  });
});

describe("pictures of the settings list under the glass", () => {
  it.each(
    (["dark", "light"] as const).flatMap((mode) =>
      ["de_DE", "en_US", "tr_TR"].map((language) => [mode, language] as const),
    ),
  )("in %s mode, in %s, scrolled under the header", async (mode, language) => {
    const page = await session.open({
      colorScheme: mode,
      storage: { "app.locale": language },
      shell: { settings: { websiteUrl: WEBSITE } },
    });
    await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
    await page.page.getByTestId("tab-settings").click();
    await page.page.getByTestId("screen-settings").waitFor();
    await page.page.mouse.move(225, 400);
    await page.page.mouse.wheel(0, 240);
    // The rows under the header have moved once the window-mode row sits right under it.
    await expect
      .poll(async () => (await row(page, "window-mode").boundingBox())?.y ?? 0)
      .toBeLessThan(120);
    await settled(row(page, "window-mode"));
    await saveScreenshot(page.page, `settings-scrolled-${mode}-${language}`);
  });
});
