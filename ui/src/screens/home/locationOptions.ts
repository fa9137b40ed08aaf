// The entries of the three location lists, built from the server tree with the
// names in the display language.
import type { VpnLocation } from "@/account/schemas";
import { languageTag } from "@/i18n/pageLanguage";

/** What the builders need of the language store. */
export interface LocationNames {
  readonly currentLanguage: string;
  getCountryInfos(code: string): { name: string };
  getCityName(city: string): string;
}

export interface LocationOption {
  id: string;
  label: string;
  shortLabel?: string;
  /** The country's code as the account service sends it ("UK" for Great Britain). */
  countryCode: string;
  /** The country's flag as an emoji. */
  emoji: string;
  divider?: true;
}

export const DIVIDER_ID = "__divider__";

const DIVIDER: LocationOption = {
  id: DIVIDER_ID,
  label: "",
  countryCode: "",
  emoji: "",
  divider: true,
};

/** The regional-indicator pair of a two-letter code; "UK" stands for GB. */
export function emojiFlag(code: string): string {
  const letters = (code.toUpperCase() === "UK" ? "GB" : code.toUpperCase()).slice(0, 2);
  if (!/^[A-Z]{2}$/.test(letters)) return "";
  return String.fromCodePoint(...[...letters].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));
}

function collator(names: LocationNames): Intl.Collator {
  try {
    return new Intl.Collator(languageTag(names.currentLanguage));
  } catch {
    return new Intl.Collator();
  }
}

function byCountryThenLabel(names: LocationNames) {
  const { compare } = collator(names);
  return (a: LocationOption, b: LocationOption) =>
    compare(a.countryCode, b.countryCode) || compare(a.label, b.label);
}

/** The options of the selected group first, then a divider and the rest, each sorted. */
function twoGroups(
  entries: { option: LocationOption; first: boolean }[],
  names: LocationNames,
): LocationOption[] {
  const order = byCountryThenLabel(names);
  const first = entries
    .filter((e) => e.first)
    .map((e) => e.option)
    .sort(order);
  const rest = entries
    .filter((e) => !e.first)
    .map((e) => e.option)
    .sort(order);
  return first.length > 0 && rest.length > 0 ? [...first, DIVIDER, ...rest] : [...first, ...rest];
}

const countryName = (names: LocationNames, country: VpnLocation) =>
  names.getCountryInfos(country.name).name;

export function buildCountryOptions(
  countries: readonly VpnLocation[],
  names: LocationNames,
): LocationOption[] {
  const { compare } = collator(names);
  return countries
    .map((country) => ({
      id: country.id,
      label: countryName(names, country),
      countryCode: country.name,
      emoji: emojiFlag(country.name),
    }))
    .sort((a, b) => compare(a.label, b.label));
}

export function buildCityOptions(
  countries: readonly VpnLocation[],
  names: LocationNames,
  selectedCountryId: string | null | undefined,
): LocationOption[] {
  const entries = countries.flatMap((country) =>
    country.children.map((city) => ({
      first: country.id === selectedCountryId,
      option: {
        id: city.id,
        label: names.getCityName(city.name),
        countryCode: country.name,
        emoji: emojiFlag(country.name),
      },
    })),
  );
  return twoGroups(entries, names);
}

/**
 * The first group holds the servers of the selected city when `citySelected`, else
 * those of the selected country.
 */
export function buildServerOptions(
  countries: readonly VpnLocation[],
  names: LocationNames,
  selectedCountryId: string | null | undefined,
  selectedCityId: string | null | undefined,
  citySelected: boolean,
): LocationOption[] {
  const entries = countries.flatMap((country) =>
    country.children.flatMap((city) =>
      city.children.map((server) => ({
        first: citySelected ? city.id === selectedCityId : country.id === selectedCountryId,
        option: {
          id: server.id,
          label: `${server.name} (${names.getCityName(city.name)}, ${countryName(names, country)})`,
          shortLabel: server.name,
          countryCode: country.name,
          emoji: emojiFlag(country.name),
        },
      })),
    ),
  );
  return twoGroups(entries, names);
}
