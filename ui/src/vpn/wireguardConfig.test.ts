import { describe, expect, it } from "vitest";

import type { DnsFilters } from "@/shell/commands";

import type { ChosenEndpoints } from "./serverChoice";
import { DEFAULT_SETTINGS, type VpnSettings } from "./settings";
import { city, country, KEY_A, KEY_B, server, WIREGUARD } from "./testData";
import { toVpnConfig } from "./WireGuardAdapter";
import {
  buildWireGuardConfig,
  computeRoutingIps,
  DNS_FILTER_BITS,
  sameTunnel,
} from "./wireguardConfig";

const chosenServer = server("de-fra-1", "203.0.113.7", { key: KEY_B, ipv6: "2001:db8::7" });
const endpoints: ChosenEndpoints = {
  id: "de",
  label: "Germany, Frankfurt, de-fra-1",
  flag: "DE",
  country: country("de", "DE", []),
  city: city("de-fra", "Frankfurt", []),
  server: chosenServer,
  ping: 0,
};
const settings: VpnSettings = {
  ...DEFAULT_SETTINGS,
  keypair: { privateKey: "", publicKey: KEY_A },
};
const OFF: DnsFilters = {
  ads: false,
  trackers: false,
  malware: false,
  adult: false,
  gambling: false,
  social: false,
};

function build(overrides: Partial<VpnSettings> = {}) {
  return buildWireGuardConfig(
    { ...settings, ...overrides },
    { locations: [], wireguard: WIREGUARD },
    endpoints,
  );
}

// The IPv4 blocks as [first address, size].
function ranges(blocks: string[]): [number, number][] {
  return blocks
    .filter((block) => !block.includes(":"))
    .map((block) => {
      const [address, bits] = block.split("/");
      const first = address.split(".").reduce((sum, octet) => sum * 256 + Number(octet), 0);
      return [first, 2 ** (32 - Number(bits))];
    });
}

describe("buildWireGuardConfig", () => {
  it("assembles the record from the settings, the account record and the server", () => {
    expect(build({ allowLocalNetwork: false })).toEqual({
      id: "de",
      label: "Germany, Frankfurt, de-fra-1",
      interface: {
        privateKey: "",
        addresses: ["10.8.0.2/32", "fd00::2/128"],
        mtu: 1420,
        dns: ["10.255.255.0"],
      },
      peer: {
        publicKey: KEY_B,
        presharedKey: WIREGUARD.presharedKey,
        // The IPv4 address and the record's port; the server's IPv6 address is not used.
        endpoint: "203.0.113.7:51820",
        persistentKeepalive: 25,
        allowedIps: ["10.8.0.1/32", "fd00::1/128", "0.0.0.0/0", "::/0", "10.255.255.0/24"],
      },
    });
  });

  it.each<[string, Partial<DnsFilters> | undefined, string]>([
    ["no filters", undefined, "10.255.255.0"],
    ["all off", OFF, "10.255.255.0"],
    ["ads", { ads: true }, "10.255.255.1"],
    ["trackers", { trackers: true }, "10.255.255.2"],
    ["malware", { malware: true }, "10.255.255.4"],
    ["adult", { adult: true }, "10.255.255.8"],
    ["gambling", { gambling: true }, "10.255.255.16"],
    ["social", { social: true }, "10.255.255.32"],
    ["malware and social", { malware: true, social: true }, "10.255.255.36"],
    [
      "all six",
      { ads: true, trackers: true, malware: true, adult: true, gambling: true, social: true },
      "10.255.255.63",
    ],
  ])("DNS with %s: %s", (_name, filters, dns) => {
    const config = build({ dnsFilters: filters && { ...OFF, ...filters } });
    expect(config?.interface.dns).toEqual([dns]);
  });

  it("lists the filter bits in their order", () => {
    expect(DNS_FILTER_BITS.map(([name, bit]) => `${name}=${bit}`)).toEqual([
      "ads=1",
      "trackers=2",
      "malware=4",
      "adult=8",
      "gambling=16",
      "social=32",
    ]);
  });

  it.each([
    ["absent", undefined, 34],
    ["true", true, 34],
    ["false", false, 3],
  ])("local network %s: a route list of %i after the peer addresses", (_n, allow, length) => {
    const allowed = build({ allowLocalNetwork: allow })!.peer.allowedIps;
    expect(allowed.slice(0, 2)).toEqual(WIREGUARD.peerAddresses);
    expect(allowed.slice(2)).toEqual(computeRoutingIps(allow !== false));
    expect(allowed).toHaveLength(2 + length);
  });

  it("answers null with a warning without a key pair or account record", () => {
    expect(build({ keypair: null })).toBeNull();
    const noRecord = buildWireGuardConfig(settings, { locations: [] }, endpoints);
    expect(noRecord).toBeNull();
    expect(console.warn).toHaveBeenCalledTimes(2);
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringContaining("Missing required config data"),
    );
  });

  it("answers null with an error for a server without a key", () => {
    const { key: _key, ...keyless } = chosenServer;
    const config = buildWireGuardConfig(
      settings,
      { locations: [], wireguard: WIREGUARD },
      { ...endpoints, server: keyless },
    );
    expect(config).toBeNull();
    expect(console.error).toHaveBeenCalledWith(
      expect.stringContaining("No valid server found in endpoints"),
    );
  });

  it("labels by the id when the label is empty", () => {
    const config = buildWireGuardConfig(
      settings,
      { locations: [], wireguard: WIREGUARD },
      { ...endpoints, label: "" },
    );
    expect(config?.label).toBe("de");
  });
});

