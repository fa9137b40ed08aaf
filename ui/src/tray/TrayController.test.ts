import { runInAction } from "mobx";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { I18nStore } from "@/stores/I18nStore";
import { VpnStore } from "@/stores/VpnStore";
import type { FakeShell } from "@/testing/fakeShell";
import { fakeVpnRoot } from "@/testing/vpnRoot";
import { withFakeShell } from "@/testing/window";

import { TrayController } from "./TrayController";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let fake: FakeShell;
let vpn: VpnStore;
let i18n: I18nStore;
let navigate: ReturnType<typeof vi.fn<(route: string) => void>>;

function start() {
  const controller = new TrayController({ vpn, i18n, navigate });
  controller.start();
  return controller;
}

beforeEach(() => {
  fake = withFakeShell();
  i18n = new I18nStore();
  vpn = new VpnStore(fakeVpnRoot(i18n));
  navigate = vi.fn<(route: string) => void>();
});

describe("TrayController", () => {
  it.each([
    ["/speedtest", "/(tabs)/(speedtest)"],
    ["/settings", "/(tabs)/(settings)"],
    ["/(tabs)/(account)", "/(tabs)/(account)"],
    ["/speedtest/", "/speedtest/"],
  ])("tray-navigate %s opens %s", async (payload, route) => {
    start();
    fake.emit("tray-navigate", payload);
    expect(navigate).toHaveBeenCalledWith(route);
  });

  it("registers the three languages in order, then selects the current one", async () => {
    i18n.setLanguage("de_DE");
    start();
    await settle();
    const tray = fake.calls
      .map((c) => c.cmd)
      .filter((c) => c === "register_tray_translations" || c === "set_tray_language");
    expect(tray).toEqual([
      "register_tray_translations",
      "register_tray_translations",
      "register_tray_translations",
      "set_tray_language",
    ]);
    expect(fake.callsTo("register_tray_translations").map((c) => c.args.lang)).toEqual([
      "de_DE",
      "en_US",
      "tr_TR",
    ]);
    expect(fake.callsTo("register_tray_translations")[2].args).toEqual({
      lang: "tr_TR",
      open: "Aç",
      minimize: "Küçült",
      connect: "Bağlan",
      disconnect: "Bağlantıyı Kes",
      disconnectFrom: "Bağlantıyı kes:",
      connectWith: "Bağlan:",
      speedtest: "Hız Testi",
      settings: "Ayarlar",
      quit: "Çıkış",
    });
    expect(fake.model.trayLanguage).toBe("de_DE");
  });

  it("goes on after a failed registration and sends later language changes alone", async () => {
    let calls = 0;
    const invoke = fake.invoke.bind(fake);
    fake.invoke = (cmd, args) =>
      cmd === "register_tray_translations" && calls++ === 0
        ? Promise.reject("busy")
        : invoke(cmd, args);
    start();
    await settle();
    expect(console.warn).toHaveBeenCalledWith(
      "[TrayEventHandler] Failed to register de_DE:",
      "busy",
    );
    expect(Object.keys(fake.model.trayTranslations)).toEqual(["en_US", "tr_TR"]);
    const registered = fake.callsTo("register_tray_translations").length;
    i18n.setLanguage("tr_TR");
    await settle();
    expect(fake.callsTo("set_tray_language").map((c) => c.args.lang)).toEqual(["en_US", "tr_TR"]);
    expect(fake.callsTo("register_tray_translations")).toHaveLength(registered);
  });

  it("reports every state change, without a server key when there is none", async () => {
    start();
    await settle();
    expect(fake.callsTo("set_tray_connection_state")[0].args).toEqual({
      state: "disconnected",
      tooltip: "ZUVO - Not connected",
    });
    // A tunnel up while the switch is off shows as disconnecting.
    runInAction(() => (vpn.wireguardState = "connected"));
    await settle();
    expect(fake.model.trayState).toEqual({
      state: "connecting",
      tooltip: "ZUVO - Disconnecting...",
    });
  });

  it("tray-toggle-vpn flips the tunnel setting with the reason tray-menu", async () => {
    const update = vi.spyOn(vpn, "updateSettings");
    start();
    fake.emit("tray-toggle-vpn", null);
    expect(update).toHaveBeenLastCalledWith({ enabled: true, reason: "tray-menu" });
    await settle();
    fake.emit("tray-toggle-vpn", null);
    expect(update).toHaveBeenLastCalledWith({ enabled: false, reason: "tray-menu" });
  });

  it("enables start at login once, and retries after a failure", async () => {
    fake.failures["plugin:autostart|enable"] = "denied";
    start().stop();
    await settle();
    expect(localStorage.getItem("autostart.initialized")).toBeNull();
    delete fake.failures["plugin:autostart|enable"];
    start().stop();
    await settle();
    expect(localStorage.getItem("autostart.initialized")).toBe("true");
    start().stop();
    await settle();
    expect(fake.callsTo("plugin:autostart|enable")).toHaveLength(2);
  });

  it("stop removes both listeners", () => {
    const controller = start();
    expect(fake.listenerCount("tray-navigate")).toBe(1);
    controller.stop();
    expect(fake.listenerCount("tray-navigate")).toBe(0);
    expect(fake.listenerCount("tray-toggle-vpn")).toBe(0);
  });
});
