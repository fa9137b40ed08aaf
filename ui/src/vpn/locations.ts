import type { VpnLocation } from "@/account/schemas";

/** The nodes from the root to one node of the server tree. */
export interface LocationPath {
  country: VpnLocation;
  city?: VpnLocation;
  server?: VpnLocation;
}

/** Every node's path by its id, countries, cities and servers in tree order; a later id wins. */
export function buildLocationMap(countries: readonly VpnLocation[]): Map<string, LocationPath> {
  const map = new Map<string, LocationPath>();
  for (const country of countries) {
    map.set(country.id, { country });
    for (const city of country.children) {
      map.set(city.id, { country, city });
      for (const server of city.children) map.set(server.id, { country, city, server });
    }
  }
  return map;
}

/** Every server of the tree, in order. */
export function* serversOf(countries: readonly VpnLocation[]): Generator<VpnLocation> {
  for (const country of countries) {
    for (const city of country.children) yield* city.children;
  }
}
