import { reaction, runInAction } from "mobx";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { VpnLocation } from "@/account/schemas";
import type { FakeModel, FakeShell } from "@/testing/fakeShell";
import { fakeVpnRoot, type FakeVpnRoot } from "@/testing/vpnRoot";
import { withFakeShell } from "@/testing/window";
import { TrayController } from "@/tray/TrayController";
import { NO_QUOTA } from "@/vpn/monitorConfig";
import { city, country, DAEMON_KEY, sampleTree, server, WIREGUARD } from "@/vpn/testData";

import { I18nStore } from "./I18nStore";
import { PRESHARED_KEY_SECRET, VpnStore, type VpnState } from "./VpnStore";

let fake: FakeShell;
let root: FakeVpnRoot;
let store: VpnStore;

const settle = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
/** One poll interval and the work it starts. */
const poll = () => settle(1500);

interface Setup {
  model?: Partial<FakeModel>;
  /** Milliseconds each command takes to answer. */
  delays?: Record<string, number>;
  stored?: Record<string, unknown>;
  tree?: VpnLocation[] | null;
  daemonInstall?: boolean;
}

async function start(setup: Setup = {}): Promise<VpnStore> {
  fake = withFakeShell({
    model: { publicKey: DAEMON_KEY, ...setup.model },
    delays: setup.delays,
  });
  for (const [key, value] of Object.entries(setup.stored ?? {})) {
    localStorage.setItem(key, typeof value === "string" ? value : JSON.stringify(value));
  }
  root = fakeVpnRoot(new I18nStore(), { daemonInstall: setup.daemonInstall });
  store = new VpnStore(root);
  await store.init();
  await store.postinit();
  if (setup.tree !== null)
    await store.setData({ locations: setup.tree ?? sampleTree(), wireguard: WIREGUARD });
  await settle(600);
  return store;
}

async function connect(): Promise<void> {
  await store.updateSettings({ enabled: true, reason: "test" });
  await poll();
}

const commands = () =>
  fake.calls.map((c) => c.cmd).filter((c) => c.startsWith("vpn_") && c !== "vpn_get_status");
const configsSent = () => fake.callsTo("vpn_set_config").length;
const logged = (method: "info" | "warn" | "debug", text: string) =>
  expect(console[method]).toHaveBeenCalledWith(expect.stringContaining(text));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.UTC(2025, 0, 1));
});

afterEach(() => {
  store?.terminate();
  // Every change of observed state goes through an action.
  const mobx = vi.mocked(console.warn).mock.calls.filter((c) => String(c[0]).includes("[MobX]"));
  expect(mobx).toEqual([]);
});

describe("VpnStore: connecting", () => {
  it("fetches the daemon's public key, picks a server and brings the tunnel up", async () => {
    await start();
    expect(store.settings.keypair).toEqual({ privateKey: "", publicKey: DAEMON_KEY });
    expect(store.state).toBe("disconnected");
    await store.updateSettings({ enabled: true, reason: "test" });
    expect(commands().slice(-2)).toEqual(["vpn_set_config", "vpn_connect"]);
    const sent = fake.model.config!;
    const chosen = store.chosenEndpoints!.server!;
    expect(sent.endpoint).toBe(`${chosen.ip}:51820`);
    expect(sent.public_key).toBe(chosen.key);
    expect(sent.dns).toEqual(["10.255.255.0"]);
    expect(store.state).toBe("connecting");
    await poll();
    expect(store.wireguardState).toBe("connected");
    expect(store.state).toBe("connected");
    expect(store.isConnected).toBe(true);
    expect(root.refreshes).toContain("vpn.enabled");
    // The choice is remembered by a reaction, not inside the computed value.
    expect(store.stickyId).toBe(chosen.id);
    expect(localStorage.getItem("vpn.stickyId")).toBe(chosen.id);
  });

  it("the first connection remembers the server and turns auto-connect on", async () => {
    await start();
    expect(store.settings.autoConnect).toBe(false);
    await connect();
    const id = store.chosenEndpoints!.server!.id;
    expect(store.lastConnectedId).toBe(id);
    expect(localStorage.getItem("vpn.lastConnectedId")).toBe(id);
    expect(store.settings.autoConnect).toBe(true);
    expect(JSON.parse(localStorage.getItem("vpn.settings")!).autoConnect).toBe(true);
  });

  it("waits without a daemon and starts when the daemon comes back", async () => {
    await start();
    fake.model.daemonConnected = false;
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    await store.updateSettings({ enabled: true, reason: "test" });
    logged("info", "Waiting for daemon connection...");
    expect(configsSent()).toBe(0);
    expect(store.state).toBe("connecting");

    // The shell follows a reconnection with a status snapshot.
    fake.model.daemonConnected = true;
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    fake.emit("vpn-status-sync", { state: "Disconnected", error: null });
    await poll();
    expect(configsSent()).toBe(1);
    expect(store.state).toBe("connected");
  });

  it("a start that meets no daemon defers without an error, then goes on after the reconnect", async () => {
    await start();
    fake.model.daemonConnected = false; // gone, but not reported yet
    await store.updateSettings({ enabled: true, reason: "test" });
    expect(root.toasts).toEqual([]);
    expect(store.activeConfig).toBeNull();
    logged("info", "VPN start deferred — daemon not connected yet");

    fake.model.daemonConnected = true;
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    await poll();
    expect(store.state).toBe("connected");
  });

  it("adopts a tunnel brought up outside the page without starting it again", async () => {
    await start({ model: { vpnState: "Connected" }, tree: null });
    await poll();
    logged("info", "External connect detected (CLI) — syncing settings");
    expect(store.settings.enabled).toBe(true);
    await store.setData({ locations: sampleTree(), wireguard: WIREGUARD });
    await settle(500); // the key pair fetched first schedules the run
    logged("info", "daemon already connected externally, adopting");
    expect(configsSent()).toBe(0);
    expect(store.activeConfig).toEqual(store.wantedConfig);
    expect(store.state).toBe("connected");
  });

  it("data with exactly one country selects it", async () => {
    await start({ tree: [sampleTree()[1]] });
    expect(store.settings.id).toBe("at");
    expect(store.chosenEndpoints?.id).toBe("at");
  });
});

