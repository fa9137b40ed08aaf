// The user's VPN settings, the account service's server data, and the
// reconciliation that keeps the tunnel where the settings want it: compare the
// running configuration with the wanted one, then start, restart or stop the
// tunnel through the daemon adapter. Status changes from the adapter feed back
// in through `onStateChanged`.
import {
  action,
  compareStructural,
  computed,
  makeObservable,
  observable,
  observableRef,
  reaction,
  runInAction,
} from "mobx";

import type { AppDataResponse } from "@/account/schemas";
import { errorText, isShell } from "@/shell/bridge";
import type { DnsFilters } from "@/shell/commands";
import { secureStorage } from "@/shell/plugins";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";
import { Logger } from "@/utils/Logger";
import { deepEqual } from "@/vpn/deepEqual";
import { GeoIPStore } from "@/vpn/GeoIPStore";
import { isLinkFailure } from "@/vpn/linkFailure";
import { buildLocationMap, type LocationPath } from "@/vpn/locations";
import { buildMonitorConfig, type MonitorEvent, type QuotaState } from "@/vpn/monitorConfig";
import { PingStore } from "@/vpn/PingStore";
import { getEndpoints, type ChosenEndpoints, type DisplayNames } from "@/vpn/serverChoice";
import {
  DEFAULT_DATA,
  DEFAULT_SETTINGS,
  type VpnData,
  type VpnSettings,
  type VpnSettingsChange,
} from "@/vpn/settings";
import { SpeedMeter } from "@/vpn/SpeedMeter";
import type { TunnelState } from "@/vpn/tunnelState";
import { deriveVpnState, isFatalError, type VpnState } from "@/vpn/vpnState";
import { buildWireGuardConfig, sameTunnel, type WireGuardConfig } from "@/vpn/wireguardConfig";
import { WireGuardAdapter } from "@/vpn/WireGuardAdapter";

export type { ChosenEndpoints } from "@/vpn/serverChoice";
export type { VpnSettings, VpnSettingsChange, VpnData } from "@/vpn/settings";
export type { VpnState } from "@/vpn/vpnState";

export const SETTINGS_DEBOUNCE_MS = 500;
export const CONNECTION_GRACE_PERIOD_MS = 5000;
const RETRY_DELAY_MS = 500;
const RESTART_PAUSE_MS = 300;
const DAEMON_COMEBACK_MS = 250;
const POSTINIT_WAIT_MS = 1000;
/** The protected-storage key of the WireGuard preshared key. */
export const PRESHARED_KEY_SECRET = "vpn.presharedKey";

const logger = new Logger("vpn", "debug");

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** What the VPN store needs of the stores around it. */
export interface VpnRoot {
  readonly i18n: DisplayNames & {
    readonly currentLanguage: string;
    t(key: string, options?: Record<string, unknown>): string;
  };
  readonly toast: { error(text: string): void; info(text: string): void };
  readonly user: { readonly quotaState: QuotaState; update(reason: string): Promise<unknown> };
  readonly daemonInstall: { installedVersion: string | null; showModal: boolean } | null;
}

export class VpnStore {
  readonly storeName = "vpn";

  settings: VpnSettings = DEFAULT_SETTINGS;
  data: VpnData = DEFAULT_DATA;
  isInitialized = false;
  activeConfig: WireGuardConfig | null = null;
  wireguardState: TunnelState = "disconnected";
  wireguardError: string | null = null;
  stickyId: string | null = null;
  lastConnectedId: string | null = null;

  isEnsuringState = false;
  pendingEnsureReason: string | null = null;
  ensureStateTimer: ReturnType<typeof setTimeout> | null = null;
  connectionStartTime: number | null = null;
  private graceRetryTimer: ReturnType<typeof setTimeout> | null = null;
  /** The error text of the last status, so that a repeated one changes nothing. */
  private lastStatusError: string | null = null;
  /** The user's choices that have not reached the service yet; its old values do not replace them. */
  private unsentDnsFilters: DnsFilters | null = null;
  private unsentAllowLocalNetwork: boolean | null = null;
  /** The user turned the VPN off: the next reconciliation sends the disconnect, whatever it believes. */
  private offToSend = false;

