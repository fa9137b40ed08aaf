import { describe, expect, it } from "vitest";

import { I18nStore } from "@/stores/I18nStore";
import { VpnStore } from "@/stores/VpnStore";
import { TrayController } from "@/tray/TrayController";
import { fakeVpnRoot } from "@/testing/vpnRoot";
import { withFakeShell } from "@/testing/window";

import { AutostartToggle } from "./AutostartToggle";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("AutostartToggle", () => {
  it("switches start at login on at the first launch, then reads it", async () => {
    const fake = withFakeShell();
    const toggle = new AutostartToggle(true);
    expect(toggle.enabled).toBeNull();
    await toggle.init();
    expect(toggle.enabled).toBe(true);
    expect(localStorage.getItem("autostart.initialized")).toBe("true");
    expect(fake.callsTo("plugin:autostart|enable")).toHaveLength(1);
  });

  it("leaves a user's later choice alone at the next launch", async () => {
    const fake = withFakeShell({ model: { autostart: false } });
    localStorage.setItem("autostart.initialized", "true");
    const toggle = new AutostartToggle(true);
    await toggle.init();
    expect(toggle.enabled).toBe(false);
    expect(fake.callsTo("plugin:autostart|enable")).toEqual([]);
  });

  it("at the first launch the tray and the settings row make one enable call", async () => {
    const fake = withFakeShell();
    const i18n = new I18nStore();
    const tray = new TrayController({
      vpn: new VpnStore(fakeVpnRoot(i18n)),
      i18n,
      navigate: () => {},
    });
    tray.start();
    const toggle = new AutostartToggle(true);
    await toggle.init();
    await settle();
    tray.stop();
    expect(fake.callsTo("plugin:autostart|enable")).toHaveLength(1);
    expect(toggle.enabled).toBe(true);
  });

  it("toggles and reads back; a failing call leaves the value as last read", async () => {
    const fake = withFakeShell({ model: { autostart: true } });
    localStorage.setItem("autostart.initialized", "true");
    const toggle = new AutostartToggle(true);
    await toggle.init();
    await toggle.toggle();
    expect([toggle.enabled, fake.model.autostart]).toEqual([false, false]);
    fake.failures["plugin:autostart|enable"] = "denied";
    fake.failures["plugin:autostart|is_enabled"] = "denied";
    await toggle.toggle();
    expect(toggle.enabled).toBe(false);
  });

  it("does nothing outside the shell", async () => {
    const fake = withFakeShell();
    const toggle = new AutostartToggle(false);
    await toggle.init();
    await toggle.toggle();
    expect(fake.calls).toEqual([]);
    expect(toggle.enabled).toBeNull();
  });
});
