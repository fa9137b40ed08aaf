// The start-at-login switch over the shell's plugin; outside the shell it does nothing.
import { action, makeObservable, observable } from "mobx";

import { isShell } from "@/shell/bridge";
import { autostart } from "@/shell/plugins";
import { enableAutostartAtFirstLaunch } from "@/tray/firstLaunchAutostart";
import { pageConsole } from "@/utils/Logger";

export class AutostartToggle {
  /** Null until the plugin has answered once. */
  enabled: boolean | null = null;

  constructor(private readonly inShell: boolean = isShell()) {
    makeObservable<AutostartToggle, "setEnabled">(this, {
      enabled: observable,
      setEnabled: action,
    });
  }

  async init(): Promise<void> {
    if (!this.inShell) return;
    await enableAutostartAtFirstLaunch();
    await this.update();
  }

  async update(): Promise<void> {
    if (!this.inShell) return;
    try {
      this.setEnabled(await autostart.isEnabled());
    } catch (error) {
      pageConsole.warn("Failed to read start at login:", error);
    }
  }

  async toggle(): Promise<void> {
    if (!this.inShell) return;
    try {
      await (this.enabled ? autostart.disable() : autostart.enable());
    } catch (error) {
      pageConsole.warn("Failed to switch start at login:", error);
    }
    await this.update();
  }

  private setEnabled(enabled: boolean): void {
    this.enabled = enabled;
  }
}
