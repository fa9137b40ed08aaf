// The speed-test screen on Chromium with the fake bridge playing the native test's
// events, and the speed-test server answering the public-address trace.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  fakeAccountServiceForFile,
  pageSession,
  speedtestServerForFile,
  setShellModel,
  type OpenedPage,
} from "./harness";
import { saveScreenshot, settled } from "./screenshots";
import {
  LANGUAGES,
  bootVpnPage,
  calls,
  clickSwitch,
  commandsCalled,
  type BootOptions,
} from "./vpnPage";

const service = fakeAccountServiceForFile();
const session = pageSession();
const speedtestServer = speedtestServerForFile();

const figures = (ping: number, download?: number, upload?: number) => ({
  provider: "OVH",
  ping_ms: ping,
  ...(download === undefined ? {} : { download_mbps: download }),
  ...(upload === undefined ? {} : { upload_mbps: upload }),
});

// A test of the second provider: its ping, a download rising to 93 Mbps, an upload of 41.
const PASSING_RUN = [
  { phase: "ping" },
  { phase: "ping", provider: "Cloudflare" },
  { phase: "ping", provider: "OVH", retrying: true },
  { phase: "ping", retrying: true, ...figures(11) },
  { phase: "download", retrying: true, ...figures(11) },
  { phase: "download", retrying: true, ...figures(11, 35) },
  { phase: "download", retrying: true, ...figures(11, 80) },
  { phase: "download", retrying: true, ...figures(11, 93) },
  { phase: "upload", ...figures(11, 93) },
  { phase: "upload", ...figures(11, 93, 20) },
  { phase: "upload", ...figures(11, 93, 41) },
  { phase: "done", ...figures(11, 93, 41) },
];

const FAILING_RUN = [
  { phase: "ping" },
  { phase: "ping", provider: "Cloudflare" },
  { phase: "ping", provider: "Cloudflare", retrying: true },
  { phase: "ping", provider: "OVH", retrying: true },
  { phase: "ping", provider: "Linode", retrying: true },
  {
    phase: "error",
    provider: "Linode",
    retrying: true,
    error: "All speedtest servers unreachable",
  },
];

async function bootOnSpeedtest(options: BootOptions = {}): Promise<OpenedPage> {
  const base = speedtestServer().url;
  const page = await bootVpnPage(session, service(), {
    ...options,
    settings: {
      speedtestProviders: { Cloudflare: base, OVH: base, Linode: base },
      publicResolverUrl: base,
    },
    model: { speedtestEvents: PASSING_RUN, speedtestStepMs: 250, ...options.model },
  });
  await page.page.getByTestId("tab-speedtest").click();
  await page.page.getByTestId("speed-gauge").waitFor();
  return page;
}

const text = (page: OpenedPage, id: string) => page.page.getByTestId(id).innerText();
/** The phase line's text; empty when it shows none. */
const phase = async (page: OpenedPage) => {
  const line = page.page.getByTestId("speedtest-phase-text");
  return (await line.count()) === 0 ? "" : line.innerText();
};
const values = async (page: OpenedPage) =>
  Promise.all(["ping", "download", "upload"].map((box) => text(page, `speedtest-${box}-value`)));

/** Holds the scripted run before its event of this index, or lets it go on. */
const holdAt = (page: OpenedPage, index: number | null) =>
  setShellModel(page, { speedtestHoldAt: index });

/** The coloured pieces of the gauge's progress arc that are drawn. */
function arcColours(page: OpenedPage): Promise<string[]> {
  return page.page
    .getByTestId("speed-gauge")
    .locator("path[stroke-width='5']")
    .evaluateAll((paths) => [...new Set(paths.map((p) => p.getAttribute("stroke") ?? ""))]);
}