describe("VpnStore: reconciliation", () => {
  it("a running tunnel that matches the wanted one is left alone", async () => {
    await start();
    await connect();
    await store.ensureState("check");
    logged("debug", "ensureState check: noop");
    expect(configsSent()).toBe(1);
  });

  it("a changed configuration restarts the tunnel: stop, a pause, then start", async () => {
    await start();
    await connect();
    const dnsFilters = { ...fake.model.dnsFilters, ads: true };
    await store.updateSettings({ dnsFilters, reason: "test" });
    expect(store.state).toBe("disconnecting");
    await settle(500);
    expect(commands().slice(-2)).toEqual(["vpn_set_dns_filters", "vpn_disconnect"]);
    await settle(300);
    expect(commands().slice(-2)).toEqual(["vpn_set_config", "vpn_connect"]);
    expect(fake.model.config?.dns).toEqual(["10.255.255.1"]);
    await poll();
    expect(store.state).toBe("connected");
  });

  it("two settings changes within 500 ms cause one reconciliation", async () => {
    await start();
    await connect();
    await store.updateSettings({ allowLocalNetwork: false, reason: "a" });
    await settle(200);
    await store.updateSettings({
      dnsFilters: { ...fake.model.dnsFilters, social: true },
      reason: "b",
    });
    await settle(499);
    expect(configsSent()).toBe(1);
    await settle(1 + 300);
    expect(configsSent()).toBe(2);
    expect(fake.model.config?.dns).toEqual(["10.255.255.32"]);
    expect(fake.model.config?.allowed_ips.slice(-3)).toEqual([
      "0.0.0.0/0",
      "::/0",
      "10.255.255.0/24",
    ]);
  });

  it("a change of language or of the selection's form keeps the tunnel", async () => {
    await start({ tree: [sampleTree()[1]] }); // Vienna has one server
    await connect();
    root.i18n.setLanguage("de_DE");
    expect(store.chosenEndpoints?.label).toBe("Österreich, Wien, at-vie-1");
    expect(store.state).toBe("connected");
    await store.updateSettings({ id: "at-vie-1", reason: "picker" });
    await settle(1000);
    expect(store.state).toBe("connected");
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(0);
    expect(configsSent()).toBe(1);
  });

  it("a tunnel that drops while connecting is forgotten and started again after 500 ms", async () => {
    await start({ model: { connectState: "Connecting" } });
    await connect();
    expect(store.state).toBe("connecting");
    fake.model.vpnState = "Disconnected";
    await poll();
    logged("warn", "connection dropped, retrying");
    expect(configsSent()).toBe(2);
  });

  it("turning the switch off stops the tunnel and refreshes the account", async () => {
    await start();
    await connect();
    await store.updateSettings({ enabled: false, reason: "test" });
    logged("info", "ensureState updateSettings: stop (not enabled)");
    expect(commands().at(-1)).toBe("vpn_disconnect");
    expect(store.activeConfig).toBeNull();
    expect(root.refreshes.at(-1)).toBe("vpn.disabled");
    // Off in automatic mode forgets the sticky server, so the next choice is made anew.
    logged("info", "Clearing stickyId - disconnect in automatic mode");
    await poll();
    expect(store.state).toBe("disconnected");
  });

  it("a tunnel in error is stopped once the switch is off", async () => {
    await start({ model: { connectState: "Error", vpnError: "Wintun adapter missing" } });
    await connect();
    await store.updateSettings({ enabled: false, reason: "test" });
    logged("info", "stop (not enabled)");
    expect(commands().at(-1)).toBe("vpn_disconnect");
  });

  it("waits for the key pair, or reports a configuration that cannot be built", async () => {
    await start();
    await connect();
    fake.model.publicKey = "";
    await store.updateSettings({ keypair: null, reason: "userLogout" });
    await settle(500);
    logged("info", "Waiting for keypair generation...");
    expect(root.toasts).toEqual([]);

    fake.model.publicKey = DAEMON_KEY;
    await store.ensureState("again");
    await poll();
    expect(store.state).toBe("connected");
    const premiumOnly = sampleTree().map((c) => ({
      ...c,
      children: c.children.map((k) => ({
        ...k,
        children: k.children.map((s) => ({ ...s, free: false })),
      })),
    }));
    await store.setData({ locations: premiumOnly, wireguard: WIREGUARD });
    logged("warn", "Cannot start VPN: Wanted config is empty");
    expect(root.toasts).toEqual([{ type: "error", text: "Error: Internal VPN config issue." }]);
  });

  it("without server data the store waits", async () => {
    await start({ tree: null });
    await store.setData({ locations: sampleTree(), wireguard: null });
    await store.updateSettings({ enabled: true, reason: "test" });
    runInAction(() => store.setActiveConfig({ ...store.chosenEndpoints } as never));
    await store.ensureState("check");
    logged("info", "Waiting for VPN config from server...");
    expect(configsSent()).toBe(0);
  });

  it("one run at a time: calls during a run leave only the latest reason", async () => {
    await start();
    await connect();
    const running = store.ensureState("first");
    void store.ensureState("second");
    void store.ensureState("third");
    await running;
    logged("debug", "ensureState second: already in progress, queuing");
    logged("debug", "ensureState third: already in progress, queuing");
    logged("debug", "ensureState first: noop");
    logged("debug", "ensureState third: noop");
    expect(console.debug).not.toHaveBeenCalledWith(
      expect.stringContaining("ensureState second: noop"),
    );
  });

  it("a run queued behind a start does not take the tunnel for dropped before a status came", async () => {
    await start();
    const starting = store.updateSettings({ enabled: true, reason: "test" });
    await settle();
    void store.ensureState("queued");
    await starting;
    await settle();
    expect(console.warn).not.toHaveBeenCalledWith(expect.stringContaining("connection dropped"));
    await poll();
    expect(configsSent()).toBe(1);
    expect(store.state).toBe("connected");
  });
});

