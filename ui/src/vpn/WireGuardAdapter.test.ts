import { beforeEach, describe, expect, it, vi } from "vitest";

import type { FakeShell } from "@/testing/fakeShell";
import { withFakeShell } from "@/testing/window";

import { SpeedMeter } from "./SpeedMeter";
import type { TunnelState } from "./tunnelState";
import { COMMAND_GIVE_UP_MS } from "./ownCommands";
import { WireGuardAdapter, type AdapterHost } from "./WireGuardAdapter";
import type { WireGuardConfig } from "./wireguardConfig";

const CONFIG: WireGuardConfig = {
  id: null,
  label: "Germany, Frankfurt, de-fra-1",
  interface: { privateKey: "", addresses: ["10.8.0.2/32"], mtu: 1420, dns: ["10.255.255.0"] },
  peer: {
    publicKey: "K".repeat(43) + "=",
    presharedKey: "P".repeat(43) + "=",
    endpoint: "127.0.1.1:51820",
    persistentKeepalive: 25,
    allowedIps: ["10.8.0.1/32", "0.0.0.0/0", "::/0", "10.255.255.0/24"],
  },
};

function recordingHost() {
  const host = {
    settings: { enabled: false as boolean },
    wireguardState: "disconnected" as TunnelState,
    speed: { rx: new SpeedMeter(), tx: new SpeedMeter() },
    states: [] as { state: TunnelState; error: string | null }[],
    errors: [] as string[],
    ensured: [] as string[],
    synced: [] as unknown[],
    ensureState: async (reason: string) => void host.ensured.push(reason),
    onStateChanged: (change: { state: TunnelState; error: string | null }) => {
      host.states.push(change);
      host.wireguardState = change.state;
    },
    onError: (text: string) => void host.errors.push(text),
    onMonitorEvent: () => {},
    onDnsFiltersSync: (filters: unknown) => void host.synced.push(filters),
    onAllowLocalNetworkSync: (allow: boolean) => void host.synced.push(allow),
  } satisfies AdapterHost & Record<string, unknown>;
  return host;
}

let fake: FakeShell;
let host: ReturnType<typeof recordingHost>;
let adapter: WireGuardAdapter;

beforeEach(() => {
  vi.useFakeTimers();
  fake = withFakeShell();
  host = recordingHost();
  adapter = new WireGuardAdapter(host);
});

