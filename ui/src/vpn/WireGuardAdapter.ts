// The VPN store's engine: polls the tunnel status, follows the daemon events,
// starts (configure, then connect) and stops the tunnel, reads and sets the
// key, DNS-filter and local-network values, feeds the speed meters and runs
// the session monitors. Every call goes through the shell's daemon client.
import { errorText } from "@/shell/bridge";
import type { DnsFilters, UiConnectionStatus, VpnConfig } from "@/shell/commands";
import type { StatusSyncPayload } from "@/shell/events";

import { DaemonClient } from "./DaemonClient";
import { DesktopMonitorService } from "./DesktopMonitorService";
import { logger } from "./logger";
import type { MonitorConfig, MonitorEvent } from "./monitorConfig";
import type { SpeedMeter } from "./SpeedMeter";
import {
  COMMAND_GIVE_UP_MS,
  ON_THE_WAY,
  OwnCommands,
  type Command,
  type Goal,
} from "./ownCommands";
import { mapConnectionState, type TunnelState } from "./tunnelState";
import type { WireGuardConfig } from "./wireguardConfig";

export const POLL_INTERVAL_MS = 1500;
/** What the user is told of a connect or disconnect the service has not acted on in time. */
const GIVEN_UP_TEXT = "Command timed out";

/** What the adapter needs of the VPN store it serves. */
export interface AdapterHost {
  readonly settings: { readonly enabled: boolean };
  readonly wireguardState: TunnelState;
  readonly speed: { readonly rx: SpeedMeter; readonly tx: SpeedMeter };
  ensureState(reason: string): Promise<void>;
  onStateChanged(change: { state: TunnelState; error: string | null }): void;
  onError(text: string): void;
  onMonitorEvent(event: MonitorEvent): unknown;
  onDnsFiltersSync(filters: DnsFilters): void;
  onAllowLocalNetworkSync(allow: boolean): void;
}

type StatusRecord = Pick<
  UiConnectionStatus,
  "state" | "error" | "rx_bandwidth" | "tx_bandwidth" | "rx_bytes" | "tx_bytes"
>;

/** The native form of a tunnel configuration; a keep-alive of 0 is left out. */
export function toVpnConfig(config: WireGuardConfig): VpnConfig {
  const { interface: iface, peer } = config;
  return {
    private_key: iface.privateKey,
    public_key: peer.publicKey,
    preshared_key: peer.presharedKey,
    endpoint: peer.endpoint,
    ...(peer.persistentKeepalive ? { keepalive: peer.persistentKeepalive } : {}),
    addresses: iface.addresses,
    allowed_ips: peer.allowedIps,
    dns: iface.dns,
    mtu: iface.mtu,
  };
}