describe("computeRoutingIps", () => {
  it("without the local network routes everything", () => {
    expect(computeRoutingIps(false)).toEqual(["0.0.0.0/0", "::/0", "10.255.255.0/24"]);
  });

  it("with the local network: the 32 public IPv4 blocks, the DNS network, global IPv6", () => {
    const routes = computeRoutingIps(true);
    expect(routes.slice(0, 4)).toEqual(["1.0.0.0/8", "2.0.0.0/7", "4.0.0.0/6", "8.0.0.0/7"]);
    expect(routes.slice(12, 16)).toEqual([
      "172.0.0.0/12",
      "172.32.0.0/11",
      "172.64.0.0/10",
      "172.128.0.0/9",
    ]);
    expect(routes.slice(19, 27)).toEqual([
      "192.0.0.0/9",
      "192.128.0.0/11",
      "192.160.0.0/13",
      "192.169.0.0/16",
      "192.170.0.0/15",
      "192.172.0.0/14",
      "192.176.0.0/12",
      "192.192.0.0/10",
    ]);
    expect(routes.slice(31)).toEqual(["208.0.0.0/4", "10.255.255.0/24", "2000::/3"]);
  });

  it("covers every IPv4 address but 0/8, the private ranges and 224/3, without overlap", () => {
    const blocks = ranges(computeRoutingIps(true).slice(0, 32));
    let next = 2 ** 24; // after 0.0.0.0/8
    const gaps: string[] = [];
    for (const [first, size] of blocks) {
      expect(first % size).toBe(0);
      if (first !== next) gaps.push(`${next}+${first - next}`);
      next = first + size;
    }
    const a = (x: number, y = 0) => x * 2 ** 24 + y * 2 ** 16;
    expect(gaps).toEqual([
      `${a(10)}+${2 ** 24}`,
      `${a(172, 16)}+${2 ** 20}`,
      `${a(192, 168)}+${2 ** 16}`,
    ]);
    expect(next).toBe(a(224));
  });

  it("gives a new list each call", () => {
    const routes = computeRoutingIps(true);
    routes.push("changed");
    expect(computeRoutingIps(true)).toHaveLength(34);
  });
});

describe("sameTunnel", () => {
  it("ignores the label and the selection id, not the tunnel's own parameters", () => {
    const running = build()!;
    expect(
      sameTunnel(running, { ...running, label: "Almanya, Frankfurt, de-fra-1", id: "de-fra-1" }),
    ).toBe(true);
    expect(sameTunnel(running, build({ dnsFilters: { ...OFF, ads: true } }))).toBe(false);
    expect(
      sameTunnel(running, { ...running, peer: { ...running.peer, endpoint: "203.0.113.8:51820" } }),
    ).toBe(false);
    expect(sameTunnel(running, null)).toBe(false);
    expect(sameTunnel(null, null)).toBe(true);
  });
});

describe("toVpnConfig", () => {
  it("renames the fields for the shell and leaves a keep-alive of 0 out", () => {
    const config = build({ allowLocalNetwork: false })!;
    expect(toVpnConfig(config)).toEqual({
      private_key: "",
      public_key: KEY_B,
      preshared_key: WIREGUARD.presharedKey,
      endpoint: "203.0.113.7:51820",
      keepalive: 25,
      addresses: config.interface.addresses,
      allowed_ips: config.peer.allowedIps,
      dns: ["10.255.255.0"],
      mtu: 1420,
    });
    const none = toVpnConfig({ ...config, peer: { ...config.peer, persistentKeepalive: 0 } });
    expect("keepalive" in none).toBe(false);
  });
});