describe("VpnStore: errors", () => {
  it("a transient error soon after connecting is retried; it shows after 5 s", async () => {
    await start({ model: { connectState: "Error", vpnError: "handshake did not complete" } });
    await connect();
    logged("info", "Transient error during grace period");
    expect(store.wireguardState).toBe("connecting");
    expect(store.state).toBe("connecting");
    await settle(500);
    logged("debug", "ensureState grace-period-retry");
    expect(root.toasts).toEqual([]);
    // The polls go on seeing the error; the first one 5 s after the start shows it.
    await settle(2500);
    expect(root.toasts).toEqual([]);
    await settle(2000);
    expect(root.toasts).toEqual([{ type: "error", text: "Error: handshake did not complete" }]);
    expect(store.wireguardError).toBe("handshake did not complete");
    expect(store.state).toBe("error");
    await settle(6000);
    expect(root.toasts).toHaveLength(1);
  });

  it.each(["Wintun adapter missing", "failed to open the TUN device"])(
    "a fatal error %j is shown at once",
    async (text) => {
      await start({ model: { connectState: "Error", vpnError: text } });
      await connect();
      expect(root.toasts).toEqual([{ type: "error", text: `Error: ${text}` }]);
    },
  );

  it("an error after the grace period is shown", async () => {
    await start({ model: { connectState: "Connecting" } });
    await connect();
    await settle(5000);
    fake.model.vpnState = "Error";
    fake.model.vpnError = "peer unreachable";
    await poll();
    expect(root.toasts).toEqual([{ type: "error", text: "Error: peer unreachable" }]);
  });

  it("toggling while an error is shown turns the VPN off", async () => {
    await start({ model: { connectState: "Error", vpnError: "Wintun adapter missing" } });
    await connect();
    await store.toggle();
    expect(store.settings.enabled).toBe(false);
    expect(store.wireguardError).toBeNull();
    logged("debug", "Update settings (dismiss-error)");
  });

  it("a refused start shows its text", async () => {
    await start();
    fake.failures.vpn_set_config = "invalid args `config` for command `vpn_set_config`: bad";
    await store.updateSettings({ enabled: true, reason: "test" });
    expect(root.toasts).toEqual([
      { type: "error", text: "Error: invalid args `config` for command `vpn_set_config`: bad" },
    ]);
  });
});

describe("VpnStore: the daemon and the outside world", () => {
  it("a daemon lost while connected and back reconnects without a click", async () => {
    await start();
    await connect();
    fake.model.daemonConnected = false;
    fake.model.vpnState = "Disconnected"; // a restart takes the tunnel down
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    expect(store.wireguardState).toBe("no-daemon");
    expect(store.activeConfig).toBeNull();
    expect(store.state).toBe("connecting");
    await poll();

    fake.model.daemonConnected = true;
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    fake.emit("vpn-status-sync", { state: "Disconnected", error: null });
    await poll();
    expect(configsSent()).toBe(2);
    expect(store.state).toBe("connected");
    expect(store.settings.enabled).toBe(true);
  });

  it("a disconnect made outside the page turns the switch off", async () => {
    await start();
    await connect();
    fake.model.vpnState = "Disconnected";
    await poll();
    logged("info", "External disconnect detected (CLI) — syncing settings");
    expect(store.settings.enabled).toBe(false);
    expect(store.activeConfig).toBeNull();
    expect(store.state).toBe("disconnected");
  });

  it("takes the daemon's DNS filters and local-network switch when it connects", async () => {
    await start({ model: { allowLocalNetwork: false } });
    fake.model.dnsFilters = { ...fake.model.dnsFilters, malware: true };
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    await settle();
    expect(store.settings.dnsFilters?.malware).toBe(true);
    expect(store.settings.allowLocalNetwork).toBe(false);
  });

  it("sends changed DNS filters and the local-network switch to the daemon", async () => {
    await start();
    const filters = { ...fake.model.dnsFilters, adult: true };
    await store.updateSettings({
      dnsFilters: filters,
      allowLocalNetwork: false,
      reason: "settings",
    });
    expect(fake.model.dnsFilters).toEqual(filters);
    expect(fake.model.allowLocalNetwork).toBe(false);
  });

  it("toggle without a daemon turns on, then off after 250 ms and opens the install dialog", async () => {
    await start({ daemonInstall: true });
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    const toggling = store.toggle();
    await settle();
    expect(store.settings.enabled).toBe(true);
    await settle(250);
    await toggling;
    expect(store.settings.enabled).toBe(false);
    expect(root.daemonInstall).toEqual({ installedVersion: "not-installed", showModal: true });
  });

  it("toggle keeps the VPN on when the daemon comes back within 250 ms", async () => {
    await start({ daemonInstall: true });
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    const toggling = store.toggle();
    await settle(100);
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    fake.emit("vpn-status-sync", { state: "Disconnected", error: null });
    await settle(200);
    await toggling;
    expect(store.settings.enabled).toBe(true);
    expect(root.daemonInstall?.showModal).toBe(false);
  });
});