describe("the speed-test screen", () => {
  let page: OpenedPage;

  beforeAll(async () => {
    page = await bootOnSpeedtest();
  });
  afterAll(() => page.close());

  it("runs a test to done, with its gauge, boxes and the address it ran from", async () => {
    expect(await values(page)).toEqual(["--", "--", "--"]);
    // The run waits at each step the test looks at, however late the page draws it.
    await holdAt(page, 4);
    await clickSwitch(page);
    await expect.poll(() => phase(page)).toBe("Trying another server...");
    await holdAt(page, 7);
    await expect.poll(() => phase(page)).toBe("Download");
    await expect.poll(() => text(page, "speedtest-download-value")).toBe("80");
    // The needle has swept past the second quarter of the dial.
    await expect
      .poll(() => arcColours(page))
      .toEqual(expect.arrayContaining(["#8B8CAE", "#6B9E8A", "#6B8CAE"]));
    await holdAt(page, null);
    await expect.poll(() => phase(page)).toBe("Tested from 127.0.0.1");
    expect(await values(page)).toEqual(["11", "93", "41"]);

    const [start] = (await calls(page)).filter((c) => c.cmd === "speedtest_start");
    const config = JSON.parse(start.args.config as string);
    expect(config.providers.map((p: { name: string }) => p.name)).toEqual([
      "Cloudflare",
      "OVH",
      "Linode",
    ]);
    expect(config.providers[0].upload_url).toBe(`${speedtestServer().url}/__up`);
    await saveScreenshot(page.page, "speedtest-done");
  });

  it("keeps the score for the leaderboard", async () => {
    await page.page.getByTestId("trophy-button").click();
    const cards = page.page.getByTestId("leaderboard").getByTestId("score-card");
    await expect.poll(() => cards.count()).toBe(1);
    expect(await cards.first().innerText()).toContain("93 Mbps");
    expect(await cards.first().innerText()).toMatch(/↑41 Mbps · 11 ms$/);
    await settled(page.page.getByTestId("leaderboard"));
    await saveScreenshot(page.page, "speedtest-leaderboard");
    await page.page.getByTestId("leaderboard-close").click();
    await page.page.getByTestId("leaderboard").waitFor({ state: "detached" });
  });

  it("tries the provider that answered last first, and shows a run where all failed", async () => {
    await setShellModel(page, { speedtestEvents: FAILING_RUN });
    await clickSwitch(page);
    await expect.poll(() => phase(page)).toBe("Test failed: All speedtest servers unreachable");
    const starts = (await calls(page)).filter((c) => c.cmd === "speedtest_start");
    expect(starts).toHaveLength(2);
    const config = JSON.parse(starts[1].args.config as string);
    expect(config.providers.map((p: { name: string }) => p.name)).toEqual([
      "OVH",
      "Cloudflare",
      "Linode",
    ]);
    expect(await values(page)).toEqual(["--", "--", "--"]);
    await saveScreenshot(page.page, "speedtest-failed");
  });

  it("stops a running test, keeps its figures until the next press clears them", async () => {
    await setShellModel(page, { speedtestEvents: PASSING_RUN });
    // The run waits after its ping, so that the stop below meets it running on any machine.
    await holdAt(page, 4);
    await clickSwitch(page);
    await expect.poll(() => text(page, "speedtest-ping-value")).toBe("11");
    // The start also cancels the run before it when that one has not answered yet.
    const cancelsBefore = (await commandsCalled(page, "speedtest_cancel")).length;
    await clickSwitch(page);
    await expect
      .poll(async () => (await commandsCalled(page, "speedtest_cancel")).length)
      .toBe(cancelsBefore + 1);
    expect(await phase(page)).toBe("");
    // Longer than the click target's pause between presses, and than two events.
    await page.page.waitForTimeout(600);
    expect(await text(page, "speedtest-ping-value")).toBe("11");
    expect(await commandsCalled(page, "speedtest_cancel")).toHaveLength(cancelsBefore + 1);
    await holdAt(page, null);
    await clickSwitch(page);
    await expect.poll(() => text(page, "speedtest-ping-value")).toBe("--");
    expect((await calls(page)).filter((c) => c.cmd === "speedtest_start")).toHaveLength(3);
  });
});

interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const meet = (a: Rect, b: Rect) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

const within = (inner: Rect, outer: Rect) =>
  inner.x >= outer.x &&
  inner.y >= outer.y &&
  inner.x + inner.width <= outer.x + outer.width &&
  inner.y + inner.height <= outer.y + outer.height;

async function restingRect(page: OpenedPage, id: string): Promise<Rect> {
  const element = page.page.getByTestId(id);
  await settled(element);
  const rect = await element.boundingBox();
  if (!rect) throw new Error(`${id} is not on the page`);
  return rect;
}

describe("the speed-test screen's layout", () => {
  it.each(LANGUAGES)("keeps the result boxes off the big switch's ring in %s", async (language) => {
    const page = await bootOnSpeedtest({ language, model: { speedtestStepMs: 20 } });
    await clickSwitch(page);
    await expect.poll(() => text(page, "speedtest-upload-value")).toBe("41");
    // The pressable of the switch is its outer ring, 184 across.
    const ring = await restingRect(page, "main-button");
    expect(ring.width).toBe(184);
    for (const box of ["ping", "download", "upload"]) {
      const rect = await restingRect(page, `speedtest-${box}`);
      expect(meet(rect, ring), `${box} ${JSON.stringify(rect)} ring ${JSON.stringify(ring)}`).toBe(
        false,
      );
    }
  });
});