  readonly ip = new GeoIPStore();
  readonly ping: PingStore;
  readonly speed = { rx: new SpeedMeter(), tx: new SpeedMeter() };
  readonly adapter: WireGuardAdapter;
  private reactionDisposers: (() => void)[] = [];

  constructor(private readonly root: VpnRoot) {
    this.ping = new PingStore(() => this.data.locations);
    this.adapter = new WireGuardAdapter(this);
    makeObservable<
      VpnStore,
      "choice" | "applySettings" | "onConnected" | "onTunnelError" | "loadStored"
    >(this, {
      settings: observableRef,
      data: observableRef,
      isInitialized: observable,
      activeConfig: observableRef,
      wireguardState: observable,
      wireguardError: observable,
      stickyId: observable,
      lastConnectedId: observable,
      locations: computed({ keepAlive: true }),
      choice: computed({ keepAlive: true }),
      chosenEndpoints: computed({ keepAlive: true }),
      wantedConfig: computed({ keepAlive: true }),
      activeIssue: computed({ keepAlive: true }),
      isActivated: computed({ keepAlive: true }),
      isConnected: computed({ keepAlive: true }),
      state: computed({ keepAlive: true }),
      loadStored: action,
      applySettings: action,
      setStickyId: action,
      setActiveConfig: action,
      onStateChanged: action,
      onConnected: action,
      onTunnelError: action,
      onError: action,
      onDnsFiltersSync: action,
      onAllowLocalNetworkSync: action,
    });
  }

  // ---- derived values ----

  get locations(): Map<string, LocationPath> {
    return buildLocationMap(this.data.locations);
  }

  /** The server choice for the selection; the sticky reaction remembers it. */
  private get choice() {
    if (!this.isInitialized || this.locations.size === 0) return null;
    void this.root.i18n.currentLanguage; // the label is in the display language
    return getEndpoints({
      locations: this.locations,
      names: this.root.i18n,
      id: this.settings.id,
      stickyId: this.stickyId,
      hasPremium: false,
      latency: (id) => this.ping.pings.get(id),
    });
  }

  get chosenEndpoints(): ChosenEndpoints | null {
    return this.choice?.endpoints ?? null;
  }

  get wantedConfig(): WireGuardConfig | null {
    const endpoints = this.chosenEndpoints;
    return endpoints ? buildWireGuardConfig(this.settings, this.data, endpoints) : null;
  }

  get activeIssue(): "no-daemon" | null {
    return this.wireguardState === "no-daemon" ? "no-daemon" : null;
  }

  get isActivated(): boolean {
    return this.activeIssue === null && this.settings.enabled && this.activeConfig !== null;
  }

  get isConnected(): boolean {
    return this.isActivated && this.wireguardState === "connected";
  }

  get state(): VpnState {
    return deriveVpnState({
      tunnel: this.wireguardState,
      enabled: this.settings.enabled,
      activeConfig: this.activeConfig,
      wantedConfig: this.wantedConfig,
      hasKeypair: Boolean(this.settings.keypair),
    });
  }

  // ---- life cycle ----

  async init(): Promise<void> {
    const data = await this.restoreData(
      AppStorage.getObj<Partial<VpnData>>(StorageKeys.vpnData, {}),
    );
    this.loadStored(data);
    await this.adapter.init();
    this.reactionDisposers.push(
      reaction(
        () => this.root.user.quotaState,
        (quota) => this.adapter.updateMonitorConfig(buildMonitorConfig(quota)),
        { fireImmediately: true, equals: compareStructural },
      ),
      // The choice is made by a computed value and remembered here, so that
      // later choices keep the server while the selection still covers it.
      reaction(
        () => this.choice,
        (choice) => {
          if (!choice?.endpoints.server) return;
          const { id } = choice.endpoints.server;
          if (id === this.stickyId) return;
          logger.info(
            `Selected server ${id} via ID ${choice.endpoints.id} and path ${choice.pathText} (${
              choice.sticky ? "sticky" : "non-sticky"
            })`,
          );
          this.setStickyId(id);
        },
      ),
    );
  }