describe("VpnStore: start and storage", () => {
  it("moves a preshared key out of a stored copy into protected storage", async () => {
    const stored = { locations: sampleTree(), wireguard: WIREGUARD };
    await start({ stored: { "vpn.data": stored }, tree: null });
    expect(fake.model.secrets[PRESHARED_KEY_SECRET]).toBe(WIREGUARD.presharedKey);
    const copy = JSON.parse(localStorage.getItem("vpn.data")!);
    expect(copy.wireguard).not.toHaveProperty("presharedKey");
    expect(copy.wireguard.port).toBe(51820);
    expect(store.data.wireguard?.presharedKey).toBe(WIREGUARD.presharedKey);
  });

  it("restores the preshared key from protected storage, and never stores it in the copy", async () => {
    await start();
    expect(localStorage.getItem("vpn.data")).not.toContain(WIREGUARD.presharedKey);
    const secrets = { ...fake.model.secrets };
    const copy = localStorage.getItem("vpn.data")!;
    store.terminate();

    fake = withFakeShell({ model: { publicKey: DAEMON_KEY, secrets } });
    localStorage.setItem("vpn.data", copy);
    const again = new VpnStore(fakeVpnRoot());
    await again.init();
    expect(again.data.wireguard).toEqual(WIREGUARD);
  });

  it("a stored record whose key is lost waits for the next refresh", async () => {
    const { presharedKey: _key, ...publicPart } = WIREGUARD;
    await start({
      stored: { "vpn.data": { locations: sampleTree(), wireguard: publicPart } },
      tree: null,
    });
    expect(store.data.wireguard).toBeUndefined();
    expect(store.data.locations).toHaveLength(2);
  });

  it.each([
    ["automatic server", { autoServer: true, id: "at" }, "de-fra-1", null, "Auto-server: reset"],
    [
      "last connected",
      { autoServer: false, id: null },
      "de-fra-1",
      "de-fra-1",
      "Restored server to last connected: de-fra-1",
    ],
  ])("the selection at start: %s", async (_name, settings, last, id, line) => {
    await start({
      stored: { "vpn.settings": settings, "vpn.lastConnectedId": last, "vpn.stickyId": "at-vie-1" },
    });
    expect(store.settings.id).toBe(id);
    logged("info", line);
    expect(store.chosenEndpoints?.server?.id).toBe(id ?? store.stickyId);
  });

  it.each([
    ["auto-connect on", { autoConnect: true }, true],
    ["auto-connect off, enabled last time", { autoConnect: false, enabled: true }, false],
  ])("at start with %s", async (_name, settings, connects) => {
    await start({ stored: { "vpn.settings": settings } });
    await poll();
    expect(store.settings.enabled).toBe(connects);
    expect(store.state).toBe(connects ? "connected" : "disconnected");
  });

  it("auto-connect with a last server connects to it", async () => {
    await start({
      stored: {
        "vpn.settings": { autoConnect: true, autoServer: false },
        "vpn.lastConnectedId": "at-vie-1",
      },
    });
    await poll();
    expect(store.settings.id).toBe("at-vie-1");
    expect(fake.model.config?.endpoint).toBe("127.0.2.1:51820");
  });

  it("with every ping failing, a free server is still chosen and connected", async () => {
    await start({ tree: null });
    fake.failures.tcp_ping = "Connection timed out";
    await store.setData({ locations: sampleTree(), wireguard: WIREGUARD });
    await settle(1000);
    expect([...store.ping.pings.values()].every((value) => value === null)).toBe(true);
    expect(["de-fra-1", "de-fra-2", "at-vie-1"]).toContain(store.chosenEndpoints?.server?.id);
    await connect();
    expect(store.state).toBe("connected");
  });

  it("answers its metadata with the key pair it fetched", async () => {
    await start();
    expect(await store.getMetadata()).toMatchObject({
      engines: ["wireguard"],
      isActivated: false,
      isConnected: false,
      state: "disconnected",
      wireguard: { publicKey: DAEMON_KEY },
    });
  });

  it("ranks the servers it measured, and leaves the premium ones out", async () => {
    const tree = [
      country("de", "DE", [
        city("de-fra", "Frankfurt", [server("slow", "127.0.1.1"), server("fast", "127.0.1.2")]),
        city("de-ber", "Berlin", [server("premium", "127.0.1.3", { free: false })]),
      ]),
    ];
    await start({
      tree: null,
      model: { pings: { "127.0.1.1": 180, "127.0.1.2": 12, "127.0.1.3": 1 } },
    });
    await store.setData({ locations: tree, wireguard: WIREGUARD });
    await settle(1000);
    expect(store.ping.pings.get("fast")).toBe(12);
    await store.updateSettings({ id: null, reason: "automatic" });
    expect(store.chosenEndpoints?.server?.id).toBe("fast");
  });
});

describe("VpnStore: session monitors", () => {
  it("an expired subscription during a session turns the VPN off", async () => {
    await start();
    await connect();
    root.setQuota({ ...NO_QUOTA, isPremium: true, subscriptionExpiresAt: Date.now() - 1000 });
    await settle(1000);
    expect(root.toasts).toEqual([
      { type: "error", text: "Your subscription has expired. The VPN has been disconnected." },
    ]);
    expect(store.settings.enabled).toBe(false);
  });

  it("warns an hour before the end", async () => {
    await start();
    root.setQuota({
      ...NO_QUOTA,
      isPremium: true,
      subscriptionExpiresAt: Date.now() + 2 * 3600_000,
    });
    await connect();
    await settle(3600_000 - 1500);
    expect(root.toasts).toEqual([{ type: "info", text: "Your subscription ends in 1 hour." }]);
  });
});

/** Every server of the sample tree changed by `change`: no server is left for a free user. */
const everyServer = (change: Partial<VpnLocation>) =>
  sampleTree().map((c) => ({
    ...c,
    children: c.children.map((k) => ({
      ...k,
      children: k.children.map((s) => ({ ...s, ...change })),
    })),
  }));
const NO_USABLE_SERVER: [string, VpnLocation[]][] = [
  ["every server premium", everyServer({ free: false })],
  ["no server with an IPv4 address", everyServer({ ip: null })],
];

/** Waits until a status poll has just been answered, so that the next one is 1.5 s away. */
async function rightAfterPoll(): Promise<void> {
  const polls = fake.callsTo("vpn_get_status").length;
  while (fake.callsTo("vpn_get_status").length === polls) await settle(10);
}

/** The tray's connect item, through the tray's own handler. */
function trayToggle(): () => Promise<void> {
  const tray = new TrayController({ vpn: store, i18n: root.i18n, navigate: () => {} });
  tray.start();
  afterTrayTests.push(() => tray.stop());
  return async () => {
    fake.emit("tray-toggle-vpn", null);
    await settle();
  };
}
const afterTrayTests: (() => void)[] = [];
afterEach(() => {
  for (const stop of afterTrayTests.splice(0)) stop();
});

type Via = "switch" | "tray";

function presser(via: Via): () => Promise<void> {
  if (via === "switch") return () => store.toggle();
  return trayToggle();
}

const countOf = (method: "info" | "debug", text: string) =>
  vi.mocked(console[method]).mock.calls.filter((c) => String(c[0]).includes(text)).length;

