// The tunnel configuration: the page, not the native side, decides what the
// tunnel looks like. The DNS filters travel as the last octet of the tunnel's
// DNS address, so the service's resolver knows from the address alone which
// categories to block.
import type { DnsFilters } from "@/shell/commands";

import { deepEqual } from "./deepEqual";
import { logger } from "./logger";
import type { ChosenEndpoints } from "./serverChoice";
import type { VpnData, VpnSettings } from "./settings";

export interface WireGuardConfig {
  /** The selection the endpoints were chosen for; null for automatic. */
  id: string | null;
  label: string;
  interface: {
    privateKey: string;
    addresses: string[];
    mtu: number;
    dns: string[];
  };
  peer: {
    publicKey: string;
    presharedKey: string;
    endpoint: string;
    persistentKeepalive: number;
    allowedIps: string[];
  };
}

export const DNS_FILTER_BITS: readonly (readonly [keyof DnsFilters, number])[] = [
  ["ads", 1],
  ["trackers", 2],
  ["malware", 4],
  ["adult", 8],
  ["gambling", 16],
  ["social", 32],
];

const MTU = 1420;
const KEEPALIVE_SECONDS = 25;
const DNS_NETWORK = "10.255.255.0/24";
const DNS_PREFIX = "10.255.255.";

// Every IPv4 address but 0/8, the private ranges and 224/3, as the fewest blocks.
const PUBLIC_IPV4_BLOCKS = [
  "1.0.0.0/8",
  "2.0.0.0/7",
  "4.0.0.0/6",
  "8.0.0.0/7",
  "11.0.0.0/8",
  "12.0.0.0/6",
  "16.0.0.0/4",
  "32.0.0.0/3",
  "64.0.0.0/2",
  "128.0.0.0/3",
  "160.0.0.0/5",
  "168.0.0.0/6",
  "172.0.0.0/12",
  "172.32.0.0/11",
  "172.64.0.0/10",
  "172.128.0.0/9",
  "173.0.0.0/8",
  "174.0.0.0/7",
  "176.0.0.0/4",
  "192.0.0.0/9",
  "192.128.0.0/11",
  "192.160.0.0/13",
  "192.169.0.0/16",
  "192.170.0.0/15",
  "192.172.0.0/14",
  "192.176.0.0/12",
  "192.192.0.0/10",
  "193.0.0.0/8",
  "194.0.0.0/7",
  "196.0.0.0/6",
  "200.0.0.0/5",
  "208.0.0.0/4",
] as const;

/** The routes through the tunnel; a new list each call. */
export function computeRoutingIps(allowLocalNetwork: boolean): string[] {
  return allowLocalNetwork
    ? [...PUBLIC_IPV4_BLOCKS, DNS_NETWORK, "2000::/3"]
    : ["0.0.0.0/0", "::/0", DNS_NETWORK];
}

/** The DNS address whose last octet carries the switched-on filters. */
export function dnsAddress(filters: DnsFilters | undefined): string {
  let bits = 0;
  for (const [name, bit] of DNS_FILTER_BITS) if (filters?.[name]) bits += bit;
  return DNS_PREFIX + bits;
}

export function buildWireGuardConfig(
  settings: VpnSettings,
  data: VpnData,
  endpoints: ChosenEndpoints,
): WireGuardConfig | null {
  const { keypair } = settings;
  const wireguard = data.wireguard;
  if (!keypair || !wireguard) {
    logger.warn("Missing required config data");
    return null;
  }
  const server = endpoints.server;
  if (!server?.key) {
    logger.error("No valid server found in endpoints");
    return null;
  }
  return {
    id: endpoints.id ?? null,
    label: endpoints.label || (endpoints.id ?? ""),
    interface: {
      privateKey: keypair.privateKey,
      addresses: [...wireguard.addresses],
      mtu: MTU,
      dns: [dnsAddress(settings.dnsFilters)],
    },
    peer: {
      publicKey: server.key,
      presharedKey: wireguard.presharedKey,
      endpoint: `${server.ip}:${wireguard.port}`,
      persistentKeepalive: KEEPALIVE_SECONDS,
      allowedIps: [
        ...wireguard.peerAddresses,
        ...computeRoutingIps(settings.allowLocalNetwork !== false),
      ],
    },
  };
}

/**
 * Whether two configurations make the same tunnel. The label and the selection
 * id only describe it (the label is in the display language), so a change of
 * language or of the selection's form must not restart the tunnel.
 */
export function sameTunnel(a: WireGuardConfig | null, b: WireGuardConfig | null): boolean {
  if (a === null || b === null) return a === b;
  return deepEqual(a.interface, b.interface) && deepEqual(a.peer, b.peer);
}
