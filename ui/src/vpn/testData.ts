// Small server trees and account records for the VPN engine's tests.
import type { VpnLocation, WireguardData } from "@/account/schemas";

export const KEY_A = "A".repeat(43) + "=";
export const KEY_B = "B".repeat(43) + "=";
export const DAEMON_KEY = "D".repeat(43) + "=";

export function server(
  id: string,
  ip: string | null,
  options: Partial<VpnLocation> = {},
): VpnLocation {
  return { type: "server", id, name: id, free: true, ip, key: KEY_A, children: [], ...options };
}

export function city(id: string, name: string, servers: VpnLocation[], free = true): VpnLocation {
  return { type: "city", id, name, free, children: servers };
}

export function country(id: string, code: string, cities: VpnLocation[], free = true): VpnLocation {
  return { type: "country", id, name: code, free, children: cities };
}

export const WIREGUARD: WireguardData = {
  port: 51820,
  presharedKey: "P".repeat(43) + "=",
  addresses: ["10.8.0.2/32", "fd00::2/128"],
  peerAddresses: ["10.8.0.1/32", "fd00::1/128"],
};

/** Germany with Frankfurt (two servers) and Berlin (one premium server), Austria with Vienna. */
export function sampleTree(): VpnLocation[] {
  return [
    country("de", "DE", [
      city("de-fra", "Frankfurt", [
        server("de-fra-1", "127.0.1.1"),
        server("de-fra-2", "127.0.1.2"),
      ]),
      city("de-ber", "Berlin", [server("de-ber-1", "127.0.1.3", { free: false })]),
    ]),
    country("at", "AT", [city("at-vie", "Vienna", [server("at-vie-1", "127.0.2.1")])]),
  ];
}