// A fast line: the needle stays at the dial's end while the value has five digits.
const FAST_RUN = [
  { phase: "ping" },
  { phase: "ping", ...figures(3) },
  { phase: "download", ...figures(3, 17349) },
  { phase: "upload", ...figures(3, 17349, 9321) },
  { phase: "done", ...figures(3, 17349, 9321) },
];

/** The element's opacity with its ancestors'. */
const shownOpacity = (page: OpenedPage, id: string) =>
  page.page.getByTestId(id).evaluate((element) => {
    let opacity = 1;
    for (let e: Element | null = element; e !== null; e = e.parentElement) {
      opacity *= Number(getComputedStyle(e).opacity);
    }
    return opacity;
  });

describe("the live value while a test runs", () => {
  it.each(
    (["dark", "light"] as const).flatMap((mode) =>
      LANGUAGES.map((language) => [mode, language] as const),
    ),
  )("in %s mode, in %s, is drawn whole, legible and clear of the hub", async (mode, language) => {
    const page = await bootOnSpeedtest({
      language,
      colorScheme: mode,
      model: { speedtestEvents: FAST_RUN, speedtestStepMs: 20 },
    });
    // Held at its upload, the run shows the download's value.
    await holdAt(page, 3);
    await clickSwitch(page);
    const drawn = (id: string) => page.page.getByTestId(id).textContent();
    await expect.poll(() => drawn("speed-gauge-value")).toBe("17349");
    expect(await drawn("speed-gauge-unit")).toBe("Mbps");
    const gauge = await restingRect(page, "speed-gauge");
    await settled(page.page.getByTestId("speed-gauge-needle"));
    const value = await restingRect(page, "speed-gauge-value");
    const unit = await restingRect(page, "speed-gauge-unit");
    const hub = await restingRect(page, "speed-gauge-hub");
    for (const [name, rect] of [
      ["value", value],
      ["unit", unit],
    ] as const) {
      const where = `${name} ${JSON.stringify(rect)}`;
      expect(meet(rect, hub), `${where} hub ${JSON.stringify(hub)}`).toBe(false);
      for (const label of ["0", "100"]) {
        const mark = await restingRect(page, `speed-gauge-label-${label}`);
        expect(meet(rect, mark), `${where} label ${label} ${JSON.stringify(mark)}`).toBe(false);
      }
      expect(within(rect, gauge), `${where} gauge ${JSON.stringify(gauge)}`).toBe(true);
      expect(await shownOpacity(page, `speed-gauge-${name}`)).toBe(1);
    }
    // Legible in the gauge of this window (about 140 across), where its share of the
    // gauge's size alone draws the unit at 6 px: at least the dial labels' size.
    const drawnSize = (id: string) =>
      page.page
        .getByTestId(id)
        .evaluate((element) => parseFloat(getComputedStyle(element).fontSize));
    expect(await drawnSize("speed-gauge-unit")).toBeGreaterThanOrEqual(
      await drawnSize("speed-gauge-label-0"),
    );
    await saveScreenshot(page.page, `speedtest-running-${mode}-${language}`);
    await holdAt(page, null);
    await expect.poll(() => page.page.getByTestId("speed-gauge-value").count()).toBe(0);
  });
});

describe("pictures of the speed-test screen", () => {
  it.each(LANGUAGES)("in %s, light, after a test", async (language) => {
    const page = await bootOnSpeedtest({
      language,
      colorScheme: "light",
      model: { speedtestStepMs: 20 },
    });
    await clickSwitch(page);
    await expect.poll(() => text(page, "speedtest-upload-value")).toBe("41");
    await settled(page.page.getByTestId("speedtest-download"));
    await saveScreenshot(page.page, `speedtest-light-${language}`);
  });

  it.each(LANGUAGES)("in %s, after a test and with the leaderboard", async (language) => {
    const page = await bootOnSpeedtest({ language, model: { speedtestStepMs: 20 } });
    await saveScreenshot(page.page, `speedtest-idle-${language}`);
    await clickSwitch(page);
    await expect.poll(() => text(page, "speedtest-upload-value")).toBe("41");
    await page.page.waitForTimeout(600);
    await saveScreenshot(page.page, `speedtest-${language}`);
    await page.page.getByTestId("trophy-button").click();
    await page.page.getByTestId("score-card").waitFor();
    await settled(page.page.getByTestId("leaderboard"));
    await saveScreenshot(page.page, `speedtest-leaderboard-${language}`);
  });
});