describe("VpnStore: the user stays in control", () => {
  it.each([
    ["switch", 0],
    ["switch", 100],
    ["switch", 1000],
    ["tray", 0],
    ["tray", 100],
    ["tray", 1000],
  ] as const)(
    "off from the %s %i ms after on takes the tunnel down and keeps it off",
    async (via, delay) => {
      await start();
      const press = presser(via);
      await rightAfterPoll();
      await press();
      expect(fake.model.vpnState).toBe("Connected");
      await settle(delay);
      await press();
      expect(fake.callsTo("vpn_disconnect")).toHaveLength(1);
      await settle(6000);
      expect(fake.model.vpnState).toBe("Disconnected");
      expect(store.settings.enabled).toBe(false);
      expect(JSON.parse(localStorage.getItem("vpn.settings")!).enabled).toBe(false);
      expect(store.state).toBe("disconnected");
      expect(console.info).not.toHaveBeenCalledWith(
        expect.stringContaining("External connect detected"),
      );
    },
  );

  it.each(["switch", "tray"] as const)(
    "off from the %s while the service is away: its tunnel, still up at its return, is stopped",
    async (via) => {
      await start();
      const press = presser(via);
      await connect();
      fake.model.daemonConnected = false;
      fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
      const pressing = press();
      await settle(300);
      await pressing;
      expect(store.settings.enabled).toBe(false);

      fake.model.daemonConnected = true;
      fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
      await poll();
      expect(fake.model.vpnState).toBe("Disconnected");
      await poll();
      expect(store.settings.enabled).toBe(false);
      expect(store.state).toBe("disconnected");
      expect(console.info).not.toHaveBeenCalledWith(
        expect.stringContaining("External connect detected"),
      );
    },
  );

  it.each(
    NO_USABLE_SERVER.flatMap(([name, tree]) => [
      [name, "switch", tree] as const,
      [name, "tray", tree] as const,
    ]),
  )("connected, then %s: off from the %s still reaches the daemon", async (_name, via, tree) => {
    await start();
    const press = presser(via);
    await connect();
    await store.setData({ locations: tree, wireguard: WIREGUARD });
    expect(root.toasts).toHaveLength(1);
    expect(fake.model.vpnState).toBe("Connected");
    expect(store.state).toBe("connected");
    await press();
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(1);
    await poll();
    expect(fake.model.vpnState).toBe("Disconnected");
    expect(store.state).toBe("disconnected");
    expect(store.settings.enabled).toBe(false);
  });

  it.each([
    ["vpn_set_config", "invalid args `config` for command `vpn_set_config`: bad endpoint"],
    ["vpn_set_config", ""],
  ])(
    "after a start refused by %s with %j the switch shows off and one click connects",
    async (refused, text) => {
      await start();
      fake.failures[refused] = text;
      await store.toggle();
      expect(root.toasts).toEqual([
        { type: "error", text: `Error: ${text || "Failed to start VPN"}` },
      ]);
      expect(store.state).toBe("disconnected");
      expect(store.settings.enabled).toBe(false);
      delete fake.failures[refused];
      await store.toggle();
      await poll();
      expect(store.state).toBe("connected");
      expect(fake.model.vpnState).toBe("Connected");
    },
  );

  it.each([
    ["vpn_connect", "Daemon connection lost"],
    ["vpn_connect", "Command timed out"],
    ["vpn_set_config", "Command failed: I/O error: I/O error: Broken pipe (os error 32)"],
  ])(
    "a start that %s fails on the link with %j stays on and goes on when the service is back",
    async (failing, text) => {
      await start();
      fake.failures[failing] = text;
      await store.toggle();
      expect(root.toasts).toEqual([{ type: "error", text: `Error: ${text}` }]);
      expect(store.settings.enabled).toBe(true);
      fake.model.daemonConnected = false;
      fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
      expect(store.state).toBe("connecting");

      delete fake.failures[failing];
      fake.model.daemonConnected = true;
      fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
      fake.emit("vpn-status-sync", { state: "Disconnected", error: null });
      await poll();
      expect(store.state).toBe("connected");
      expect(fake.model.vpnState).toBe("Connected");
    },
  );

  it.each(NO_USABLE_SERVER)(
    "with %s a click says why and leaves the switch off",
    async (_n, tree) => {
      await start({ tree });
      await store.toggle();
      expect(root.toasts).toEqual([
        { type: "error", text: "No server is available for your account right now." },
      ]);
      expect(store.settings.enabled).toBe(false);
      expect(store.state).toBe("disconnected");
      expect(configsSent()).toBe(0);
      await store.toggle();
      expect(root.toasts).toHaveLength(2);
    },
  );

  it("DNS filters and the local-network switch changed while the service is away are kept and sent on its return", async () => {
    await start();
    const old = { ...fake.model.dnsFilters };
    fake.model.daemonConnected = false;
    fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
    const filters = { ...old, ads: true, social: true };
    await store.updateSettings({ dnsFilters: filters, reason: "settings" });
    await store.updateSettings({ allowLocalNetwork: false, reason: "settings" });
    await settle(600);

    fake.model.daemonConnected = true;
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    await settle();
    expect(store.settings.dnsFilters).toEqual(filters);
    expect(store.settings.allowLocalNetwork).toBe(false);
    expect(fake.model.dnsFilters).toEqual(filters);
    expect(fake.model.allowLocalNetwork).toBe(false);
    // Once sent, the service's values are taken again.
    fake.model.dnsFilters = old;
    fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
    await settle();
    expect(store.settings.dnsFilters).toEqual(old);
  });

  const endsIn10s = () => ({
    ...NO_QUOTA,
    isPremium: true,
    subscriptionExpiresAt: Date.now() + 10_000,
  });
  it.each([
    [
      "running at start",
      async () => {
        await start({ model: { vpnState: "Connected" } });
        root.setQuota(endsIn10s());
        await poll();
      },
    ],
    [
      "connected from outside",
      async () => {
        await start();
        root.setQuota(endsIn10s());
        fake.model.vpnState = "Connected";
        await poll();
      },
    ],
    [
      "still up when the service returns",
      async () => {
        await start();
        await connect();
        fake.model.daemonConnected = false;
        fake.emit("vpn-daemon-connection", { connected: false, timestamp: "t" });
        await poll();
        root.setQuota(endsIn10s());
        fake.model.daemonConnected = true;
        fake.emit("vpn-daemon-connection", { connected: true, timestamp: "t" });
        await poll();
      },
    ],
  ])("a tunnel %s is watched like one the page started", async (_name, adopt) => {
    await adopt();
    expect(store.state).toBe("connected");
    expect(store.activeConfig).toEqual(store.wantedConfig);
    expect(await store.getMetadata()).toMatchObject({ isActivated: true, isConnected: true });
    expect(store.adapter.monitor.isSessionActive).toBe(true);
    await settle(30_000);
    expect(root.toasts).toContainEqual({
      type: "error",
      text: "Your subscription has expired. The VPN has been disconnected.",
    });
    expect(fake.model.vpnState).toBe("Disconnected");
    expect(store.settings.enabled).toBe(false);
    expect(store.state).toBe("disconnected");
  });

  it.each([
    ["Connected", "stale handshake warning"],
    ["Error", "peer unreachable"],
  ])("a status %s with an unchanged error text is taken once", async (daemonState, error) => {
    await start({ model: { connectState: daemonState } });
    await connect();
    await settle(6000); // past the grace period: an error is shown
    fake.model.vpnError = error;
    await poll();
    const changes = countOf("info", "VPN state changed");
    const runs = countOf("debug", "ensureState onStateChanged");
    await settle(15_000);
    expect(countOf("info", "VPN state changed") - changes).toBe(0);
    expect(countOf("debug", "ensureState onStateChanged") - runs).toBe(0);
  });
});

