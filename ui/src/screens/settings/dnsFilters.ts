import type { DnsFilters } from "@/shell/commands";

export type DnsFilterKey = keyof DnsFilters;

export interface DnsFilterRow {
  key: DnsFilterKey;
  icon: string;
  rgb: readonly [number, number, number];
}

/** The filter rows in the order shown; texts under "settings.dnsFilters.categories.". */
export const DNS_FILTER_ROWS: readonly DnsFilterRow[] = [
  { key: "ads", icon: "shield-alert-outline", rgb: [239, 68, 68] },
  { key: "trackers", icon: "eye-off-outline", rgb: [124, 58, 237] },
  { key: "malware", icon: "bug-outline", rgb: [234, 88, 12] },
  { key: "adult", icon: "account-off-outline", rgb: [236, 72, 153] },
  { key: "gambling", icon: "dice-multiple-outline", rgb: [202, 138, 4] },
  { key: "social", icon: "account-group-outline", rgb: [59, 130, 246] },
];

export const DEFAULT_DNS_FILTERS: DnsFilters = {
  ads: false,
  trackers: false,
  malware: false,
  adult: false,
  gambling: false,
  social: false,
};

/** All six switches, the chosen one inverted; absent ones count as off. */
export function toggledFilters(current: DnsFilters | undefined, key: DnsFilterKey): DnsFilters {
  const next = { ...DEFAULT_DNS_FILTERS, ...current };
  next[key] = !next[key];
  return next;
}

export function activeFilterCount(filters: DnsFilters | undefined): number {
  return DNS_FILTER_ROWS.filter((row) => filters?.[row.key] === true).length;
}
