import { afterEach, describe, expect, it, vi } from "vitest";

import type { VpnLocation } from "@/account/schemas";
import { I18nStore } from "@/stores/I18nStore";
import { buildLocationMap } from "@/vpn/locations";
import { city, country, sampleTree, server } from "@/vpn/testData";

import {
  AUTO_DIVIDER_VALUE,
  SWITCH_PAUSE_MS,
  buildPickerModel,
  selectLocation,
  selectionFor,
  selectionPath,
  type PickerInput,
} from "./pickerModel";

const names = new I18nStore();

function model(
  options: Partial<Omit<PickerInput, "chosen">> & { chosenId?: string; tree?: VpnLocation[] },
) {
  const { tree = sampleTree(), chosenId, ...rest } = options;
  const locations = buildLocationMap(tree);
  return buildPickerModel({
    countries: tree,
    locations,
    selectionId: null,
    chosen: chosenId ? (locations.get(chosenId) ?? null) : null,
    connected: false,
    names,
    autoLabel: "Automatic",
    ...rest,
  });
}

const values = (m: ReturnType<typeof model>) => [m.country.value, m.city.value, m.server.value];
const itemValues = (items: { value: string }[]) => items.map((i) => i.value);

describe("the picker's lists", () => {
  it("leads every list of more than one entry with Automatic and a divider", () => {
    const m = model({});
    expect(itemValues(m.country.items)).toEqual(["", AUTO_DIVIDER_VALUE, "at", "de"]);
    expect(m.country.items[0]).toMatchObject({ label: "Automatic", isAuto: true });
    expect(m.country.items[1].isDivider).toBe(true);
    expect(values(m)).toEqual(["", "", ""]);
    expect([m.country.visible, m.city.visible, m.server.visible]).toEqual([true, true, true]);
  });

  it("shows a lone country, city and server without Automatic, as current", () => {
    const tree = [country("at", "AT", [city("at-vie", "Vienna", [server("at-vie-1", "1.2.3.4")])])];
    const m = model({ tree });
    expect(itemValues(m.country.items)).toEqual(["at"]);
    expect(values(m)).toEqual(["at", "at-vie", "at-vie-1"]);
  });

  it("hides the city and server lists of a country without cities", () => {
    const m = model({ tree: [country("at", "AT", []), country("de", "DE", [])] });
    expect([m.country.visible, m.city.visible, m.server.visible]).toEqual([true, false, false]);
  });

  it("shows the chosen server while connected, even with an automatic selection", () => {
    const m = model({ chosenId: "de-fra-2", connected: true });
    expect(values(m)).toEqual(["de", "de-fra", "de-fra-2"]);
  });

  it("shows the selection while not connected, grouping by the chosen server", () => {
    const m = model({ selectionId: "de", chosenId: "de-fra-1" });
    expect(values(m)).toEqual(["de", "", ""]);
    // The city list's first group follows the chosen server's country.
    expect(itemValues(m.city.items)).toEqual([
      "",
      AUTO_DIVIDER_VALUE,
      "de-ber",
      "de-fra",
      "__divider__",
      "at-vie",
    ]);
    // The selection names no city: the servers are grouped by country.
    expect(itemValues(m.server.items).slice(2, 6)).toEqual([
      "de-ber-1",
      "de-fra-1",
      "de-fra-2",
      "__divider__",
    ]);
  });

  it("groups servers by city once the selection names a city", () => {
    const m = model({ selectionId: "de-fra", chosenId: "de-fra-1" });
    expect(values(m)).toEqual(["de", "de-fra", ""]);
    expect(itemValues(m.server.items).slice(2, 5)).toEqual(["de-fra-1", "de-fra-2", "__divider__"]);
  });

  it("offers a search field from nine entries on, Automatic and dividers counted", () => {
    const codes = ["AT", "BE", "CH", "DE", "DK", "ES", "FR"];
    const seven = codes.map((code) => country(code.toLowerCase(), code, []));
    expect(model({ tree: seven }).country.searchable).toBe(true);
    expect(model({ tree: seven.slice(0, 6) }).country.searchable).toBe(false);
  });

  it("ignores a selection that is not in the tree", () => {
    expect(selectionPath(buildLocationMap(sampleTree()), "xx")).toEqual({});
    expect(values(model({ selectionId: "xx" }))).toEqual(["", "", ""]);
  });
});

describe("choosing in the picker", () => {
  const locations = buildLocationMap(sampleTree());
  const ofCity = selectionPath(locations, "de-fra");
  const ofCountry = selectionPath(locations, "de");

  it.each([
    ["country", "at", ofCity, "at"],
    ["country", "", ofCity, null],
    ["city", "", ofCity, "de"],
    ["city", "", {}, null],
    ["server", "de-fra-2", ofCountry, "de-fra-2"],
    ["server", "", ofCity, "de-fra"],
    ["server", "", ofCountry, null],
  ] as const)("%s value %j from %o selects %j", (which, value, selection, id) => {
    expect(selectionFor(which, value, selection)).toBe(id);
  });
});

describe("selectLocation", () => {
  afterEach(() => vi.useRealTimers());

  function store(state: string) {
    const changes: unknown[] = [];
    return {
      changes,
      state,
      updateSettings: async (change: unknown) => void changes.push(change),
    };
  }

  it("only changes the selection, VPN off, while not connected", async () => {
    for (const state of ["disconnected", "connecting"]) {
      const vpn = store(state);
      await selectLocation(vpn, "at");
      expect(vpn.changes).toEqual([{ id: "at", enabled: false, reason: "dropdown" }]);
    }
  });

  it("turns the tunnel off, then on with the new selection 1.5 s later", async () => {
    vi.useFakeTimers();
    const vpn = store("connected");
    const done = selectLocation(vpn, "de-fra-2");
    await vi.advanceTimersByTimeAsync(SWITCH_PAUSE_MS - 1);
    expect(vpn.changes).toEqual([{ enabled: false, reason: "dropdown-switch" }]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(vpn.changes).toEqual([
      { enabled: false, reason: "dropdown-switch" },
      { id: "de-fra-2", enabled: true, reason: "dropdown-switch" },
    ]);
  });
});
