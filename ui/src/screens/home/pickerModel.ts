// What the three location lists show and what choosing in them selects: the
// selection and the server actually chosen, taken from the VPN store.
import type { VpnLocation } from "@/account/schemas";
import type { LocationPath } from "@/vpn/locations";

import {
  buildCityOptions,
  buildCountryOptions,
  buildServerOptions,
  type LocationNames,
  type LocationOption,
} from "./locationOptions";

export type PickerLevel = "country" | "city" | "server";

export interface DropdownItem {
  /** An option's id; the empty text for "Automatic". */
  value: string;
  label: string;
  shortLabel?: string;
  countryCode: string;
  isAuto: boolean;
  isDivider: boolean;
}

export interface LevelModel {
  items: DropdownItem[];
  /** The value shown as current; the empty text for "Automatic". */
  value: string;
  visible: boolean;
  searchable: boolean;
}

export type PickerModel = Record<PickerLevel, LevelModel>;

export const AUTO_VALUE = "";
export const AUTO_DIVIDER_VALUE = "__auto_divider__";
/** A list with more entries than this offers a search field. */
const SEARCH_ABOVE = 8;

export interface PickerInput {
  countries: readonly VpnLocation[];
  locations: ReadonlyMap<string, LocationPath>;
  /** The selection id of the settings; null for automatic. */
  selectionId: string | null;
  /** The nodes of the server chosen for the selection. */
  chosen: Partial<LocationPath> | null;
  connected: boolean;
  names: LocationNames;
  autoLabel: string;
}

/** The nodes of the selection; empty for automatic or an id that is not in the tree. */
export function selectionPath(
  locations: ReadonlyMap<string, LocationPath>,
  selectionId: string | null,
): Partial<LocationPath> {
  return (selectionId !== null && locations.get(selectionId)) || {};
}

function toItems(options: LocationOption[], autoLabel: string): DropdownItem[] {
  const items = options.map<DropdownItem>((option) => ({
    value: option.id,
    label: option.label,
    shortLabel: option.shortLabel,
    countryCode: option.countryCode,
    isAuto: false,
    isDivider: option.divider === true,
  }));
  if (items.length === 1) return items;
  const auto: DropdownItem = {
    value: AUTO_VALUE,
    label: autoLabel,
    countryCode: "",
    isAuto: true,
    isDivider: false,
  };
  const divider: DropdownItem = {
    ...auto,
    value: AUTO_DIVIDER_VALUE,
    label: "",
    isAuto: false,
    isDivider: true,
  };
  return [auto, divider, ...items];
}

function level(
  options: LocationOption[],
  autoLabel: string,
  current: string | undefined,
): LevelModel {
  const items = toItems(options, autoLabel);
  const onlyOne = options.length === 1 ? options[0].id : AUTO_VALUE;
  return {
    items,
    value: current ?? onlyOne,
    visible: options.length > 0,
    searchable: items.length > SEARCH_ABOVE,
  };
}

export function buildPickerModel(input: PickerInput): PickerModel {
  const { countries, names, autoLabel } = input;
  const selection = selectionPath(input.locations, input.selectionId);
  const chosen = input.chosen?.country ? input.chosen : null;
  const current = input.connected && chosen ? chosen : selection;
  const display = chosen ?? selection;

  const country = level(buildCountryOptions(countries, names), autoLabel, current.country?.id);
  const city = level(
    buildCityOptions(countries, names, display.country?.id),
    autoLabel,
    current.city?.id,
  );
  const server = level(
    buildServerOptions(
      countries,
      names,
      display.country?.id,
      display.city?.id,
      selection.city !== undefined,
    ),
    autoLabel,
    current.server?.id,
  );
  return { country: { ...country, visible: true }, city, server };
}

/** The selection id that choosing `value` in a list makes; null for automatic. */
export function selectionFor(
  which: PickerLevel,
  value: string,
  selection: Partial<LocationPath>,
): string | null {
  if (value !== AUTO_VALUE) return value;
  if (which === "country") return null;
  if (which === "city") return selection.country?.id ?? null;
  return selection.city?.id ?? null;
}

/** What choosing needs of the VPN store. */
export interface SelectingStore {
  readonly state: string;
  updateSettings(change: { id?: string | null; enabled: boolean; reason: string }): Promise<void>;
}

/** How long the tunnel stays off when a new location is chosen while connected. */
export const SWITCH_PAUSE_MS = 1500;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Selects a location. While connected the tunnel goes off, and on again with the new
 * selection after a pause; otherwise only the selection changes and the VPN is off.
 */
export async function selectLocation(vpn: SelectingStore, id: string | null): Promise<void> {
  if (vpn.state === "connected") {
    await vpn.updateSettings({ enabled: false, reason: "dropdown-switch" });
    await sleep(SWITCH_PAUSE_MS);
    await vpn.updateSettings({ id, enabled: true, reason: "dropdown-switch" });
    return;
  }
  void vpn.updateSettings({ id, enabled: false, reason: "dropdown" });
}
