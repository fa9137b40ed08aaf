import { describe, expect, it } from "vitest";

import { I18nStore } from "@/stores/I18nStore";
import { city, country, server } from "@/vpn/testData";

import {
  DIVIDER_ID,
  buildCityOptions,
  buildCountryOptions,
  buildServerOptions,
  emojiFlag,
} from "./locationOptions";

// Three countries out of alphabetical order, a city name that German translates.
const tree = [
  country("uk", "UK", [city("uk-lon", "London", [server("uk-lon-1", "127.0.3.1")])]),
  country("de", "DE", [
    city("de-fra", "Frankfurt", [server("de-fra-2", "127.0.1.2"), server("de-fra-1", "127.0.1.1")]),
    city("de-ber", "Berlin", [server("de-ber-1", "127.0.1.3")]),
  ]),
  country("at", "AT", [city("at-vie", "Vienna", [server("at-vie-1", "127.0.2.1")])]),
];

function names(language = "en_US"): I18nStore {
  const store = new I18nStore();
  store.setLanguage(language);
  return store;
}

const ids = (options: { id: string }[]) => options.map((o) => o.id);

describe("location options", () => {
  it("lists countries by their display name, keeping the service's code", () => {
    const options = buildCountryOptions(tree, names());
    expect(options.map((o) => [o.id, o.label, o.countryCode])).toEqual([
      ["at", "Austria", "AT"],
      ["de", "Germany", "DE"],
      ["uk", "United Kingdom", "UK"],
    ]);
    expect(options[2].emoji).toBe(emojiFlag("GB"));
  });

  it("puts the selected country's cities first, then a divider and the rest by country", () => {
    expect(ids(buildCityOptions(tree, names(), "de"))).toEqual([
      "de-ber",
      "de-fra",
      DIVIDER_ID,
      "at-vie",
      "uk-lon",
    ]);
    expect(ids(buildCityOptions(tree, names(), null))).toEqual([
      "at-vie",
      "de-ber",
      "de-fra",
      "uk-lon",
    ]);
  });

  it("names cities in the display language and sorts by those names", () => {
    const options = buildCityOptions(tree, names("de_DE"), "at");
    expect(options[0]).toMatchObject({ id: "at-vie", label: "Wien", countryCode: "AT" });
    expect(options[1].divider).toBe(true);
  });

  it("labels servers with city and country and groups them by city or by country", () => {
    const byCity = buildServerOptions(tree, names(), "de", "de-fra", true);
    expect(ids(byCity)).toEqual([
      "de-fra-1",
      "de-fra-2",
      DIVIDER_ID,
      "at-vie-1",
      "de-ber-1",
      "uk-lon-1",
    ]);
    expect(byCity[0]).toMatchObject({
      label: "de-fra-1 (Frankfurt, Germany)",
      shortLabel: "de-fra-1",
    });
    const byCountry = buildServerOptions(tree, names(), "de", "de-fra", false);
    expect(ids(byCountry).slice(0, 4)).toEqual(["de-ber-1", "de-fra-1", "de-fra-2", DIVIDER_ID]);
  });

  it("has no divider when one group is empty", () => {
    const single = [tree[2]];
    expect(ids(buildCityOptions(single, names(), "at"))).toEqual(["at-vie"]);
    expect(ids(buildServerOptions(single, names(), "de", null, false))).toEqual(["at-vie-1"]);
  });

  it.each([
    ["DE", "🇩🇪"],
    ["uk", "🇬🇧"],
    ["", ""],
    ["1x", ""],
  ])("the flag of %j is %j", (code, flag) => {
    expect(emojiFlag(code)).toBe(flag);
  });
});
