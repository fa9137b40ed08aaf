// Turns the user's selection (a country, a city, a server or automatic) into
// one server: the servers the selection allows, widened step by step when none
// is left, ranked by latency in 50 ms buckets with a random order inside a
// bucket. Pure: the caller keeps the sticky choice.
import type { VpnLocation } from "@/account/schemas";

import type { LocationPath } from "./locations";

export interface ChosenEndpoints {
  /** The selection id as used (a country id after the city fallback); null for automatic. */
  id: string | null;
  label: string;
  /** The country's code. */
  flag: string;
  country: VpnLocation;
  city?: VpnLocation;
  server?: VpnLocation;
  ping: number;
}

export interface DisplayNames {
  getCountryInfos(code: string): { name: string };
  getCityName(city: string): string;
}

export interface ServerChoiceInput {
  locations: ReadonlyMap<string, LocationPath>;
  names: DisplayNames;
  /** The selection; null for automatic. */
  id: string | null;
  stickyId: string | null;
  hasPremium: boolean;
  /** A server's measured latency in milliseconds; null or undefined when unknown. */
  latency(serverId: string): number | null | undefined;
  random?: () => number;
}

export interface ServerChoice {
  endpoints: ChosenEndpoints;
  /** The sticky server's path was used. */
  sticky: boolean;
  /** The ids of the path the server came from, joined by "/", or "auto". */
  pathText: string;
}

const BUCKET_MS = 50;
const COUNTRY_CITY_ID = /^[a-z]{2}-[a-z]{3}$/;

type Path = Partial<LocationPath>;
type ServerPath = Required<LocationPath>;

function allowedNode(node: VpnLocation | undefined, hasPremium: boolean): boolean {
  // A server without an IPv4 address could only give an endpoint the shell rejects.
  if (node?.type === "server" && !node.ip) return false;
  return node !== undefined && (hasPremium || node.free);
}

function candidatesOf(
  path: Path,
  locations: ReadonlyMap<string, LocationPath>,
  hasPremium: boolean,
): ServerPath[] {
  const ok = (node: VpnLocation | undefined) => allowedNode(node, hasPremium);
  const { country, city, server } = path;
  if (country && city && server && ok(server)) return [{ country, city, server }];
  const serversOfCity = (c: VpnLocation, k: VpnLocation) =>
    k.children.filter(ok).map((s) => ({ country: c, city: k, server: s }));
  if (country && city && ok(city)) return serversOfCity(country, city);
  if (country && ok(country)) {
    return country.children.filter(ok).flatMap((k) => serversOfCity(country, k));
  }
  const everywhere: ServerPath[] = [];
  for (const { country: c, city: k, server: s } of locations.values()) {
    if (k && s && ok(c) && ok(k) && ok(s)) everywhere.push({ country: c, city: k, server: s });
  }
  return everywhere;
}

function widen(path: Path): Path {
  if (path.server) return { country: path.country, city: path.city };
  if (path.city) return { country: path.country };
  return {};
}

function pathText(path: Path): string {
  const ids = [path.country, path.city, path.server].filter(Boolean).map((n) => n!.id);
  return ids.length === 0 ? "auto" : ids.join("/");
}

/**
 * A random order in which the servers with a latency appear by 50 ms bucket,
 * in random order inside a bucket, and the others anywhere. One random key per
 * server keeps the comparison consistent, which a sort needs.
 */
export function rankServers<T>(
  items: readonly T[],
  latencyOf: (item: T) => number | null | undefined,
  random: () => number = Math.random,
): T[] {
  const shuffled = items
    .map((item) => ({ item, key: random(), latency: latencyOf(item) }))
    .sort((a, b) => a.key - b.key);
  const measured = (e: (typeof shuffled)[number]) => typeof e.latency === "number";
  const byBucket = shuffled
    .filter(measured)
    .sort((a, b) => Math.floor(a.latency! / BUCKET_MS) - Math.floor(b.latency! / BUCKET_MS));
  let next = 0;
  return shuffled.map((entry) => (measured(entry) ? byBucket[next++] : entry).item);
}

function startPath(input: ServerChoiceInput): { path: Path; id: string | null } {
  const { locations } = input;
  let id = input.id;
  if (id === null) return { path: {}, id };
  let path: Path = locations.get(id) ?? {};
  if (!path.country && COUNTRY_CITY_ID.test(id)) {
    id = id.slice(0, 2);
    path = locations.get(id) ?? {};
  }
  return { path, id };
}

function stickyPath(path: Path, input: ServerChoiceInput): Path | null {
  if (path.server || input.stickyId === null) return null;
  const sticky = input.locations.get(input.stickyId);
  if (!sticky?.server) return null;
  if (path.country && sticky.country.id !== path.country.id) return null;
  if (path.city && sticky.city?.id !== path.city.id) return null;
  return sticky;
}

export function getEndpoints(input: ServerChoiceInput): ServerChoice | null {
  const { locations, names, hasPremium } = input;
  const start = startPath(input);
  const sticky = stickyPath(start.path, input);
  let path = sticky ?? start.path;
  let candidates = candidatesOf(path, locations, hasPremium);
  while (candidates.length === 0 && (path.country || path.city || path.server)) {
    path = widen(path);
    candidates = candidatesOf(path, locations, hasPremium);
  }
  if (candidates.length === 0) return null;
  const [chosen] =
    candidates.length === 1
      ? candidates
      : rankServers(candidates, (c) => input.latency(c.server.id), input.random);
  const { country, city, server } = chosen;
  const label = [
    names.getCountryInfos(country.name).name,
    names.getCityName(city.name),
    server.name,
  ].join(", ");
  return {
    endpoints: { id: start.id, label, flag: country.name, country, city, server, ping: 0 },
    sticky: sticky !== null && server.id === input.stickyId,
    pathText: pathText(path),
  };
}