/** A daemon as a real one paces itself: commands take a moment, statuses lag the tunnel. */
const REAL_DAEMON: Pick<Setup, "model" | "delays"> = {
  model: { statusLagMs: 300, settleMs: 400 },
  delays: { vpn_set_config: 5, vpn_connect: 5, vpn_disconnect: 5, vpn_get_status: 5 },
};

/** Waits, 10 ms at a time, until `done` holds; fails after `limitMs`. */
async function until(done: () => boolean, limitMs = 10_000): Promise<void> {
  for (let waited = 0; waited < limitMs && !done(); waited += 10) await settle(10);
  expect(done()).toBe(true);
}

type Presses = readonly (readonly [Via, number])[];
type Tunnel = "connected" | "disconnected";
const VIAS = [
  ["switch", "switch"],
  ["tray", "tray"],
  ["switch", "tray"],
] as const;

/** Two presses `ms` apart, then four within 60 ms, from a tunnel that is up or down. */
function pressRows(from: Tunnel): [string, Tunnel, Presses][] {
  const [first, second] = from === "connected" ? ["off", "on"] : ["on", "off"];
  const twice = [0, 20, 300, 700, 1000].flatMap((ms) =>
    VIAS.map(([a, b]): [string, Tunnel, Presses] => [
      `${first} from the ${a}, ${second} from the ${b} ${ms} ms later`,
      from,
      [
        [a, 0],
        [b, ms],
      ],
    ]),
  );
  const fourTimes = VIAS.map(([a, b]): [string, Tunnel, Presses] => [
    `${first}, ${second}, ${first}, ${second} from the ${a}, ${b}, ${a}, ${b} within 60 ms`,
    from,
    [a, b, a, b].map((via, i) => [via, i * 20] as const),
  ]);
  return [...twice, ...fourTimes];
}

describe("VpnStore: the last press wins", () => {
  it.each([...pressRows("connected"), ...pressRows("disconnected")])(
    "%s, from %s: the tunnel ends as the last press asked",
    async (_name, from, presses) => {
      await start(REAL_DAEMON);
      // The tray, made up front, also shows what the page reports.
      const press = { switch: presser("switch"), tray: presser("tray") };
      const up = from === "connected";
      if (up) void store.updateSettings({ enabled: true, reason: "test" });
      await until(() => store.state === from && fake.model.trayState?.state === from);
      // Pressed just before a poll: it comes while the daemon's status still reads as before.
      await rightAfterPoll();
      await settle(1500 - 20);
      const sent = fake.calls.length;
      let at = 0;
      for (const [via, ms] of presses) {
        await settle(ms - at);
        at = ms;
        void press[via]();
      }
      await settle(6000);

      const [first, second] = up
        ? ["vpn_disconnect", "vpn_connect"]
        : ["vpn_connect", "vpn_disconnect"];
      const tunnelCommands = fake.calls
        .slice(sent)
        .map((c) => c.cmd)
        .filter((cmd) => cmd === "vpn_connect" || cmd === "vpn_disconnect");
      expect(tunnelCommands).toEqual(presses.map((_, i) => (i % 2 === 0 ? first : second)));
      expect(fake.model.vpnState).toBe(up ? "Connected" : "Disconnected");
      expect(store.settings.enabled).toBe(up);
      expect(JSON.parse(localStorage.getItem("vpn.settings")!).enabled).toBe(up);
      expect(store.state).toBe(from);
      expect(fake.model.trayState?.state).toBe(from);
      expect(console.info).not.toHaveBeenCalledWith(
        expect.stringMatching(/External (connect|disconnect) detected/),
      );
    },
  );

  it.each([
    ["disconnect", "Disconnected"],
    ["connect", "Connected"],
  ] as const)(
    "a %s made outside the page, once a status has shown the page's own, still turns the switch",
    async (change, outside) => {
      await start(REAL_DAEMON);
      void store.updateSettings({ enabled: true, reason: "test" });
      await until(() => store.wireguardState === "connected");
      if (change === "connect") {
        void store.updateSettings({ enabled: false, reason: "test" });
        await until(() => store.wireguardState === "disconnected");
      }
      fake.model.vpnState = outside;
      const on = change === "connect";
      await until(() => store.settings.enabled === on);
      logged("info", `External ${change} detected (CLI) — syncing settings`);
      expect(store.state).toBe(on ? "connected" : "disconnected");
    },
  );
});

describe("VpnStore: the end of a subscription", () => {
  it.each([
    ["renewed meanwhile", Date.UTC(2025, 1, 1), true],
    ["still over", undefined, false],
  ])("at its end the account is asked once more: %s", async (_name, renewedUntil, keepsOn) => {
    await start();
    root.setQuota({ ...NO_QUOTA, isPremium: true, subscriptionExpiresAt: Date.now() + 60_000 });
    await connect();
    root.onRefresh = (reason) => {
      if (reason !== "subscription_expired") return;
      root.setQuota(
        renewedUntil === undefined
          ? NO_QUOTA
          : { ...NO_QUOTA, isPremium: true, subscriptionExpiresAt: renewedUntil },
      );
    };
    await settle(60_000);
    expect(root.refreshes.filter((r) => r === "subscription_expired")).toHaveLength(1);
    expect(store.settings.enabled).toBe(keepsOn);
    expect(fake.model.vpnState).toBe(keepsOn ? "Connected" : "Disconnected");
    expect(root.toasts.some((t) => t.text.includes("expired"))).toBe(!keepsOn);
  });
});