  private loadStored(data: VpnData): void {
    const stored = AppStorage.getObj<Partial<VpnSettings>>(StorageKeys.vpnSettings, {});
    this.settings = { ...DEFAULT_SETTINGS, ...stored };
    this.data = data;
    this.stickyId = AppStorage.getString(StorageKeys.vpnStickyId, null);
    this.lastConnectedId = AppStorage.getString(StorageKeys.vpnLastConnectedId, null);
    if (this.settings.autoServer) {
      this.settings = { ...this.settings, id: null };
      this.stickyId = null;
      this.saveSettings();
      AppStorage.delete(StorageKeys.vpnStickyId);
      logger.info("Auto-server: reset server selection to automatic");
    } else if (this.settings.id !== this.lastConnectedId) {
      this.settings = { ...this.settings, id: this.lastConnectedId };
      this.stickyId = null;
      this.saveSettings();
      AppStorage.delete(StorageKeys.vpnStickyId);
      logger.info(`Restored server to last connected: ${this.lastConnectedId}`);
    }
    this.selectOnlyCountry();
  }

  /**
   * The stored data with its preshared key from protected storage. A copy that
   * still holds the key has it moved there; a record whose key cannot be found
   * is dropped until the next refresh brings it, since a tunnel cannot start
   * without it.
   */
  private async restoreData(stored: Partial<VpnData>): Promise<VpnData> {
    const data: VpnData = { ...DEFAULT_DATA, ...stored };
    const wireguard = stored.wireguard;
    if (!wireguard) return data;
    if (typeof wireguard.presharedKey === "string") {
      try {
        await secureStorage.set(PRESHARED_KEY_SECRET, wireguard.presharedKey);
        this.saveData(data);
      } catch (error) {
        logger.warn(`Could not move the preshared key to protected storage: ${errorText(error)}`);
      }
      return data;
    }
    let presharedKey: string | null = null;
    try {
      presharedKey = await secureStorage.get(PRESHARED_KEY_SECRET);
    } catch (error) {
      logger.warn(`Could not read the preshared key: ${errorText(error)}`);
    }
    if (presharedKey === null) return { ...data, wireguard: undefined };
    return { ...data, wireguard: { ...wireguard, presharedKey } };
  }

  async postinit(): Promise<void> {
    runInAction(() => (this.isInitialized = true));
    const { autoConnect, enabled, autoServer } = this.settings;
    if (!autoConnect && enabled) {
      if (this.wireguardState !== "connected" && this.wireguardState !== "connecting") {
        logger.info("Auto-connect disabled — disabling VPN from previous session");
        await this.updateSettings({ enabled: false, reason: "auto-connect-disabled" });
        return;
      }
      logger.info("Auto-connect disabled but VPN is already running natively — keeping connection");
    }
    if (autoConnect && (this.lastConnectedId !== null || autoServer)) {
      if (enabled) {
        logger.info("Auto-connect: VPN already enabled, will connect when data loads");
      } else if (autoServer) {
        logger.info("Auto-connect with automatic server selection");
        await this.updateSettings({ enabled: true, reason: "auto-connect" });
      } else {
        logger.info(`Auto-connect: enabling VPN with last server ${this.lastConnectedId}`);
        this.setStickyId(this.lastConnectedId);
        await this.updateSettings({
          enabled: true,
          id: this.lastConnectedId,
          reason: "auto-connect",
        });
      }
      return;
    }
    await Promise.race([this.ensureState("postinit"), sleep(POSTINIT_WAIT_MS)]);
  }

  terminate(): void {
    for (const dispose of this.reactionDisposers.splice(0)) dispose();
    this.adapter.terminate();
    this.cancelDelayedEnsure();
    if (this.graceRetryTimer !== null) clearTimeout(this.graceRetryTimer);
    this.graceRetryTimer = null;
    this.ping.dispose();
    runInAction(() => (this.isInitialized = false));
  }

