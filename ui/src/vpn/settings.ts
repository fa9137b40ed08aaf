// The user's VPN settings and the account service's server data, as the VPN
// store keeps and stores them.
import type { VpnLocation, WireguardData } from "@/account/schemas";
import type { DnsFilters } from "@/shell/commands";

export interface WireGuardKeypair {
  /** Always empty inside the shell: the VPN service owns the private key. */
  privateKey: string;
  /** Base64 of 32 bytes. */
  publicKey: string;
}

export interface VpnSettings {
  enabled: boolean;
  /** The selected country, city or server; null for automatic. */
  id: string | null;
  backgroundRestart: boolean;
  autoConnect: boolean;
  /** Start every session on automatic. */
  autoServer: boolean;
  keypair: WireGuardKeypair | null;
  /** Absent: every filter off. */
  dnsFilters?: DnsFilters;
  /** Absent: allowed. */
  allowLocalNetwork?: boolean;
}

export type VpnSettingsChange = Partial<VpnSettings> & { reason: string };

export interface VpnData {
  locations: VpnLocation[];
  wireguard?: WireguardData;
}

export const DEFAULT_SETTINGS: VpnSettings = {
  enabled: false,
  id: null,
  backgroundRestart: false,
  autoConnect: false,
  autoServer: true,
  keypair: null,
};

export const DEFAULT_DATA: VpnData = { locations: [] };
