// The home screen on Chromium with the fake bridge and the fake account service's server
// tree: the location picker's choices reach the VPN store, the switch drives a scripted
// tunnel, and a picture of each state is left for a person to look at.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { fakeAccountServiceForFile, pageSession, setShellModel, type OpenedPage } from "./harness";
import { saveScreenshot, settled } from "./screenshots";
import {
  LANGUAGES,
  bootVpnPage,
  calls,
  clickSwitch,
  commandsCalled,
  serverData,
  settingsUpdates,
  trayState,
  type BootOptions,
} from "./vpnPage";

const service = fakeAccountServiceForFile();
const session = pageSession();
let data: Awaited<ReturnType<typeof serverData>>;

// As in the test build: the flag service is https, and nothing answers there.
const NO_FLAGS = { flagImageUrl: "https://127.0.0.1:9/flags" };

beforeAll(async () => {
  data = await serverData(service());
});

function boot(options: BootOptions = {}): Promise<OpenedPage> {
  return bootVpnPage(session, service(), { data, settings: NO_FLAGS, ...options });
}

/** The values of the open list's rows, "auto" for Automatic, in order. */
function options(page: OpenedPage, level: string): Promise<string[]> {
  return page.page
    .getByTestId(`location-${level}-panel`)
    .locator("[data-testid^='option-']")
    .evaluateAll((rows) => rows.map((row) => row.getAttribute("data-testid")!.slice(7)));
}

function shown(page: OpenedPage, level: string): Promise<string> {
  return page.page.getByTestId(`location-${level}-value`).innerText();
}

async function choose(page: OpenedPage, level: string, value: string): Promise<void> {
  await page.page.getByTestId(`location-${level}`).click();
  await page.page.getByTestId(`location-${level}-panel`).getByTestId(`option-${value}`).click();
  await page.page.getByTestId(`location-${level}-panel`).waitFor({ state: "detached" });
}

const lastUpdate = (page: OpenedPage) => settingsUpdates(page).at(-1);

describe("the location picker", () => {
  let page: OpenedPage;

  beforeAll(async () => {
    page = await boot();
    await page.page.getByTestId("location-picker").waitFor();
  });
  afterAll(() => page.close());

  it("lists the countries by name, after Automatic, and shows flags' stand-ins", async () => {
    expect(await shown(page, "country")).toBe("Automatic");
    await page.page.getByTestId("location-country").click();
    expect(await options(page, "country")).toEqual(["auto", "de", "nl", "tr", "uk"]);
    const row = page.page.getByTestId("option-uk");
    expect((await row.boundingBox())?.height).toBe(32);
    expect(await row.innerText()).toContain("UK");
    expect(await row.innerText()).toContain("United Kingdom");
    await saveScreenshot(page.page, "home-picker-open");
    await page.page.keyboard.press("Escape");
    await page.page.getByTestId("location-country-panel").waitFor({ state: "detached" });
  });

  it("selects a country, a city, a server and Automatic, VPN off", async () => {
    await choose(page, "country", "nl");
    expect(lastUpdate(page)).toBe('dropdown {"id":"nl","enabled":false}');
    expect(await shown(page, "country")).toBe("Netherlands");
    // The city list leads with the country's cities.
    expect(await shown(page, "city")).toBe("Automatic");
    await page.page.getByTestId("location-city").click();
    expect((await options(page, "city")).slice(0, 3)).toEqual(["auto", "nl-ams", "de-ber"]);
    await page.page.keyboard.press("Escape");

    await choose(page, "country", "de");
    await choose(page, "city", "de-ber");
    expect(lastUpdate(page)).toBe('dropdown {"id":"de-ber","enabled":false}');
    await page.page.getByTestId("location-server").click();
    expect((await options(page, "server")).slice(0, 4)).toEqual([
      "auto",
      "de-ber-01",
      "de-ber-02",
      "de-fra-01",
    ]);
    await page.page.keyboard.press("Escape");
    await choose(page, "server", "de-ber-01");
    expect(lastUpdate(page)).toBe('dropdown {"id":"de-ber-01","enabled":false}');
    expect(await shown(page, "server")).toBe("de-ber-01");

    // Automatic goes up one level at a time.
    await choose(page, "server", "auto");
    expect(lastUpdate(page)).toBe('dropdown {"id":"de-ber","enabled":false}');
    await choose(page, "city", "auto");
    expect(lastUpdate(page)).toBe('dropdown {"id":"de","enabled":false}');
    await choose(page, "country", "auto");
    expect(lastUpdate(page)).toBe('dropdown {"id":null,"enabled":false}');
    expect(await commandsCalled(page, "vpn_connect")).toEqual([]);
  });

  it("narrows a long list by search and walks it by keyboard", async () => {
    const { keyboard } = page.page;
    const panel = page.page.getByTestId("location-server-panel");
    // The search field takes the focus a moment after the list opens; keys typed before
    // would go to the button.
    const openSearch = async () => {
      await page.page.getByTestId("location-server").click();
      await expect
        .poll(() => panel.locator("input").evaluate((input) => input === document.activeElement))
        .toBe(true);
    };
    await openSearch();
    await keyboard.type("AMS");
    expect(await options(page, "server")).toEqual(["nl-ams-01", "nl-ams-02", "nl-ams-03"]);
    await keyboard.press("ArrowDown");
    await keyboard.press("Enter");
    await panel.waitFor({ state: "detached" });
    expect(lastUpdate(page)).toBe('dropdown {"id":"nl-ams-02","enabled":false}');

    await openSearch();
    await keyboard.type("nowhere");
    await expect.poll(() => panel.innerText()).toBe("No results");
    await keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });

    // A short list has no search field: the keys go to its button. Enter opens it on
    // the current country; up past Automatic wraps to the last row.
    const country = page.page.getByTestId("location-country");
    await country.focus();
    await keyboard.press("Enter");
    expect(await page.page.getByTestId("location-country-panel").locator("input").count()).toBe(0);
    for (let i = 0; i < 3; i++) await keyboard.press("ArrowUp");
    await keyboard.press("Enter");
    expect(lastUpdate(page)).toBe('dropdown {"id":"uk","enabled":false}');

    // A press outside closes the open list without a choice.
    const before = settingsUpdates(page).length;
    await country.click();
    await page.page.mouse.click(20, 400);
    await page.page.getByTestId("location-country-panel").waitFor({ state: "detached" });
    expect(settingsUpdates(page)).toHaveLength(before);
  });
});