  reset(): void {
    runInAction(() => {
      this.applySettings(DEFAULT_SETTINGS);
      this.data = DEFAULT_DATA;
      this.setStickyId(null);
      this.lastConnectedId = null;
      this.setActiveConfig(null);
    });
    AppStorage.delete(StorageKeys.vpnData);
    AppStorage.delete(StorageKeys.vpnLastConnectedId);
  }

  async getMetadata(): Promise<Record<string, unknown>> {
    await this.ensureKeypair();
    const keypair = this.settings.keypair;
    return {
      engines: ["wireguard"],
      isActivated: this.isActivated,
      isConnected: this.isConnected,
      state: this.state,
      chosenEndpoints: this.chosenEndpoints,
      wireguard: keypair ? { publicKey: keypair.publicKey } : null,
    };
  }

  async onInfoUpdate(info: { vpn?: AppDataResponse } | null | undefined): Promise<void> {
    if (info?.vpn) await this.setData(info.vpn);
  }

  // ---- settings and data ----

  private applySettings(settings: VpnSettings): void {
    this.settings = settings;
    this.saveSettings();
  }

  private saveSettings(): void {
    AppStorage.setObj(StorageKeys.vpnSettings, this.settings);
  }

  /** The stored copy leaves the preshared key out: it lives in protected storage. */
  private saveData(data: VpnData): void {
    const { wireguard, ...rest } = data;
    if (!wireguard) {
      AppStorage.setObj(StorageKeys.vpnData, rest);
      return;
    }
    const { presharedKey: _secret, ...publicPart } = wireguard;
    AppStorage.setObj(StorageKeys.vpnData, { ...rest, wireguard: publicPart });
  }

  /** With exactly one country and no selection, that country is selected. */
  private selectOnlyCountry(): void {
    const countries = this.data.locations;
    if (countries.length === 1 && !this.settings.id) {
      this.applySettings({ ...this.settings, id: countries[0].id });
    }
  }

  async updateSettings(change: VpnSettingsChange): Promise<void> {
    const { reason, ...fields } = change;
    logger.debug(`Update settings (${reason}): ${JSON.stringify(fields)}`);
    runInAction(() => {
      if (this.wireguardError && "enabled" in fields) this.wireguardError = null;
      if (fields.enabled === true && !this.settings.enabled) {
        logger.info("Starting connection grace period (user enabled VPN)");
        this.connectionStartTime = Date.now();
      }
      if (fields.enabled === true) this.offToSend = false;
      else if (fields.enabled === false && this.settings.enabled) this.offToSend = true;
      if ("id" in fields && fields.id === null) {
        logger.info("Clearing stickyId - user selected Automatic");
        this.setStickyId(null);
      }
      if (fields.enabled === false && this.settings.id === null) {
        logger.info("Clearing stickyId - disconnect in automatic mode");
        this.setStickyId(null);
      }
      this.applySettings({ ...this.settings, ...fields });
    });
    if (isShell()) {
      if (fields.dnsFilters != null) this.sendDnsFilters(fields.dnsFilters);
      if (fields.allowLocalNetwork !== undefined) {
        this.sendAllowLocalNetwork(fields.allowLocalNetwork);
      }
    }
    if (await this.ensureKeypair()) return;
    this.cancelDelayedEnsure();
    if ("enabled" in fields) {
      await this.ensureState("updateSettings");
    } else {
      this.scheduleEnsureState("updateSettings (debounced)", SETTINGS_DEBOUNCE_MS);
    }
  }

  /** True when it changed the key pair, which has then scheduled a reconciliation. */
  async ensureKeypair(): Promise<boolean> {
    if (this.settings.keypair?.publicKey) return false;
    if (!isShell()) return this.generateKeypair();
    if (this.wireguardState === "no-daemon") {
      logger.warn("Daemon not connected, deferring keypair fetch");
      return false;
    }
    try {
      const publicKey = await this.adapter.getPublicKey();
      if (!publicKey) return false;
      logger.info("Synced public key from daemon");
      await this.updateSettings({ reason: "syncKeypair", keypair: { privateKey: "", publicKey } });
      return true;
    } catch (error) {
      logger.warn(`Public key fetch deferred (daemon not ready): ${errorText(error)}`);
      return false;
    }
  }