describe("VpnStore: the service's own values", () => {
  it("are read at start when the service is connected already, so the settings screen changes nothing", async () => {
    const dnsFilters = {
      ads: false,
      trackers: false,
      malware: true,
      adult: false,
      gambling: false,
      social: false,
    };
    await start({ model: { allowLocalNetwork: false, dnsFilters } });
    expect(store.settings.allowLocalNetwork).toBe(false);
    expect(store.settings.dnsFilters).toEqual(dnsFilters);
    await connect();
    expect(fake.model.config?.dns).toEqual(["10.255.255.4"]);
    expect(fake.model.config?.allowed_ips.slice(-3)).toEqual([
      "0.0.0.0/0",
      "::/0",
      "10.255.255.0/24",
    ]);
    await settle(600);
    // What the settings screen reads whenever it is shown.
    await store.syncDnsFilters();
    await store.syncAllowLocalNetwork();
    expect(store.state).toBe("connected");
    await settle(2000);
    expect(fake.callsTo("vpn_disconnect")).toHaveLength(0);
    expect(configsSent()).toBe(1);
  });

  it.each([
    [
      "DNS filters",
      () => (fake.model.dnsFilters = { ...fake.model.dnsFilters, ads: true }),
      () => store.syncDnsFilters(),
    ],
    [
      "the local-network switch",
      () => (fake.model.allowLocalNetwork = false),
      () => store.syncAllowLocalNetwork(),
    ],
  ])(
    "%s of the service, apart from the running tunnel and read while connected, bring the tunnel to them",
    async (_name, change, read) => {
      await start();
      await connect();
      await settle(600);
      change();
      await read();
      expect(store.state).toBe("disconnecting");
      await settle(500 + 300);
      await poll();
      expect(store.state).toBe("connected");
      expect(configsSent()).toBe(2);
      expect(store.wantedConfig?.interface.dns).toEqual(fake.model.config?.dns);
      expect(store.wantedConfig?.peer.allowedIps).toEqual(fake.model.config?.allowed_ips);
    },
  );
});

type PaceStep =
  | readonly [ms: number, press: Via]
  /** The daemon restarts and is back this much later; what it had not acted on is lost. */
  | readonly [ms: number, step: "restart", downMs: number]
  /** A poll asked now, answered this much later. */
  | readonly [ms: number, step: "late poll", lateMs: number]
  /** One status event from before. */
  | readonly [ms: number, step: "event", state: "Connected" | "Disconnected"]
  /** A change of the wanted tunnel: another country, or a DNS filter. */
  | readonly [ms: number, step: "server" | "filters"];

interface PaceRow {
  name: string;
  from: Tunnel;
  /** The daemon's pace from the first step on. */
  daemon: Partial<FakeModel>;
  steps: readonly PaceStep[];
  daemonEnds: "Connected" | "Disconnected";
  /** Every value the stored wish took, the one before the first step first. */
  enabled: readonly boolean[];
  /** What the switch and the tray show at the end. */
  shown: VpnState;
  tray: string;
  commands: readonly ("connect" | "disconnect")[];
  toasts?: readonly string[];
}

const ON_ONLY = { enabled: [false, true], commands: ["connect"] } as const;
const OFF_ONLY = { enabled: [true, false], commands: ["disconnect"] } as const;
const ENDS_UP = { daemonEnds: "Connected", shown: "connected", tray: "connected" } as const;
const ENDS_DOWN = {
  daemonEnds: "Disconnected",
  shown: "disconnected",
  tray: "disconnected",
} as const;
const GIVEN_UP = ["Error: Command timed out"] as const;