describe("WireGuardAdapter", () => {
  it("polls the status every 1.5 s from init on until terminated", async () => {
    await adapter.init();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.callsTo("vpn_get_status")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(4500);
    expect(fake.callsTo("vpn_get_status")).toHaveLength(4);
    fake.model.vpnState = "Handshaking";
    await vi.advanceTimersByTimeAsync(1500);
    expect(host.states.at(-1)).toEqual({ state: "connecting", error: null });
    // The tunnel moved without a command of the page: asked once more to be believed.
    expect(fake.callsTo("vpn_get_status")).toHaveLength(6);
    adapter.terminate();
    await vi.advanceTimersByTimeAsync(6000);
    expect(fake.callsTo("vpn_get_status")).toHaveLength(6);
  });

  it("a lost daemon stops polling and reports no-daemon; its return syncs and reconnects", async () => {
    await adapter.init();
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    expect(host.states.at(-1)).toEqual({ state: "no-daemon", error: null });
    const polls = fake.callsTo("vpn_get_status").length;
    await vi.advanceTimersByTimeAsync(6000);
    expect(fake.callsTo("vpn_get_status")).toHaveLength(polls);

    host.settings.enabled = true;
    fake.model.allowLocalNetwork = false;
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    await vi.advanceTimersByTimeAsync(0);
    // The first pair is from init, when the daemon was connected already.
    expect(host.synced).toEqual([fake.model.dnsFilters, true, fake.model.dnsFilters, false]);
    expect(host.ensured).toEqual(["daemon-reconnected"]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(fake.callsTo("vpn_get_status")).toHaveLength(polls + 1);
  });

  it("reads the daemon's values at init when it is connected already, and not without it", async () => {
    fake.model.allowLocalNetwork = false;
    await adapter.init();
    expect(host.synced).toEqual([fake.model.dnsFilters, false]);

    host.synced.length = 0;
    fake = withFakeShell({ model: { daemonConnected: false } });
    adapter = new WireGuardAdapter(host);
    await adapter.init();
    expect(host.synced).toEqual([]);
    expect(fake.callsTo("vpn_get_dns_filters")).toEqual([]);
  });

  it("applies a status sync event like a poll; one that moves the tunnel once a poll agrees", async () => {
    await adapter.init();
    await vi.advanceTimersByTimeAsync(0);
    // The snapshot after the link's return.
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    fake.emit("vpn-status-sync", { state: "Error", error: "handshake failed" });
    expect(host.states.at(-1)).toEqual({ state: "error", error: "handshake failed" });
    fake.emit("vpn-status-sync", { state: "Disconnected", error: "" });
    expect(host.states.at(-1)).toEqual({ state: "error", error: "handshake failed" });
    await vi.advanceTimersByTimeAsync(0);
    expect(host.states.at(-1)).toEqual({ state: "disconnected", error: null });
  });

  it("takes the speeds only while connected and keeps them on a null figure", () => {
    const status = (state: string, rx: number | null, tx: number | null) => ({
      state,
      error: null,
      rx_bandwidth: rx,
      tx_bandwidth: tx,
      rx_bytes: null,
      tx_bytes: null,
    });
    adapter.handleStatusUpdate(status("Connected", 1000, 200));
    adapter.handleStatusUpdate(status("Connected", null, null));
    expect([host.speed.rx.speed, host.speed.tx.speed]).toEqual([1000, 200]);
    adapter.handleStatusUpdate(status("Connecting", 5, 5));
    expect([host.speed.rx.speed, host.speed.tx.speed]).toEqual([1000, 200]);
  });

  it("starts by configuring, then connecting", async () => {
    expect(await adapter.start(CONFIG)).toBe(true);
    expect(fake.calls.map((c) => c.cmd)).toEqual(["vpn_set_config", "vpn_connect"]);
    expect(fake.model.config).toEqual({
      private_key: "",
      public_key: CONFIG.peer.publicKey,
      preshared_key: CONFIG.peer.presharedKey,
      endpoint: "127.0.1.1:51820",
      keepalive: 25,
      addresses: ["10.8.0.2/32"],
      allowed_ips: CONFIG.peer.allowedIps,
      dns: ["10.255.255.0"],
      mtu: 1420,
    });
    expect(adapter.monitor.isSessionActive).toBe(true);
  });

  it("defers a start without a daemon, and reports any other failure", async () => {
    fake.model.daemonConnected = false;
    expect(await adapter.start(CONFIG)).toBe(false);
    expect(host.errors).toEqual([]);
    expect(console.info).toHaveBeenCalledWith(
      expect.stringContaining("VPN start deferred — daemon not connected yet"),
    );
    fake.model.daemonConnected = true;
    fake.failures.vpn_set_config =
      "invalid args `config` for command `vpn_set_config`: invalid socket address syntax";
    expect(await adapter.start(CONFIG)).toBe(false);
    fake.failures.vpn_set_config = "";
    expect(await adapter.start(CONFIG)).toBe(false);
    expect(host.errors).toEqual([
      "invalid args `config` for command `vpn_set_config`: invalid socket address syntax",
      "Failed to start VPN",
    ]);
    expect(adapter.monitor.isSessionActive).toBe(false);
  });

  it("stop sends the disconnect whatever the page believes, and swallows a failure", async () => {
    adapter.monitor.startSession();
    await adapter.stop();
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(1);
    expect(adapter.monitor.isSessionActive).toBe(false);
    host.wireguardState = "connected";
    fake.model.daemonConnected = false;
    await adapter.stop();
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(2);
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringContaining("Failed to stop wireguard: Daemon not connected"),
    );
  });

  it("stop after a start reaches the daemon, before a status has shown the tunnel and after", async () => {
    await adapter.start(CONFIG);
    expect(host.states).toEqual([{ state: "connecting", error: null }]); // no status yet
    await adapter.stop();
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(1);

    await adapter.start(CONFIG);
    fake.model.vpnState = "Disconnected"; // down again before any status
    await adapter.pullStatus();
    await adapter.stop();
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(2);

    await adapter.start(CONFIG);
    fake.model.vpnState = "Connected";
    await adapter.pullStatus();
    fake.model.vpnState = "Disconnected"; // down after a status showed it up
    await adapter.pullStatus();
    await adapter.stop();
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(3);
  });

  it("answers null for unreadable values; setter and key generation failures reach the caller", async () => {
    fake.model.daemonConnected = false;
    expect(await adapter.getPublicKey()).toBeNull();
    expect(await adapter.getDnsFilters()).toBeNull();
    expect(await adapter.getAllowLocalNetwork()).toBeNull();
    await adapter.syncAllowLocalNetwork();
    expect(host.synced).toEqual([]);
    await expect(adapter.setAllowLocalNetwork(true)).rejects.toBe("Daemon not connected");
    await expect(adapter.generateKeypair()).rejects.toBe("Daemon not connected");
    fake.model.daemonConnected = true;
    const pair = await adapter.generateKeypair();
    expect(pair).toEqual({ privateKey: "", publicKey: fake.model.publicKey });
  });
});