  private async generateKeypair(): Promise<boolean> {
    try {
      logger.info("Generating new WireGuard keypair");
      const keypair = await this.adapter.generateKeypair();
      await this.updateSettings({ reason: "generateKeypair", keypair });
      return true;
    } catch (error) {
      logger.warn(`Keypair generation deferred: ${errorText(error)}`);
      return false;
    }
  }

  async setData(vpn: Pick<AppDataResponse, "locations" | "wireguard">): Promise<void> {
    const { locations, wireguard } = vpn;
    const next: VpnData = { ...this.data };
    if (locations != null && !deepEqual(locations, this.data.locations)) next.locations = locations;
    const newWireguard = wireguard != null && !deepEqual(wireguard, this.data.wireguard);
    if (newWireguard) next.wireguard = wireguard;
    runInAction(() => {
      if (next.locations !== this.data.locations || newWireguard) this.data = next;
      this.selectOnlyCountry();
    });
    this.saveData(this.data);
    if (newWireguard) {
      await secureStorage
        .set(PRESHARED_KEY_SECRET, wireguard.presharedKey)
        .catch((error) =>
          logger.warn(`Could not keep the preshared key in protected storage: ${errorText(error)}`),
        );
    }
    await this.ensureState("updateData");
    void this.ping.ping();
  }

  async syncDnsFilters(): Promise<void> {
    try {
      await this.adapter.syncDnsFilters();
    } catch (error) {
      logger.debug(`DNS filter sync skipped: ${errorText(error)}`);
    }
  }

  async syncAllowLocalNetwork(): Promise<void> {
    try {
      await this.adapter.syncAllowLocalNetwork();
    } catch (error) {
      logger.debug(`Allow local network sync skipped: ${errorText(error)}`);
    }
  }

  /** Sends the user's filters; until the service has taken them they stay the ones to send. */
  private sendDnsFilters(filters: DnsFilters): void {
    this.unsentDnsFilters = filters;
    this.adapter.setDnsFilters(filters).then(
      () => {
        if (this.unsentDnsFilters === filters) this.unsentDnsFilters = null;
      },
      (error) => logger.warn(`Failed to sync DNS filters to daemon: ${errorText(error)}`),
    );
  }

  private sendAllowLocalNetwork(allow: boolean): void {
    this.unsentAllowLocalNetwork = allow;
    this.adapter.setAllowLocalNetwork(allow).then(
      () => {
        if (this.unsentAllowLocalNetwork === allow) this.unsentAllowLocalNetwork = null;
      },
      (error) => logger.warn(`Failed to sync allow local network to daemon: ${errorText(error)}`),
    );
  }

  onDnsFiltersSync(filters: DnsFilters): void {
    if (this.unsentDnsFilters) {
      this.sendDnsFilters(this.unsentDnsFilters);
      return;
    }
    this.takeFromDaemon({ dnsFilters: filters });
    logger.info("Synced DNS filters from daemon");
  }

  onAllowLocalNetworkSync(allow: boolean): void {
    if (this.unsentAllowLocalNetwork !== null) {
      this.sendAllowLocalNetwork(this.unsentAllowLocalNetwork);
      return;
    }
    this.takeFromDaemon({ allowLocalNetwork: allow });
    logger.info("Synced allow local network from daemon:", allow);
  }

  /**
   * The service's values into the settings. When they change the wanted tunnel, the tunnel
   * follows as after a change of the user's, rather than running on beside it.
   */
  private takeFromDaemon(values: Pick<VpnSettings, "dnsFilters" | "allowLocalNetwork">): void {
    const wanted = this.wantedConfig;
    this.applySettings({ ...this.settings, ...values });
    if (sameTunnel(wanted, this.wantedConfig)) return;
    this.cancelDelayedEnsure();
    this.scheduleEnsureState("daemon-sync (debounced)", SETTINGS_DEBOUNCE_MS);
  }

  setStickyId(id: string | null): void {
    this.stickyId = id;
    if (id === null) AppStorage.delete(StorageKeys.vpnStickyId);
    else AppStorage.setString(StorageKeys.vpnStickyId, id);
  }