const PACE_ROWS: PaceRow[] = [
  ...[2000, 5000, 8000].flatMap((actMs): PaceRow[] => [
    {
      name: `a connect the daemon acts on after ${actMs / 1000} s`,
      from: "disconnected",
      daemon: { actMs },
      steps: [[0, "switch"]],
      ...ENDS_UP,
      ...ON_ONLY,
    },
    {
      name: `a disconnect the daemon acts on after ${actMs / 1000} s`,
      from: "connected",
      daemon: { actMs },
      steps: [[0, "switch"]],
      ...ENDS_DOWN,
      ...OFF_ONLY,
    },
  ]),
  {
    name: "a connect the daemon never acts on: given up, the daemon told, the wish kept",
    from: "disconnected",
    daemon: { actMs: null },
    steps: [[0, "switch"]],
    daemonEnds: "Disconnected",
    enabled: [false, true],
    shown: "error",
    tray: "error",
    commands: ["connect", "disconnect"],
    toasts: GIVEN_UP,
  },
  {
    name: "a disconnect the daemon never acts on: still shown going down, the wish kept",
    from: "connected",
    daemon: { actMs: null },
    steps: [[0, "switch"]],
    daemonEnds: "Connected",
    enabled: [true, false],
    shown: "disconnecting",
    tray: "connecting",
    commands: ["disconnect"],
    toasts: GIVEN_UP,
  },
  ...[1000, 4000, 5800, 6300, 7000].map((ms): PaceRow => ({
    name: `off ${ms / 1000} s into a connect the daemon acts on after 8 s`,
    from: "disconnected",
    daemon: { actMs: 8000 },
    steps: [
      [0, "switch"],
      [ms, "switch"],
    ],
    ...ENDS_DOWN,
    enabled: [false, true, false],
    commands: ["connect", "disconnect"],
  })),
  ...(
    [
      ["tray", "switch"],
      ["switch", "tray"],
    ] as const
  ).map(([on, off]): PaceRow => ({
    name: `on from the ${on}, off from the ${off} 5.8 s later, the daemon acting after 8 s`,
    from: "disconnected",
    daemon: { actMs: 8000 },
    steps: [
      [0, on],
      [5800, off],
    ],
    ...ENDS_DOWN,
    enabled: [false, true, false],
    commands: ["connect", "disconnect"],
  })),
  {
    name: "a disconnect whose statuses lag 7 s",
    from: "connected",
    daemon: { statusLagMs: 7000 },
    steps: [[0, "switch"]],
    ...ENDS_DOWN,
    ...OFF_ONLY,
  },
  {
    name: "a connect whose statuses lag 7 s",
    from: "disconnected",
    daemon: { statusLagMs: 7000 },
    steps: [[0, "switch"]],
    ...ENDS_UP,
    ...ON_ONLY,
  },
  {
    name: "a restart after an answered disconnect, back with the tunnel up: the disconnect sent again",
    from: "connected",
    daemon: { actMs: 8000 },
    steps: [
      [0, "switch"],
      [2000, "restart", 1000],
    ],
    ...ENDS_DOWN,
    enabled: [true, false],
    commands: ["disconnect", "disconnect"],
  },
  {
    name: "a restart after an answered connect, back with the tunnel down: the connect sent again",
    from: "disconnected",
    daemon: { actMs: 8000 },
    steps: [
      [0, "switch"],
      [2000, "restart", 1000],
    ],
    ...ENDS_UP,
    enabled: [false, true],
    commands: ["connect", "connect"],
  },
  {
    name: "a poll asked while connected and answered 3 s after the off",
    from: "connected",
    daemon: {},
    steps: [
      [0, "late poll", 3000],
      [100, "switch"],
    ],
    ...ENDS_DOWN,
    ...OFF_ONLY,
  },
  {
    name: "a poll asked while disconnected and answered 3 s after the on",
    from: "disconnected",
    daemon: {},
    steps: [
      [0, "late poll", 3000],
      [100, "switch"],
    ],
    ...ENDS_UP,
    ...ON_ONLY,
  },
  {
    name: "a stale Connected event after the off",
    from: "connected",
    daemon: {},
    steps: [
      [0, "switch"],
      [3000, "event", "Connected"],
    ],
    ...ENDS_DOWN,
    ...OFF_ONLY,
  },
  {
    name: "a stale Disconnected event after the on",
    from: "disconnected",
    daemon: {},
    steps: [
      [0, "tray"],
      [3000, "event", "Disconnected"],
    ],
    ...ENDS_UP,
    ...ON_ONLY,
  },
  ...(["server", "filters"] as const).flatMap((change): PaceRow[] => [
    {
      name: `${change === "server" ? "another country" : "a DNS filter"} chosen 2 s into a connect the daemon acts on after 8 s`,
      from: "disconnected",
      daemon: { actMs: 8000 },
      steps: [
        [0, "switch"],
        [2000, change],
      ],
      ...ENDS_UP,
      enabled: [false, true],
      commands: ["connect", "disconnect", "connect"],
    },
    {
      name: `${change === "server" ? "another country" : "a DNS filter"} chosen 2 s into a disconnect the daemon acts on after 8 s`,
      from: "connected",
      daemon: { actMs: 8000 },
      steps: [
        [0, "tray"],
        [2000, change],
      ],
      ...ENDS_DOWN,
      ...OFF_ONLY,
    },
  ]),
];

describe("VpnStore: the user's wish, whatever the daemon's pace", () => {
  it.each(PACE_ROWS.map((row) => [row.name, row] as const))("%s", async (_name, row) => {
    await start(REAL_DAEMON);
    const press = { switch: presser("switch"), tray: presser("tray") };
    if (row.from === "connected") void store.updateSettings({ enabled: true, reason: "test" });
    await until(() => store.state === row.from && fake.model.trayState?.state === row.from);
    await rightAfterPoll();
    Object.assign(fake.model, row.daemon);
    const sent = fake.calls.length;
    const toasts = root.toasts.length;
    const enabled = [store.settings.enabled];
    const shown: VpnState[] = [];
    const watching = [
      reaction(
        () => store.settings.enabled,
        (value) => enabled.push(value),
      ),
      reaction(
        () => store.state,
        (state) => shown.push(state),
      ),
    ];
    let at = 0;
    for (const step of row.steps) {
      await settle(step[0] - at);
      at = step[0];
      if (step[1] === "switch" || step[1] === "tray") void press[step[1]]();
      else if (step[1] === "restart") fake.restartDaemon(step[2]);
      else if (step[1] === "late poll") {
        fake.answerNextLate("vpn_get_status", step[2]);
        void store.adapter.pullStatus();
      } else if (step[1] === "event") {
        fake.emit("vpn-status-sync", { state: step[2], error: null });
      } else if (step[1] === "server") {
        const other = store.chosenEndpoints?.country?.id === "at" ? "de" : "at";
        void store.updateSettings({ id: other, reason: "picker" });
      } else {
        const filters = { ...fake.model.dnsFilters, ads: !fake.model.dnsFilters.ads };
        void store.updateSettings({ dnsFilters: filters, reason: "settings" });
      }
    }
    await settle(30_000 - at);
    for (const stop of watching) stop();
    const trays = fake.calls
      .slice(sent)
      .filter((c) => c.cmd === "set_tray_connection_state")
      .map((c) => String(c.args.state));

    expect(fake.model.vpnState).toBe(row.daemonEnds);
    if (row.daemonEnds === "Connected" && store.settings.enabled) {
      expect(fake.model.config?.endpoint).toBe(store.wantedConfig?.peer.endpoint);
    }
    expect(enabled).toEqual(row.enabled);
    expect(JSON.parse(localStorage.getItem("vpn.settings")!).enabled).toBe(row.enabled.at(-1));
    expect(store.state).toBe(row.shown);
    expect(fake.model.trayState?.state).toBe(row.tray);
    // "Connected" only once the tunnel is up for good, never on the way.
    const connectedOnlyAtTheEnd = (seen: string[]) =>
      seen.every((state, i) => state !== "connected" || seen.slice(i).every((s) => s === state));
    expect(shown, "the switch").toSatisfy(connectedOnlyAtTheEnd);
    expect(trays, "the tray").toSatisfy(connectedOnlyAtTheEnd);
    const tunnelCommands = fake.calls
      .slice(sent)
      .map((c) => c.cmd)
      .filter((cmd) => cmd === "vpn_connect" || cmd === "vpn_disconnect")
      .map((cmd) => cmd.slice("vpn_".length));
    expect(tunnelCommands).toEqual(row.commands);
    expect(root.toasts.slice(toasts).map((t) => t.text)).toEqual(row.toasts ?? []);
  });
});
