import { describe, expect, it, vi } from "vitest";

import { filterOptions, selectSheetSnapPoint } from "@/components/sheetLayout";

import { CHECK_SHOWN_MS, CheckHold } from "./checkHold";
import { supportTitleTap } from "./devModeTaps";
import { activeFilterCount, toggledFilters } from "./dnsFilters";
import { languageOptions } from "./languageOptions";
import { badgeColours } from "./rowIcons";
import { pressUpdateRow, updateRowView, type AppUpdateView } from "./updateRow";

describe("DNS filters", () => {
  it("toggling trackers with nothing stored sends all six with only trackers on", () => {
    expect(toggledFilters(undefined, "trackers")).toEqual({
      ads: false,
      trackers: true,
      malware: false,
      adult: false,
      gambling: false,
      social: false,
    });
  });

  it("overlays the current filters and inverts the chosen one", () => {
    const current = {
      ads: true,
      trackers: true,
      malware: false,
      adult: false,
      gambling: true,
      social: false,
    };
    expect(toggledFilters(current, "ads")).toEqual({ ...current, ads: false });
  });

  it("counts the switches that are on", () => {
    expect(activeFilterCount(undefined)).toBe(0);
    expect(activeFilterCount(toggledFilters(toggledFilters(undefined, "ads"), "social"))).toBe(2);
  });
});

describe("developer mode taps", () => {
  function press(times: number, start = 0) {
    let count = start;
    const seen = { hints: 0, flips: [] as number[] };
    for (let tap = 1; tap <= times; tap++) {
      const outcome = supportTitleTap(count);
      count = outcome.count;
      if (outcome.hint) seen.hints++;
      if (outcome.flip) seen.flips.push(tap);
    }
    return seen;
  }

  it("four presses show one hint and flip nothing", () => {
    expect(press(4)).toEqual({ hints: 1, flips: [] });
  });

  it("the fifth press flips, the tenth flips back, with a hint in each round", () => {
    expect(press(10)).toEqual({ hints: 2, flips: [5, 10] });
  });
});

describe("update row", () => {
  const idle: AppUpdateView = {
    checking: false,
    downloading: false,
    installing: false,
    hasUpdate: false,
    error: null,
    version: null,
    downloadProgress: 0,
    check: async () => {},
    downloadAndInstall: async () => {},
  };

  it.each([
    [{ checking: true, downloading: true }, "loading", "settings.update.checking"],
    [
      { downloading: true, downloadProgress: 42 },
      "cloud-download-outline",
      "appUpdate.downloadProgress",
    ],
    [{ installing: true }, "package-down", "appUpdate.installing"],
    [
      { hasUpdate: true, version: "1.2.0" },
      "arrow-up-bold-circle-outline",
      "settings.update.available",
    ],
    [{}, "cloud-sync-outline", "settings.update.checkForUpdates"],
  ] as const)("%j shows %s with %s", (state, icon, titleKey) => {
    const view = updateRowView({ ...idle, ...state });
    expect([view.icon, view.titleKey]).toEqual([icon, titleKey]);
  });

  it("shows the progress in the downloading title", () => {
    expect(
      updateRowView({ ...idle, downloading: true, downloadProgress: 42 }).titleOptions,
    ).toEqual({
      progress: 42,
    });
  });

  it("shows the error before the version, and nothing without either", () => {
    expect(updateRowView({ ...idle, version: "1.2.0", error: "boom" }).value).toEqual({
      key: "settings.update.error",
    });
    expect(updateRowView({ ...idle, version: "1.2.0" }).value).toEqual({ text: "v1.2.0" });
    expect(updateRowView(idle).value).toBeNull();
  });

  it.each([
    [{ hasUpdate: true }, "install"],
    [{}, "check"],
    [{ error: "boom" }, "check"],
    [{ checking: true }, "nothing"],
    [{ downloading: true }, "nothing"],
  ] as const)("a press with %j does %s", (state, expected) => {
    const done: string[] = [];
    const said = pressUpdateRow({
      ...idle,
      ...state,
      check: async () => void done.push("check"),
      downloadAndInstall: async () => void done.push("install"),
    });
    expect(done).toEqual(expected === "nothing" ? [] : [expected]);
    expect(said).toBe(expected === "nothing" ? null : expected);
  });

  it("shows a press's check while it is held, over what the store says", () => {
    const held = updateRowView({ ...idle, version: "1.2.0" }, true);
    expect([held.icon, held.titleKey, held.value]).toEqual([
      "loading",
      "settings.update.checking",
      { text: "v1.2.0" },
    ]);
  });
});

describe("the hold of a press's check", () => {
  it("lasts its time from the last press, then lets go", () => {
    vi.useFakeTimers();
    const hold = new CheckHold();
    hold.begin();
    vi.advanceTimersByTime(CHECK_SHOWN_MS - 1);
    expect(hold.held).toBe(true);
    vi.advanceTimersByTime(1);
    expect(hold.held).toBe(false);

    hold.begin();
    vi.advanceTimersByTime(CHECK_SHOWN_MS / 2);
    hold.begin();
    vi.advanceTimersByTime(CHECK_SHOWN_MS - 1);
    expect(hold.held).toBe(true);
    hold.end();
    expect(hold.held).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("row badges", () => {
  it.each([
    ["palette-outline", "rgba(124, 58, 237, 0.08)", "rgba(124, 58, 237, 0.45)"],
    ["shield-lock-outline", "rgba(107, 142, 118, 0.08)", "rgba(107, 142, 118, 0.35)"],
    ["something-else", "rgba(100, 116, 139, 0.08)", "rgba(100, 116, 139, 0.45)"],
  ])("%s", (icon, background, colour) => {
    expect(badgeColours(icon)).toEqual({ background, icon: colour });
  });
});

describe("sheets", () => {
  it("lists the languages by their own names", () => {
    expect(languageOptions()).toEqual([
      { key: "de_DE", label: "Deutsch" },
      { key: "en_US", label: "English" },
      { key: "tr_TR", label: "Türkçe" },
    ]);
  });

  it.each([
    [3, false, 271],
    [5, false, 385],
    [6, false, "75%"],
    [3, true, "75%"],
  ] as const)("%i options (searchable %s) take %s", (count, searchable, expected) => {
    expect(selectSheetSnapPoint(count, searchable)).toBe(expected);
  });

  it("searches the non-divider labels ignoring case", () => {
    const options = [
      { key: "a", label: "Germany" },
      { key: "b", label: "GERMAN speakers", divider: true },
      { key: "c", label: "Norway" },
    ];
    expect(filterOptions(options, "germ").map((o) => o.key)).toEqual(["a"]);
    expect(filterOptions(options, "").map((o) => o.key)).toEqual(["a", "b", "c"]);
  });
});