  setActiveConfig(config: WireGuardConfig | null): void {
    this.activeConfig = config;
    this.wireguardError = null;
  }

  getLastConnectedId(): string | null {
    return this.lastConnectedId;
  }

  // ---- reconciliation ----

  private cancelDelayedEnsure(): void {
    if (this.ensureStateTimer !== null) clearTimeout(this.ensureStateTimer);
    this.ensureStateTimer = null;
  }

  private scheduleEnsureState(reason: string, delayMs: number): void {
    this.ensureStateTimer = setTimeout(() => {
      this.ensureStateTimer = null;
      void this.ensureState(reason);
    }, delayMs);
  }

  private refreshAccount(reason: string): void {
    this.root.user
      .update(reason)
      .catch((error) => logger.warn(`Account refresh ${reason} failed: ${errorText(error)}`));
  }

  /** One run at a time; a call during a run leaves its reason to run once right after. */
  async ensureState(reason: string): Promise<void> {
    if (!this.isInitialized || this.locations.size === 0) return;
    if (this.isEnsuringState) {
      logger.debug(`ensureState ${reason}: already in progress, queuing`);
      this.pendingEnsureReason = reason;
      return;
    }
    this.isEnsuringState = true;
    try {
      if (await this.ensureKeypair()) return;
      if (this.settings.enabled) await this.reconcileEnabled(reason);
      else await this.reconcileDisabled(reason);
    } catch (error) {
      const message = errorText(error);
      logger.warn(`ensureState ${reason} failed with error ${message}`);
      this.onError(message);
    } finally {
      this.isEnsuringState = false;
      const queued = this.pendingEnsureReason;
      if (queued !== null) {
        this.pendingEnsureReason = null;
        await this.ensureState(queued);
      }
    }
  }

  private async reconcileEnabled(reason: string): Promise<void> {
    const issue = this.activeIssue;
    if (issue) {
      if (!this.activeConfig) {
        logger.info("Waiting for daemon connection...");
        return;
      }
      logger.info(`ensureState ${reason}: stop (active issue: ${issue})`);
      await this.stopTunnel("vpn.enabledWithoutSettings");
      logger.warn(`Temporary not available: ${this.state}`);
      this.onError("Temporary not available");
      return;
    }
    const wanted = this.wantedConfig;
    if (this.chosenEndpoints === null && this.activeConfig === null && !this.tunnelRuns) {
      logger.warn(`ensureState ${reason}: no usable server`);
      this.root.toast.error(this.root.i18n.t("vpn.noUsableServer"));
      this.turnOff("no usable server");
      return;
    }
    if (sameTunnel(this.activeConfig, wanted)) {
      if (this.activeConfig && this.wireguardState === "disconnected") {
        logger.warn(`ensureState ${reason}: connection dropped, retrying`);
        this.setActiveConfig(null);
        if (this.ensureStateTimer === null) {
          this.scheduleEnsureState("reconnect-after-drop", RETRY_DELAY_MS);
        }
      } else {
        logger.debug(`ensureState ${reason}: noop`);
      }
      return;
    }
    logger.info(`ensureState ${reason}: start (updated settings)`);
    if (!wanted) {
      if (!this.settings.keypair) {
        logger.info("Waiting for keypair generation...");
      } else if (!this.data.wireguard) {
        logger.info("Waiting for VPN config from server...");
      } else {
        logger.warn("Cannot start VPN: Wanted config is empty");
        this.onError("Internal VPN config issue.");
      }
      return;
    }
    if (!this.activeConfig && this.wireguardState === "connected") {
      logger.info(`ensureState ${reason}: daemon already connected externally, adopting`);
      this.setActiveConfig(wanted);
      this.adapter.adopt(buildMonitorConfig(this.root.user.quotaState));
      this.refreshAccount("vpn.enabled");
      return;
    }
    if (this.activeConfig) {
      await this.adapter.stop();
      await sleep(RESTART_PAUSE_MS);
    }
    this.connectionStartTime = Date.now();
    this.setActiveConfig(wanted);
    const monitors = buildMonitorConfig(this.root.user.quotaState);
    logger.debug(
      `Starting VPN with ${monitors.timers.length} timer monitors, ${monitors.trafficMonitors.length} traffic monitors`,
    );
    this.ip.reset();
    if (await this.adapter.start(structuredClone(wanted), monitors)) {
      void this.ip.update(true);
      if (this.settings.enabled) this.refreshAccount("vpn.enabled");
    } else {
      // An error reported while starting; a deferred start reports none. A failure of the
      // link waits for the service's return, which starts the tunnel again.
      const error = this.wireguardError;
      this.connectionStartTime = null;
      this.setActiveConfig(null);
      if (error !== null && !isLinkFailure(error)) this.turnOff("start failed");
    }
  }

