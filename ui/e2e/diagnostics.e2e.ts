import { describe, expect, it } from "vitest";

import type { UiLogEntry } from "../src/shell/commands";

import { pageSession, type OpenedPage } from "./harness";
import { saveScreenshot, settled } from "./screenshots";

const session = pageSession();

const NOW = Date.now();
const DAEMON_LOGS: UiLogEntry[] = [
  {
    timestamp: NOW - 3000,
    level: "INFO",
    target: "zuvo_daemon::tunnel::wireguard",
    message: "Tunnel ready",
  },
  { timestamp: NOW - 2000, level: "WARNING", target: "zuvo_daemon::dns", message: "Resolver slow" },
  { timestamp: NOW - 1000, level: "critical", target: "daemon", message: "Odd level" },
];

type FakeOnPage = { __ZUVO__: { model: { daemonLogs: UiLogEntry[] } } };

function openWithDevMode(locale: string): Promise<OpenedPage> {
  return session.open({
    storage: { "app.locale": locale, "settings.devMode": "true" },
    shell: { model: { daemonLogs: DAEMON_LOGS } },
  });
}

async function openDiagnostics(locale: string): Promise<OpenedPage> {
  const page = await openWithDevMode(locale);
  await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
  await page.page.getByTestId("tab-settings").click();
  await page.page.getByTestId("settings-diagnostics").click();
  await page.page.getByTestId("screen-diagnostics").waitFor();
  // The clipboard as the page writes it.
  await page.page.evaluate(() => {
    const copied: string[] = [];
    (window as unknown as { __copied: string[] }).__copied = copied;
    navigator.clipboard.writeText = async (text: string) => void copied.push(text);
  });
  return page;
}

const copied = (page: OpenedPage) =>
  page.page.evaluate(() => (window as unknown as { __copied: string[] }).__copied);

const count = async (page: OpenedPage) =>
  (await page.page.getByTestId("diagnostics-count").innerText()).trim();

describe("the diagnostics screen", () => {
  it("shows the stores' metadata and copies it", async () => {
    const page = await openDiagnostics("en_US");
    const infos = page.page.getByTestId("diagnostics-infos");
    await expect
      .poll(async () => (await infos.innerText()).includes('"runlevel": "running"'))
      .toBe(true);
    const text = await infos.innerText();
    expect(Object.keys(JSON.parse(text))).toEqual(expect.arrayContaining(["root", "log", "i18n"]));
    await infos.click();
    await expect.poll(() => copied(page)).toHaveLength(1);
    expect(JSON.parse((await copied(page))[0])).toEqual(JSON.parse(text));
    await expect.poll(() => page.page.getByText("Copied to clipboard").count()).toBe(1);
  });

  it("merges, filters and copies the logs, and picks up new service lines", async () => {
    const page = await openDiagnostics("en_US");
    await page.page.getByTestId("diagnostics-filter-daemon").click();
    await expect.poll(() => count(page)).toBe("Logs (3)");
    // Drawn oldest at the top, newest at the bottom.
    const shown = await page.page.getByTestId("diagnostics-entry").evaluateAll((els) =>
      els
        .map((el) => [el.getBoundingClientRect().top, (el as HTMLElement).innerText] as const)
        .sort((a, b) => a[0] - b[0])
        .map(([, text]) => text),
    );
    expect(shown.map((entry) => entry.split("\n")[0].split(" ").slice(1).join(" "))).toEqual([
      "DAEMON INFO wireguard",
      "DAEMON WARN dns",
      "DAEMON LOG daemon",
    ]);

    await page.page.getByTestId("diagnostics-filter-errors").click();
    await expect.poll(async () => (await count(page)).startsWith("Logs (")).toBe(true);
    await page.page.getByTestId("diagnostics-copy").click();
    await expect.poll(() => copied(page)).toHaveLength(1);
    const lines = (await copied(page))[0].split("\n");
    expect(lines.every((line) => / (WARN|ERROR) \[/.test(line))).toBe(true);
    expect(lines).toContainEqual(
      expect.stringMatching(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d DAEMON WARN \[dns\] Resolver slow$/),
    );

    await page.page.getByTestId("diagnostics-filter-all").click();
    await page.page.getByTestId("diagnostics-filter-app").click();
    await expect
      .poll(async () => Number(/\((\d+)\)/.exec(await count(page))?.[1]))
      .toBeGreaterThan(0);

    await page.page.getByTestId("diagnostics-filter-daemon").click();
    await page.page.evaluate(
      (line) => {
        (window as unknown as FakeOnPage).__ZUVO__.model.daemonLogs.push(line);
      },
      { timestamp: Date.now(), level: "error", target: "zuvo_daemon::ipc", message: "Late line" },
    );
    await expect.poll(() => count(page), { timeout: 20_000 }).toBe("Logs (4)");
    await page.page.getByTestId("diagnostics-refresh").click();
    await expect.poll(() => count(page)).toBe("Logs (4)");
  });
});

describe("pictures of the screens", () => {
  it.each(["de_DE", "en_US", "tr_TR"])("in %s", async (locale) => {
    const page = await openWithDevMode(locale);
    // A picture once the element that moves in last has come to rest.
    const shot = async (name: string, moving: string) => {
      await settled(page.page.getByTestId(moving).first());
      await saveScreenshot(page.page, `${name}-${locale}`);
    };
    await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
    await page.page.getByTestId("tab-settings").click();
    await page.page.getByTestId("screen-settings").waitFor();
    await shot("settings", "screen-settings");
    await page.page.getByTestId("settings-about").scrollIntoViewIfNeeded();
    await shot("settings-end", "settings-about");
    await page.page.getByTestId("settings-dns-filters").click();
    await page.page.getByTestId("settings-dns-social").waitFor();
    await shot("settings-dns-filters", "settings-dns-social");
    await page.page.getByTestId("settings-dns-sheet-close").click();
    await page.page.getByTestId("settings-dns-sheet").waitFor({ state: "detached" });
    await page.page.getByTestId("settings-diagnostics").click();
    await page.page.getByTestId("screen-diagnostics").waitFor();
    await shot("diagnostics-infos", "screen-diagnostics");
    await page.page.getByTestId("diagnostics-filter-all").click();
    await page.page.getByTestId("diagnostics-entry").first().waitFor();
    await shot("diagnostics-logs", "diagnostics-entry");
    await page.page.goto(new URL("kill-switch", page.page.url()).href);
    await page.page.getByTestId("screen-kill-switch").waitFor();
    await shot("kill-switch", "screen-kill-switch");
  });
});