describe("WireGuardAdapter: statuses after the page's own connect or disconnect", () => {
  const statesAfter = async (command: () => Promise<unknown>, statuses: string[]) => {
    const from = host.states.length;
    await command();
    for (const state of statuses) {
      fake.model.vpnState = state;
      await adapter.pullStatus();
      await vi.advanceTimersByTimeAsync(0); // a status asked again to confirm a move
    }
    return host.states.slice(from).map((change) => change.state);
  };
  const connected = () => {
    fake.model.vpnState = "Connected";
    host.wireguardState = "connected";
  };

  it.each([
    [
      "a connect, with statuses that lag it",
      () => {},
      () => adapter.start(CONFIG),
      ["Disconnected", "Connecting", "Disconnected", "Connected"],
      // The tunnel dropped after the service showed the connect taken: that is reported.
      ["connecting", "connecting", "connecting", "disconnected", "connected"],
    ],
    [
      "a disconnect, with statuses that lag it",
      connected,
      () => adapter.stop(),
      ["Connected", "Connected", "Disconnected", "Connected"],
      // Up again after the service showed it down: a connect made outside the page.
      ["disconnecting", "disconnecting", "disconnecting", "disconnected", "connected"],
    ],
    [
      "a disconnect, then a connect before any status",
      connected,
      async () => {
        await adapter.stop();
        await adapter.start(CONFIG);
      },
      ["Disconnected", "Connected"],
      ["disconnecting", "connecting", "connecting", "connected"],
    ],
    [
      "a connect the service refused",
      () => {},
      () => adapter.start(CONFIG),
      ["Error"],
      ["connecting", "error"],
    ],
  ] as const)("%s: a status from before it reads as the tunnel on its way", async (...row) => {
    const [, before, command, statuses, reported] = row;
    await adapter.init();
    await vi.advanceTimersByTimeAsync(0);
    before();
    expect(await statesAfter(command, [...statuses])).toEqual(reported);
  });

  it("a status answered while the disconnect is still on its way is from before it", async () => {
    fake = withFakeShell({ holds: ["vpn_disconnect"] });
    adapter = new WireGuardAdapter(host);
    connected();
    const stopping = adapter.stop();
    await vi.advanceTimersByTimeAsync(0);
    fake.model.vpnState = "Disconnected"; // read before the disconnect reached the service
    await adapter.pullStatus();
    expect(host.wireguardState).toBe("disconnecting");
    fake.release("vpn_disconnect");
    await stopping;
    fake.model.vpnState = "Connected";
    await adapter.pullStatus();
    expect(host.wireguardState).toBe("disconnecting");
    fake.model.vpnState = "Disconnected";
    await adapter.pullStatus();
    expect(host.wireguardState).toBe("disconnected");
  });

  it("once the link to the service was lost since, a status after a connect is taken as it reads", async () => {
    await adapter.init();
    await adapter.start(CONFIG);
    fake.model.vpnState = "Disconnected";
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    await adapter.pullStatus();
    expect(host.wireguardState).toBe("disconnected");
  });

  it("no time alone makes a status that has not shown the connect the tunnel's: it is given up, the service told", async () => {
    await adapter.init();
    await adapter.start(CONFIG);
    fake.model.vpnState = "Disconnected";
    await vi.advanceTimersByTimeAsync(COMMAND_GIVE_UP_MS - 1);
    expect(host.wireguardState).toBe("connecting");
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(1);
    expect(host.states.at(-1)).toEqual({ state: "error", error: "Command timed out" });
    expect(adapter.monitor.isSessionActive).toBe(false);
    // The error stays until the page's next command.
    await vi.advanceTimersByTimeAsync(6000);
    expect(host.wireguardState).toBe("error");
    await adapter.stop();
    await adapter.pullStatus();
    expect(host.wireguardState).toBe("disconnected");
  });

  it("a connect that failed leaves the statuses to tell", async () => {
    fake.failures.vpn_connect = "Command timed out";
    expect(await adapter.start(CONFIG)).toBe(false);
    await adapter.pullStatus();
    expect(host.states.map((change) => change.state)).toEqual(["disconnected"]);
  });
});