  /** The service reports a tunnel that is up or on its way up or down. */
  private get tunnelRuns(): boolean {
    const state = this.wireguardState;
    return state === "connected" || state === "connecting" || state === "disconnecting";
  }

  /** The switch shows off after a failure, so the setting says off too: one click starts again. */
  private turnOff(why: string): void {
    logger.info(`Turning the VPN off: ${why}`);
    this.connectionStartTime = null;
    this.applySettings({ ...this.settings, enabled: false });
  }

  private async reconcileDisabled(reason: string): Promise<void> {
    this.connectionStartTime = null;
    // An error forgets the running configuration, not the page's tunnel.
    const ownTunnelRuns = this.adapter.ownsTunnel && this.tunnelRuns;
    const turnedOff = this.offToSend;
    this.offToSend = false;
    if (turnedOff || this.activeConfig || this.wireguardState === "error" || ownTunnelRuns) {
      logger.info(`ensureState ${reason}: stop (not enabled)`);
      await this.stopTunnel("vpn.disabled");
    }
  }

  private async stopTunnel(refreshReason: string): Promise<void> {
    this.setActiveConfig(null);
    this.ip.reset();
    await this.adapter.stop();
    void this.ip.update(true);
    this.refreshAccount(refreshReason);
  }

  // ---- from the adapter ----

  onStateChanged({ state, error }: { state: TunnelState; error: string | null }): void {
    const previous = this.wireguardState;
    const previousError = this.lastStatusError;
    this.lastStatusError = error;
    if (state === previous && (!error || error === previousError)) return;
    logger.info(`VPN state changed: ${previous ?? "none"} → ${state} - error: ${error ?? "none"}`);
    if (state === "connected" && previous !== "connected") this.onConnected();
    this.wireguardState = state;

    if (state === "error" && error) {
      this.onTunnelError(error);
      return;
    }
    if (state === "connected" && this.activeConfig === null && !this.isEnsuringState) {
      if (!this.settings.enabled && this.adapter.ownsTunnel) {
        // Turned off while the service could not be reached: the stop is sent now.
        logger.info("The tunnel turned off while the service was away is up — stopping it");
        void this.ensureState("stop-after-return");
        return;
      }
      logger.info("External connect detected (CLI) — syncing settings");
      if (!this.settings.enabled) this.applySettings({ ...this.settings, enabled: true });
      void this.ip.update(true);
      // Adopted at once, so that the monitors watch it and the account hears of it.
      if (this.ensureStateTimer === null) void this.ensureState("external-connect");
      return;
    }
    if (
      state === "disconnected" &&
      previous === "connected" &&
      this.settings.enabled &&
      !this.isEnsuringState
    ) {
      logger.info("External disconnect detected (CLI) — syncing settings");
      this.applySettings({ ...this.settings, enabled: false });
      this.setActiveConfig(null);
      void this.ip.update(true);
      return;
    }
    if (state === "no-daemon") {
      this.setActiveConfig(null);
    } else if (this.settings.enabled && this.ensureStateTimer === null) {
      void this.ensureState("onStateChanged");
    }
  }

  private onConnected(): void {
    this.connectionStartTime = null;
    const server = this.chosenEndpoints?.server;
    if (!server) return;
    const firstEver = this.lastConnectedId === null;
    this.lastConnectedId = server.id;
    AppStorage.setString(StorageKeys.vpnLastConnectedId, server.id);
    logger.info(`Saved last connected server: ${server.id}`);
    if (firstEver && !this.settings.autoConnect) {
      logger.info("First ever successful connection — enabling auto-connect");
      void this.updateSettings({ autoConnect: true, reason: "first-connect" });
    }
  }

