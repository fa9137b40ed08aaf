// Feeds the native tray for as long as it is started: menu texts for the three
// languages, the current language, the tunnel state; turns the tray's events
// into navigation and tunnel switching; switches on start at login once.
import { reaction, type IReactionDisposer } from "mobx";

import { translations, LANGUAGE_NAMES } from "@/i18n";
import { command, type TrayTexts } from "@/shell/commands";
import { onEvent } from "@/shell/events";
import type { I18nStore } from "@/stores/I18nStore";
import type { VpnStore } from "@/stores/VpnStore";
import { pageConsole } from "@/utils/Logger";

import { enableAutostartAtFirstLaunch } from "./firstLaunchAutostart";
import { routeForTrayPath } from "./trayNavigation";
import { ConnectingGrace, trayPayload } from "./trayState";

const TRAY_TEXT_KEYS: readonly (keyof TrayTexts)[] = [
  "open",
  "minimize",
  "connect",
  "disconnect",
  "disconnectFrom",
  "connectWith",
  "speedtest",
  "settings",
  "quit",
];

export interface TrayDeps {
  vpn: VpnStore;
  i18n: I18nStore;
  navigate(route: string): void;
}

export class TrayController {
  private translationsRegistered = false;
  private readonly grace = new ConnectingGrace();
  private disposers: (() => void)[] = [];
  private stopped = false;

  constructor(private readonly deps: TrayDeps) {}

  start(): void {
    const { vpn, i18n } = this.deps;
    this.disposers.push(
      onEvent("tray-navigate", (path) => {
        pageConsole.log("[TrayEventHandler] Navigate to:", path);
        this.deps.navigate(routeForTrayPath(String(path)));
      }),
      onEvent("tray-toggle-vpn", () => {
        pageConsole.log("[TrayEventHandler] Toggle VPN");
        void vpn.updateSettings({ enabled: !vpn.settings.enabled, reason: "tray-menu" });
      }),
    );
    void enableAutostartAtFirstLaunch();
    void this.registerTexts();

    const stateReaction: IReactionDisposer = reaction(
      () => [vpn.state, vpn.chosenEndpoints, vpn.ip.location, i18n.currentLanguage] as const,
      () => void this.reportState(),
      { fireImmediately: true },
    );
    this.disposers.push(stateReaction, () => this.grace.dispose());
  }

  stop(): void {
    this.stopped = true;
    for (const dispose of this.disposers.splice(0)) dispose();
  }

  private async registerTexts(): Promise<void> {
    const { i18n } = this.deps;
    if (!this.translationsRegistered) {
      pageConsole.log("[TrayEventHandler] Registering all tray translations");
      for (const lang of LANGUAGE_NAMES) {
        const group = translations[lang].tray;
        if (!group) continue;
        const texts = Object.fromEntries(
          TRAY_TEXT_KEYS.map((key) => [key, group[key]]),
        ) as unknown as TrayTexts;
        try {
          await command("register_tray_translations", { lang, ...texts });
          pageConsole.log(`[TrayEventHandler] Registered translations for ${lang}`);
        } catch (error) {
          pageConsole.warn(`[TrayEventHandler] Failed to register ${lang}:`, error);
        }
      }
      this.translationsRegistered = true;
      pageConsole.log("[TrayEventHandler] Setting initial language:", i18n.currentLanguage);
      try {
        await command("set_tray_language", { lang: i18n.currentLanguage });
      } catch (error) {
        pageConsole.warn("[TrayEventHandler] Failed to set initial language:", error);
      }
    }
    if (this.stopped) return;
    this.disposers.push(
      reaction(
        () => i18n.currentLanguage,
        async (lang) => {
          pageConsole.log("[TrayEventHandler] Language changed to:", lang);
          try {
            await command("set_tray_language", { lang });
          } catch (error) {
            pageConsole.warn("[TrayEventHandler] Failed to switch language:", error);
          }
        },
      ),
    );
  }

  private async reportState(): Promise<void> {
    const { vpn, i18n } = this.deps;
    pageConsole.log("[TrayEventHandler] state:", vpn.state);
    this.grace.observe(vpn.state);
    const payload = trayPayload(vpn.state, vpn.chosenEndpoints, this.grace, i18n);
    try {
      await command("set_tray_connection_state", payload);
    } catch (error) {
      pageConsole.warn("[TrayEventHandler] Failed to update tray:", error);
    }
  }
}
