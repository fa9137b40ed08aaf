import { describe, expect, it, vi } from "vitest";

import { createFakeShell } from "./fakeShell";

const config = {
  private_key: "",
  public_key: "k",
  preshared_key: null,
  endpoint: "10.0.0.1:51820",
  addresses: ["10.8.0.2/32"],
  allowed_ips: ["0.0.0.0/0"],
  dns: ["10.8.0.1"],
  mtu: null,
  keepalive: 25,
};
const tray = {
  open: "o",
  minimize: "m",
  connect: "c",
  disconnect: "d",
  disconnectFrom: "df",
  connectWith: "cw",
  speedtest: "s",
  settings: "st",
  quit: "q",
};

// The 35 program commands the page uses, each with arguments it would send.
const USED: [string, object][] = [
  ["vpn_connect", {}],
  ["vpn_disconnect", {}],
  ["vpn_get_status", {}],
  ["vpn_set_config", { config }],
  ["vpn_generate_keypair", {}],
  ["vpn_get_public_key", {}],
  ["vpn_get_dns_filters", {}],
  [
    "vpn_set_dns_filters",
    {
      filters: {
        ads: true,
        trackers: false,
        malware: false,
        adult: false,
        gambling: false,
        social: false,
      },
    },
  ],
  ["vpn_get_allow_local_network", {}],
  ["vpn_set_allow_local_network", { allow: false }],
  ["vpn_is_daemon_connected", {}],
  ["vpn_get_daemon_logs", { count: 10 }],
  ["vpn_get_crash_reporting", {}],
  ["vpn_set_crash_reporting", { enabled: false }],
  ["vpn_get_daemon_version", {}],
  ["vpn_get_app_version", {}],
  ["vpn_check_daemon_needs_update", {}],
  ["set_tray_connection_state", { state: "connected", tooltip: "t" }],
  ["register_tray_translations", { lang: "en_US", ...tray }],
  ["set_tray_language", { lang: "en_US" }],
  ["set_window_visible_cmd", { visible: true }],
  ["ota_check_update", { jsVersion: "0.9.0" }],
  ["ota_get_status", {}],
  ["ota_download_update", {}],
  ["ota_activate_pending", {}],
  ["ota_reset", {}],
  ["ota_hot_reload", {}],
  ["get_window_mode", {}],
  ["set_window_mode", { mode: "window" }],
  ["speedtest_start", { config: "{}" }],
  ["speedtest_cancel", {}],
  ["tcp_ping", { host: "127.0.0.1", port: 22, timeoutMs: 1000 }],
];
const PLATFORM_ONLY: [string, string][] = [
  ["vpn_start_daemon", "vpn_start_daemon is only supported on Linux"],
  ["vpn_update_daemon", "vpn_update_daemon is only supported on macOS"],
  ["vpn_uninstall_app", "vpn_uninstall_app is only supported on macOS"],
];

describe("fake shell", () => {
  it("covers the 35 commands the page uses", () => {
    expect(USED.length + PLATFORM_ONLY.length).toBe(35);
  });

  it.each(USED)("answers %s", async (cmd, args) => {
    const fake = createFakeShell();
    await expect(fake.invoke(cmd, args)).resolves.not.toBeUndefined();
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it.each(PLATFORM_ONLY)("rejects %s with its platform text", async (cmd, text) => {
    await expect(createFakeShell().invoke(cmd, {})).rejects.toBe(text);
  });

  it.each([
    ["set_tray_menu_texts", "Command set_tray_menu_texts not found"],
    ["Vpn_connect", "Command Vpn_connect not found"],
    ["plugin:window|close", "Command plugin:window|close not allowed by ACL"],
    [
      "set_window_mode",
      "invalid args `mode` for command `set_window_mode`: command set_window_mode missing required key mode",
    ],
  ])("rejects %s", async (cmd, text) => {
    await expect(createFakeShell().invoke(cmd, {})).rejects.toBe(text);
  });

  it("keeps a small model across calls", async () => {
    const fake = createFakeShell();
    expect(await fake.invoke("get_window_mode", {})).toBe("tray");
    await fake.invoke("set_window_mode", { mode: "window" });
    expect(await fake.invoke("get_window_mode", {})).toBe("window");
    await fake.invoke("vpn_set_config", { config });
    expect(await fake.invoke("vpn_connect", {})).toBe("Connected");
    expect(await fake.invoke("vpn_get_status", {})).toMatchObject({
      state: "Connected",
      endpoint: "10.0.0.1:51820",
    });
    fake.model.daemonConnected = false;
    await expect(fake.invoke("vpn_get_status", {})).rejects.toBe("Daemon not connected");
  });

  it("paces its daemon: a status lags a move of the tunnel, then shows it on its way", async () => {
    vi.useFakeTimers();
    const fake = createFakeShell({ model: { statusLagMs: 200, settleMs: 300 } });
    const states: string[] = [];
    const look = async (ms: number) => {
      await vi.advanceTimersByTimeAsync(ms);
      states.push(((await fake.invoke("vpn_get_status", {})) as { state: string }).state);
    };
    await fake.invoke("vpn_connect", {});
    await look(0);
    await look(200);
    await look(300);
    // Off and on again before the status caught up: it goes on reading as before the off.
    await fake.invoke("vpn_disconnect", {});
    await look(100);
    await fake.invoke("vpn_connect", {});
    await look(199);
    await look(1);
    await look(300);
    // A command that leaves the tunnel where it is moves nothing.
    await fake.invoke("vpn_connect", {});
    await look(0);
    expect(states).toEqual([
      "Disconnected",
      "Connecting",
      "Connected",
      "Connected",
      "Connected",
      "Connecting",
      "Connected",
      "Connected",
    ]);
    expect(fake.model.vpnState).toBe("Connected");
  });

  it("delivers emitted events until unlistened", () => {
    const fake = createFakeShell();
    const seen: unknown[] = [];
    const unlisten = fake.listen("tray-navigate", (p) => seen.push(p));
    fake.emit("tray-navigate", "/settings");
    unlisten();
    fake.emit("tray-navigate", "/speedtest");
    expect(seen).toEqual(["/settings"]);
  });
});