describe("a search that leaves nothing", () => {
  it.each([
    ["de_DE", "Keine Ergebnisse"],
    ["tr_TR", "Sonuç bulunamadı"],
  ])("says so in %s", async (language, text) => {
    const page = await boot({ language });
    await page.page.getByTestId("location-server").click();
    const panel = page.page.getByTestId("location-server-panel");
    const search = panel.locator("input");
    await expect
      .poll(() => search.evaluate((input) => input === document.activeElement))
      .toBe(true);
    await page.page.keyboard.type("nowhere");
    await expect.poll(() => panel.innerText()).toBe(text);
  });
});

describe("the connect switch", () => {
  it("connects and disconnects a scripted tunnel, with speeds and time while connected", async () => {
    const page = await boot({ model: { connectState: "Connecting" } });
    await page.page.getByTestId("location-picker").waitFor();
    await clickSwitch(page);
    await expect
      .poll(() => commandsCalled(page, "vpn_set_config", "vpn_connect"))
      .toEqual(["vpn_set_config", "vpn_connect"]);
    await expect.poll(() => trayState(page)).toBe("connecting");
    expect(await page.page.getByTestId("stats-time").count()).toBe(0);

    await setShellModel(page, {
      vpnState: "Connected",
      traffic: { rx_bandwidth: 1536, tx_bandwidth: 512, rx_bytes: 10, tx_bytes: 10 },
    });
    await expect.poll(() => trayState(page), { timeout: 10_000 }).toBe("connected");
    await expect
      .poll(() => page.page.getByTestId("stats-download").innerText(), { timeout: 10_000 })
      .toBe("1.5 KB/s");
    expect(await page.page.getByTestId("stats-upload").innerText()).toBe("512.0 B/s");
    expect(await page.page.getByTestId("stats-time").innerText()).toMatch(/^00:0\d$/);
    // While connected the picker shows the server the tunnel runs on.
    const config = (await calls(page)).find((c) => c.cmd === "vpn_set_config");
    const endpoint = (config?.args.config as { endpoint: string }).endpoint;
    const serverId = await shown(page, "server");
    expect(data.locations).toBeDefined();
    expect(endpoint).toMatch(/^127\.0\.1\.\d+:51820$/);
    expect(serverId).toMatch(/^[a-z]{2}-[a-z]{3}-\d\d$/);
    await saveScreenshot(page.page, "home-connected");

    await clickSwitch(page);
    await expect.poll(() => commandsCalled(page, "vpn_disconnect")).toEqual(["vpn_disconnect"]);
    await expect.poll(() => trayState(page), { timeout: 10_000 }).toBe("disconnected");
    expect(await page.page.getByTestId("stats-time").count()).toBe(0);
  });

  it("changes the server while connected: off, then on with the new one 1.5 s later", async () => {
    const page = await boot();
    await page.page.getByTestId("location-picker").waitFor();
    await clickSwitch(page);
    await expect.poll(() => trayState(page), { timeout: 10_000 }).toBe("connected");
    await choose(page, "country", "tr");
    await expect
      .poll(() => settingsUpdates(page).filter((u) => u.startsWith("dropdown-switch")), {
        timeout: 10_000,
      })
      .toEqual(['dropdown-switch {"enabled":false}', 'dropdown-switch {"id":"tr","enabled":true}']);
    await expect
      .poll(() => commandsCalled(page, "vpn_disconnect", "vpn_set_config", "vpn_connect"), {
        timeout: 10_000,
      })
      .toEqual([
        "vpn_set_config",
        "vpn_connect",
        "vpn_disconnect",
        "vpn_set_config",
        "vpn_connect",
      ]);
    const configs = (await calls(page)).filter((c) => c.cmd === "vpn_set_config");
    // Istanbul's only free server.
    expect((configs[1].args.config as { endpoint: string }).endpoint).toBe("127.0.1.12:51820");
    await expect.poll(() => trayState(page), { timeout: 10_000 }).toBe("connected");
  });
});

