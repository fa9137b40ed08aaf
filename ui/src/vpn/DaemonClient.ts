// One typed method per native VPN command and per daemon event. A command's
// error text rejects the call with that text.
import { invoke } from "@/shell/bridge";
import { command, type DnsFilters, type VpnConfig } from "@/shell/commands";
import { onEvent, type DaemonConnectionPayload, type StatusSyncPayload } from "@/shell/events";

export interface DaemonClientOptions {
  /** Milliseconds; kept for the callers that pass it, used by no call. */
  defaultTimeout?: number;
}

export class DaemonClient {
  readonly defaultTimeout: number;

  constructor(options: DaemonClientOptions = {}) {
    this.defaultTimeout = options.defaultTimeout ?? 10_000;
  }

  async connect(): Promise<void> {
    await command("vpn_connect");
  }
  async disconnect(): Promise<void> {
    await command("vpn_disconnect");
  }
  getStatus() {
    return command("vpn_get_status");
  }
  async setConfig(config: VpnConfig): Promise<void> {
    await command("vpn_set_config", { config });
  }
  generateKeypair() {
    return command("vpn_generate_keypair");
  }
  getPublicKey() {
    return command("vpn_get_public_key");
  }
  isDaemonConnected() {
    return command("vpn_is_daemon_connected");
  }
  // The two service queries have no caller on the page, hence no entry in the command table.
  isServiceInstalled() {
    return invoke<boolean>("vpn_is_service_installed");
  }
  isServiceRunning() {
    return invoke<boolean>("vpn_is_service_running");
  }
  getDaemonLogs(count = 100) {
    return command("vpn_get_daemon_logs", { count });
  }
  getDnsFilters() {
    return command("vpn_get_dns_filters");
  }
  async setDnsFilters(filters: DnsFilters): Promise<void> {
    await command("vpn_set_dns_filters", { filters });
  }
  getAllowLocalNetwork() {
    return command("vpn_get_allow_local_network");
  }
  async setAllowLocalNetwork(allow: boolean): Promise<void> {
    await command("vpn_set_allow_local_network", { allow });
  }
  getDaemonVersion() {
    return command("vpn_get_daemon_version");
  }
  getAppVersion() {
    return command("vpn_get_app_version");
  }
  checkDaemonNeedsUpdate() {
    return command("vpn_check_daemon_needs_update");
  }
  startDaemon() {
    return command("vpn_start_daemon");
  }
  updateDaemon() {
    return command("vpn_update_daemon");
  }

  onDaemonConnection(handler: (payload: DaemonConnectionPayload) => void) {
    return onEvent("vpn-daemon-connection", handler);
  }
  onStatusSync(handler: (payload: StatusSyncPayload) => void) {
    return onEvent("vpn-status-sync", handler);
  }

  cleanup(): void {}
}