export class WireGuardAdapter {
  readonly client = new DaemonClient({ defaultTimeout: 10_000 });
  readonly monitor: DesktopMonitorService;
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private removers: (() => void)[] = [];
  /** What the statuses mean beside the page's own connects and disconnects. */
  private readonly commands = new OwnCommands();
  private giveUpTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly store: AdapterHost) {
    this.monitor = new DesktopMonitorService((event) => store.onMonitorEvent(event));
  }

  async init(): Promise<void> {
    this.pullStatus().catch((error) => logger.warn("Failed to get initial daemon status:", error));
    this.removers.push(
      this.client.onDaemonConnection((payload) => void this.onDaemonConnection(payload)),
      this.client.onStatusSync((payload: StatusSyncPayload) => {
        logger.info("Received status sync from daemon:", payload.state);
        this.handleStatusUpdate(payload);
      }),
    );
    this.startPolling();
    let connected = false;
    try {
      connected = await this.client.isDaemonConnected();
    } catch (error) {
      logger.warn("Failed to check daemon connection state:", error);
    }
    if (!connected) return;
    logger.info("Daemon already connected on init");
    // Its connection event came before this page listened: its values are read here.
    await this.syncDnsFilters();
    await this.syncAllowLocalNetwork();
  }

  terminate(): void {
    this.stopWaiting();
    this.monitor.endSession();
    this.stopPolling();
    for (const remove of this.removers.splice(0)) remove();
    this.client.cleanup();
  }

  private async onDaemonConnection(payload: { connected: boolean }): Promise<void> {
    logger.debug("Daemon connection state:", payload);
    if (!payload.connected) {
      // What the service reports at its return is its own: a restart may have undone the command.
      this.commands.linkLost();
      this.stopWaiting();
      this.store.onStateChanged({ state: "no-daemon", error: null });
      logger.info("Daemon disconnected");
      this.stopPolling();
      return;
    }
    logger.info("Daemon connected and ready");
    this.startPolling();
    await this.syncDnsFilters();
    await this.syncAllowLocalNetwork();
    if (this.store.settings.enabled) {
      logger.info("Auto-reconnect: settings.enabled is true, triggering ensureState");
      void this.store.ensureState("daemon-reconnected");
    }
  }

  private startPolling(): void {
    if (this.pollTimer !== null) return;
    logger.info("Starting status polling (every 1.5s)");
    this.pollTimer = setInterval(() => {
      this.pullStatus().catch((error) => logger.debug("Status poll failed:", error));
    }, POLL_INTERVAL_MS);
  }

  private stopPolling(): void {
    logger.info("Stopping status polling");
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  async start(config: WireGuardConfig, monitorConfig?: MonitorConfig): Promise<boolean> {
    try {
      await this.client.setConfig(toVpnConfig(config));
      logger.info("VPN config set successfully");
      if (monitorConfig) this.monitor.setConfig(monitorConfig);
      await this.send("up", () => this.client.connect());
      logger.info("VPN connection initiated");
      this.monitor.startSession();
      return true;
    } catch (error) {
      const text = errorText(error);
      if (text.includes("Daemon not connected")) {
        logger.info("VPN start deferred — daemon not connected yet");
        return false;
      }
      logger.error(`Failed to start wireguard: ${text}`);
      this.store.onError(text || "Failed to start VPN");
      return false;
    }
  }

  /** Whether a tunnel the service reports is this page's to stop. */
  get ownsTunnel(): boolean {
    return this.commands.ownsTunnel;
  }

  /** Takes on a tunnel that runs without this page having started it: the monitors watch it. */
  adopt(monitorConfig?: MonitorConfig): void {
    this.commands.adopt();
    if (monitorConfig) this.monitor.setConfig(monitorConfig);
    this.monitor.startSession();
  }

  /** Sends the disconnect whatever the page believes: stopping a stopped tunnel is harmless. */
  async stop(): Promise<void> {
    this.monitor.endSession();
    try {
      await this.send("down", () => this.client.disconnect());
      logger.info("VPN disconnected");
    } catch (error) {
      logger.warn(`Failed to stop wireguard: ${errorText(error)}`);
    }
  }

  /**
   * Sends a connect or disconnect. Once the service has answered, the store is told the tunnel
   * is on its way, until a status shows it there. A failed command leaves the statuses to tell.
   */
  private async send(goal: Goal, command: () => Promise<void>): Promise<void> {
    const sent = this.commands.send(goal);
    this.stopWaiting();
    try {
      await command();
    } catch (error) {
      this.commands.failed(sent);
      throw error;
    }
    if (!this.commands.answered(sent)) return;
    this.giveUpTimer = setTimeout(() => this.atDeadline(sent), COMMAND_GIVE_UP_MS);
    this.store.onStateChanged({ state: ON_THE_WAY[goal], error: null });
  }

  private stopWaiting(): void {
    if (this.giveUpTimer !== null) clearTimeout(this.giveUpTimer);
    this.giveUpTimer = null;
  }

  /**
   * A connect the service has not acted on is given up: the service is told to drop it and the
   * store is shown the error, which stays until the next command; the user's wish stays on.
   * A disconnect goes on being waited for, since the wish is off: only the error is shown.
   */
  private atDeadline(command: Command): void {
    this.giveUpTimer = null;
    if (this.commands.deadline(command) !== "give up") return;
    const seconds = COMMAND_GIVE_UP_MS / 1000;
    if (command.goal === "down") {
      logger.warn(`The service has not disconnected within ${seconds}s`);
      this.store.onError(GIVEN_UP_TEXT);
      return;
    }
    logger.warn(`The service has not connected within ${seconds}s, giving up`);
    this.monitor.endSession();
    this.client
      .disconnect()
      .catch((error) => logger.warn(`Failed to stop wireguard: ${errorText(error)}`));
    this.store.onStateChanged({ state: "error", error: GIVEN_UP_TEXT });
  }

  async generateKeypair(): Promise<{ privateKey: string; publicKey: string }> {
    logger.info("Generating WireGuard keypair via daemon");
    try {
      const pair = await this.client.generateKeypair();
      return { privateKey: pair.private_key, publicKey: pair.public_key };
    } catch (error) {
      const text = errorText(error);
      logger.error(`Failed to generate keypair: ${text}`);
      throw text;
    }
  }

  async getPublicKey(): Promise<string | null> {
    try {
      return await this.client.getPublicKey();
    } catch (error) {
      logger.warn(`Failed to get public key from daemon: ${errorText(error)}`);
      return null;
    }
  }

  async getDnsFilters(): Promise<DnsFilters | null> {
    try {
      return await this.client.getDnsFilters();
    } catch (error) {
      logger.warn(`Failed to get DNS filters from daemon: ${errorText(error)}`);
      return null;
    }
  }

  setDnsFilters(filters: DnsFilters): Promise<void> {
    return this.client.setDnsFilters(filters);
  }

  async getAllowLocalNetwork(): Promise<boolean | null> {
    try {
      return await this.client.getAllowLocalNetwork();
    } catch (error) {
      logger.warn(`Failed to get allow local network from daemon: ${errorText(error)}`);
      return null;
    }
  }

  setAllowLocalNetwork(allow: boolean): Promise<void> {
    return this.client.setAllowLocalNetwork(allow);
  }

  async syncDnsFilters(): Promise<void> {
    const filters = await this.getDnsFilters();
    if (filters) this.store.onDnsFiltersSync(filters);
  }

  async syncAllowLocalNetwork(): Promise<void> {
    const allow = await this.getAllowLocalNetwork();
    if (allow !== null) this.store.onAllowLocalNetworkSync(allow);
  }

  updateMonitorConfig(config: MonitorConfig): void {
    this.monitor.setConfig(config);
    logger.debug("Monitor config updated");
  }

  updateNotification(title: string, text: string): void {
    logger.debug("updateNotification not implemented for desktop:", title, text);
  }

  async pullStatus(): Promise<void> {
    const asked = this.commands.stamp();
    this.takeStatus(await this.client.getStatus(), asked, true);
  }

  handleStatusUpdate(status: StatusRecord): void {
    this.takeStatus(status, this.commands.stamp(), false);
  }

  private takeStatus(status: StatusRecord, asked: number, polled: boolean): void {
    const mapped = this.mapConnectionState(status.state);
    logger.debug(`Status update: daemon="${status.state}" -> app="${mapped}"`);
    const reading = this.commands.read(mapped, asked, polled);
    if (reading.kind === "stale") {
      logger.debug("Status older than one taken, dropped");
      return;
    }
    if (reading.kind === "doubtful") {
      // A change no command of the page makes: believed once a status asked after it agrees.
      if (reading.askAgain) {
        this.pullStatus().catch((error) => logger.debug("Status poll failed:", error));
      }
      return;
    }
    const { state, asRead } = reading;
    const error = asRead ? status.error || null : state === "error" ? GIVEN_UP_TEXT : null;
    this.store.onStateChanged({ state, error });
    // Figures of a status from before the last command are not the tunnel's now.
    if (state !== "connected") return;
    if (status.rx_bandwidth != null) this.store.speed.rx.set(status.rx_bandwidth);
    if (status.tx_bandwidth != null) this.store.speed.tx.set(status.tx_bandwidth);
    if (status.rx_bytes != null && status.tx_bytes != null) {
      this.monitor.onStatsUpdate(status.rx_bytes, status.tx_bytes);
    }
  }

  mapConnectionState(serviceState: string): TunnelState {
    return mapConnectionState(serviceState);
  }
}