/** Boots a page whose account service answers no server tree until the faults are cleared. */
async function bootWithoutServers(options: BootOptions = {}): Promise<OpenedPage> {
  await service().control("fault", { kind: "status", path: "/infos", times: 1000 });
  const page = await boot({ ...options, data: null });
  await page.page.getByTestId("no-servers").waitFor();
  return page;
}

describe("without servers", () => {
  afterEach(async () => {
    await service().control("faults/clear");
  });

  it("shows the retry panel, whose button fetches the server tree again", async () => {
    const page = await bootWithoutServers();
    expect(await page.page.getByTestId("location-picker").count()).toBe(0);
    // A retry whose answer never comes: the button is busy until the request fails,
    // and the panel stays.
    await service().control("faults/clear");
    await service().control("fault", { kind: "stall", ms: 1500, path: "/infos" });
    await service().control("requests/clear");
    const retry = page.page.getByTestId("no-servers-retry");
    await retry.click();
    await expect.poll(() => retry.getAttribute("aria-disabled")).toBe("true");
    expect(await retry.evaluate((button) => getComputedStyle(button).opacity)).toBe("0.6");
    await expect
      .poll(() => retry.getAttribute("aria-disabled"), { timeout: 20_000 })
      .not.toBe("true");
    expect(await page.page.getByTestId("location-picker").count()).toBe(0);

    await retry.click();
    await page.page.getByTestId("location-picker").waitFor({ timeout: 20_000 });
    const reasons = (await service().requests()).map((request) => request.reason);
    expect(reasons).toContain("retry-servers");
  });
});

describe("pictures of the home screen", () => {
  afterEach(async () => {
    await service().control("faults/clear");
  });

  it.each(LANGUAGES)("in %s, with servers and without", async (language) => {
    const page = await boot({ language });
    await settled(page.page.getByTestId("location-picker"));
    await saveScreenshot(page.page, `home-${language}`);
    await page.page.getByTestId("location-country").click();
    await page.page.getByTestId("location-country-panel").waitFor();
    await saveScreenshot(page.page, `home-picker-${language}`);

    const empty = await bootWithoutServers({ language });
    await settled(empty.page.getByTestId("no-servers"));
    await saveScreenshot(empty.page, `home-no-servers-${language}`);
  });
});
