import { action, makeObservable, observable, observableRef } from "mobx";

export type VpnState = "connected" | "connecting" | "disconnecting" | "disconnected" | "error";

export interface VpnLocationNode {
  type: "country" | "city" | "server";
  id: string;
  name: string;
  ip?: string;
}

export interface ChosenEndpoints {
  country: VpnLocationNode;
  city?: VpnLocationNode;
  server?: VpnLocationNode;
}

export interface VpnSettingsChange {
  enabled?: boolean;
  id?: string | null;
  reason: string;
}

/**
 * The VPN store's surface that the tray, the tabs and the main button read.
 * The tunnel state machine and the daemon adapter come later; until then the
 * settings change here and nothing drives the tunnel.
 */
export class VpnStore {
  readonly storeName = "vpn";
  settings = { enabled: false, id: null as string | null };
  state: VpnState = "disconnected";
  chosenEndpoints: ChosenEndpoints | null = null;
  ip = { location: null as unknown };

  constructor(_root?: unknown) {
    makeObservable(this, {
      settings: observable,
      state: observable,
      chosenEndpoints: observableRef,
      ip: observable,
      updateSettings: action,
    });
  }

  async init(): Promise<void> {}

  async updateSettings(change: VpnSettingsChange): Promise<void> {
    const { reason: _reason, ...fields } = change;
    this.settings = { ...this.settings, ...fields };
  }

  async toggle(): Promise<void> {
    await this.updateSettings({ enabled: !this.settings.enabled, reason: "toggle" });
  }
}