  /** Errors soon after a start are retried, unless they name the tunnel device. */
  private onTunnelError(error: string): void {
    if (!this.settings.enabled || error === this.wireguardError) return;
    const elapsed =
      this.connectionStartTime === null ? null : Date.now() - this.connectionStartTime;
    if (!isFatalError(error) && elapsed !== null && elapsed < CONNECTION_GRACE_PERIOD_MS) {
      logger.info(`Transient error during grace period (${elapsed}ms), retrying: ${error}`);
      this.wireguardState = "connecting";
      if (this.graceRetryTimer !== null) clearTimeout(this.graceRetryTimer);
      this.graceRetryTimer = setTimeout(() => {
        this.graceRetryTimer = null;
        if (this.settings.enabled && this.wireguardState !== "connected") {
          void this.ensureState("grace-period-retry");
        }
      }, RETRY_DELAY_MS);
      return;
    }
    this.connectionStartTime = null;
    this.onError(error);
  }

  onError(text: string): void {
    logger.info(`onError: ${text}`);
    this.connectionStartTime = null;
    this.wireguardError = text;
    this.activeConfig = null;
    this.root.toast.error(this.root.i18n.t("vpn.error", { error: text }));
  }

  async onMonitorEvent({ type, id }: MonitorEvent): Promise<void> {
    logger.info(`Monitor event: ${type} - ${id}`);
    const { t } = this.root.i18n;
    switch (id) {
      case "subscription_warning_1h":
      case "subscription_warning_5min": {
        const text = t(
          id === "subscription_warning_1h"
            ? "vpn.subscriptionWarning1h"
            : "vpn.subscriptionWarning5min",
        );
        this.root.toast.info(text);
        this.adapter.updateNotification(t("vpn.notificationTitle"), text);
        return;
      }
      case "subscription_expired":
        if (await this.subscriptionStillRuns()) return;
        this.root.toast.error(t("vpn.subscriptionExpired"));
        logger.info("Subscription expired, disconnecting VPN");
        await this.updateSettings({ enabled: false, reason: "subscription_expired" });
        return;
      default:
        logger.warn(`Unknown monitor event: ${id}`);
    }
  }

  /**
   * The end of an auto-renewing subscription is its next payment, which a renewal moves:
   * the account is asked once more before the session ends there.
   */
  private async subscriptionStillRuns(): Promise<boolean> {
    await this.root.user
      .update("subscription_expired")
      .catch((error) =>
        logger.warn(`Account refresh at the subscription's end failed: ${errorText(error)}`),
      );
    const quota = this.root.user.quotaState;
    const end = quota.subscriptionExpiresAt;
    if (!quota.isPremium || (end !== undefined && end <= Date.now())) return false;
    logger.info(
      `Subscription runs ${end === undefined ? "on" : `until ${new Date(end).toISOString()}`}, keeping the VPN on`,
    );
    // The timers count whole seconds and may fire just before the end: armed anew from now.
    this.adapter.updateMonitorConfig(buildMonitorConfig(quota));
    return true;
  }

  // ---- the connect switch ----

  async toggle(): Promise<void> {
    if (this.wireguardState === "no-daemon") {
      await this.updateSettings({ enabled: true, reason: "toggle" });
      await sleep(DAEMON_COMEBACK_MS);
      if (this.wireguardState !== "no-daemon") return;
      await this.updateSettings({ enabled: false, reason: "no-daemon" });
      const install = this.root.daemonInstall;
      if (install) {
        runInAction(() => {
          install.installedVersion = "not-installed";
          install.showModal = true;
        });
      }
      return;
    }
    if (this.wireguardError) {
      await this.updateSettings({ enabled: false, reason: "dismiss-error" });
      return;
    }
    await this.updateSettings({ enabled: !this.settings.enabled, reason: "toggle" });
  }
}
