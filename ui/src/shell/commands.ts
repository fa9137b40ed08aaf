// The program's commands as the page uses them: name, argument keys, result.
// Declared once here; callers go through `command`, which keeps both typed.
import { invoke } from "./bridge";

export type TrayConnectionState = "connected" | "connecting" | "disconnected" | "error";

export interface TrayTexts {
  open: string;
  minimize: string;
  connect: string;
  disconnect: string;
  disconnectFrom: string;
  connectWith: string;
  speedtest: string;
  settings: string;
  quit: string;
}

export interface VpnConfig {
  private_key: string;
  public_key: string;
  preshared_key: string | null;
  endpoint: string;
  addresses: string[];
  allowed_ips: string[];
  dns: string[];
  mtu: number | null;
  /** Absent or null: no keep-alive. */
  keepalive?: number | null;
}

export interface DnsFilters {
  ads: boolean;
  trackers: boolean;
  malware: boolean;
  adult: boolean;
  gambling: boolean;
  social: boolean;
}

export interface UiConnectionStatus {
  state: string;
  error: string | null;
  connected_at: number | null;
  endpoint: string | null;
  last_handshake: number | null;
  tx_bytes: number | null;
  rx_bytes: number | null;
  tx_bandwidth: number | null;
  rx_bandwidth: number | null;
  handshake_count: number | null;
  time_since_last_handshake_secs: number | null;
  estimated_rtt_ms: number | null;
  packet_loss_ratio: number | null;
  connection_duration_secs: number | null;
}

export interface KeypairResult {
  private_key: string;
  public_key: string;
}

export interface UiLogEntry {
  timestamp: number;
  level: string;
  target: string;
  message: string;
}

export interface OtaStatus {
  hasUpdate: boolean;
  hasPending: boolean;
  activeVersion: string | null;
  currentBundleHash: string | null;
  pendingVersion: string | null;
  pendingBundleHash: string | null;
  releaseNotes: string | null;
}

type NoArgs = Record<string, never>;

/** The 35 program commands the page calls. */
export interface Commands {
  vpn_connect: [NoArgs, string];
  vpn_disconnect: [NoArgs, string];
  vpn_get_status: [NoArgs, UiConnectionStatus];
  vpn_set_config: [{ config: VpnConfig }, string];
  vpn_generate_keypair: [NoArgs, KeypairResult];
  vpn_get_public_key: [NoArgs, string];
  vpn_get_dns_filters: [NoArgs, DnsFilters];
  vpn_set_dns_filters: [{ filters: DnsFilters }, null];
  vpn_get_allow_local_network: [NoArgs, boolean];
  vpn_set_allow_local_network: [{ allow: boolean }, null];
  vpn_is_daemon_connected: [NoArgs, boolean];
  vpn_get_daemon_logs: [{ count: number }, UiLogEntry[]];
  vpn_get_crash_reporting: [NoArgs, boolean];
  vpn_set_crash_reporting: [{ enabled: boolean }, string];
  vpn_get_daemon_version: [NoArgs, string];
  vpn_get_app_version: [NoArgs, string];
  vpn_check_daemon_needs_update: [NoArgs, string | null];
  vpn_start_daemon: [NoArgs, null];
  vpn_update_daemon: [NoArgs, null];
  vpn_uninstall_app: [NoArgs, null];
  set_tray_connection_state: [
    { state: TrayConnectionState; tooltip?: string; server?: string },
    null,
  ];
  register_tray_translations: [{ lang: string } & TrayTexts, null];
  set_tray_language: [{ lang: string }, null];
  set_window_visible_cmd: [{ visible: boolean }, null];
  /** `timeoutMs` bounds the whole check; without it the shell's own time-outs apply. */
  ota_check_update: [{ jsVersion: string; timeoutMs?: number }, OtaStatus];
  ota_get_status: [NoArgs, OtaStatus];
  /**
   * `stallTimeoutMs` ends a download that has made no progress for that long; a body that
   * comes slower than 16 KiB/s makes none.
   */
  ota_download_update: [{ stallTimeoutMs?: number }, null];
  ota_activate_pending: [NoArgs, null];
  ota_reset: [NoArgs, null];
  ota_hot_reload: [NoArgs, null];
  get_window_mode: [NoArgs, string];
  set_window_mode: [{ mode: string }, null];
  speedtest_start: [{ config: string }, null];
  speedtest_cancel: [NoArgs, null];
  tcp_ping: [{ host: string; port: number; timeoutMs: number }, number];
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K][0];
export type CommandResult<K extends CommandName> = Commands[K][1];

/** Arguments that are all optional may be left out. */
export function command<K extends CommandName>(
  name: K,
  ...args: CommandArgs<K> extends NoArgs
    ? []
    : object extends CommandArgs<K>
      ? [CommandArgs<K>?]
      : [CommandArgs<K>]
): Promise<CommandResult<K>> {
  return invoke<CommandResult<K>>(name, args[0] ?? {});
}
