import { describe, expect, it } from "vitest";

import type { TunnelState } from "./tunnelState";
import { deriveVpnState, isFatalError } from "./vpnState";

const config = (endpoint: string, label = "Germany, Frankfurt, s1") => ({
  id: null,
  label,
  interface: { privateKey: "", addresses: ["10.8.0.2/32"], mtu: 1420, dns: ["10.255.255.0"] },
  peer: {
    publicKey: "k",
    presharedKey: "p",
    endpoint,
    persistentKeepalive: 25,
    allowedIps: ["0.0.0.0/0"],
  },
});
const A = config("127.0.0.1:51820");
const A_GERMAN = { ...config("127.0.0.1:51820", "Deutschland, Frankfurt, s1"), id: "s1" };
const B = config("127.0.0.2:51820");
const CONFIGS = { A, A_GERMAN, B, none: null } as const;
type Name = keyof typeof CONFIGS;

describe("deriveVpnState", () => {
  it.each<[TunnelState, boolean, Name, Name, boolean, string]>([
    // tunnel, enabled, active, wanted, key pair, shown
    ["no-daemon", true, "none", "A", true, "connecting"],
    ["no-daemon", false, "A", "A", true, "disconnected"],
    ["error", false, "A", "A", true, "disconnected"],
    ["connecting", false, "none", "A", true, "disconnected"],
    ["connected", true, "A", "A", true, "connected"],
    ["connected", true, "none", "A", true, "connected"],
    // Only the label and the selection id differ: the same tunnel, still connected.
    ["connected", true, "A", "A_GERMAN", true, "connected"],
    ["connected", true, "A", "B", true, "disconnecting"],
    ["connected", true, "A", "none", true, "disconnecting"],
    ["connected", false, "A", "A", true, "disconnecting"],
    ["disconnected", true, "A", "A", true, "connecting"],
    ["error", true, "A", "A", true, "connecting"],
    ["disconnected", true, "none", "none", false, "connecting"],
    ["disconnected", true, "none", "A", true, "disconnected"],
    ["error", true, "none", "A", true, "error"],
    ["connecting", true, "A", "A", true, "connecting"],
    ["disconnecting", true, "A", "A", true, "disconnecting"],
    ["disconnected", false, "none", "A", true, "disconnected"],
  ])(
    "%s, enabled %s, active %s, wanted %s, key pair %s: %s",
    (tunnel, enabled, active, wanted, keys, shown) => {
      const inputs = { activeConfig: CONFIGS[active], wantedConfig: CONFIGS[wanted] };
      expect(deriveVpnState({ tunnel, enabled, ...inputs, hasKeypair: keys })).toBe(shown);
    },
  );
});

describe("isFatalError", () => {
  it.each([
    ["Wintun adapter missing", true],
    ["failed to create TUN device", true],
    ["could not bring the INTERFACE up", true],
    ["the tunnel went away", true],
    ["handshake did not complete", false],
    ["Daemon connection lost", false],
  ])("%j: %s", (text, fatal) => {
    expect(isFatalError(text)).toBe(fatal);
  });
});
