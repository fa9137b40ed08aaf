// A scriptable stand-in for the shell's injected object. vitest installs it on
// a bare `window`; the Playwright tests bundle this file and inject it as an
// init script. It answers the program commands the page uses and the plugin
// commands of the bridge contract from a small model, records every call, and
// lets a test emit events, choose the platform and script failures.
import type { ShellSettings } from "../config/AppSettings";
import type { ShellBridge, ShellPlatform } from "../shell/bridge";
import type { DnsFilters, OtaStatus, TrayTexts, UiLogEntry, VpnConfig } from "../shell/commands";

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeHttpResponse {
  status: number;
  statusText?: string;
  headers?: [string, string][];
  body?: string;
}

export interface FakeModel {
  daemonConnected: boolean;
  /** The daemon's state text, as the service writes it ("Connected", "Disconnected", ...). */
  vpnState: string;
  vpnError: string | null;
  /** The state a connect request leaves the tunnel in. */
  connectState: string;
  /**
   * A real daemon's pace: for `statusLagMs` after a connect or disconnect that moves the
   * tunnel, its status still reads as before; then for `settleMs` "Connecting" or
   * "Disconnecting"; then `vpnState`, where the command took the tunnel. Both 0: at once.
   */
  statusLagMs: number;
  settleMs: number;
  /**
   * How long after answering a connect or disconnect the daemon acts on it, each in turn as
   * received; null: it never does. A restart loses the commands it has not acted on yet.
   */
  actMs: number | null;
  /** Bandwidth and byte figures of a status while "Connected"; null when absent. */
  traffic: {
    rx_bandwidth: number | null;
    tx_bandwidth: number | null;
    rx_bytes: number | null;
    tx_bytes: number | null;
  };
  config: VpnConfig | null;
  publicKey: string;
  dnsFilters: DnsFilters;
  allowLocalNetwork: boolean;
  crashReporting: boolean;
  daemonVersion: string;
  daemonNeedsUpdate: string | null;
  daemonLogs: UiLogEntry[];
  appVersion: string;
  windowMode: string;
  windowVisible: boolean;
  trayLanguage: string | null;
  trayTranslations: Record<string, TrayTexts>;
  trayState: { state: string; tooltip?: string; server?: string } | null;
  ota: OtaStatus;
  pingMs: number;
  /** Per host: the milliseconds a ping answers, or an error text it rejects with. */
  pings: Record<string, number | string>;
  tempDir: string;
  files: Record<string, string>;
  secrets: Record<string, string>;
  autostart: boolean;
  hostname: string;
  /**
   * When set, "plugin:shell|open" fails with this text, "{path}" in it standing for the
   * address it was asked to open (the shell's own text quotes it).
   */
  openFailure: string | null;
  locale: string;
  /** Status and body per URL; anything else answers 404. */
  http: Record<string, FakeHttpResponse>;
  update: { version: string; body: string | null; date: string | null } | null;
  /**
   * The program update server's check address. When set, the self-update check asks it,
   * through the HTTP handler, as the updater plugin does (204: no update; 200: the release
   * it describes; anything else fails), in place of `update`.
   */
  updateEndpoint: string | null;
  /** Chunk sizes that the program update's download reports, its length announced as their sum. */
  updateChunks: number[];
  /**
   * The "speedtest-progress" payloads a speed test sends, one every `speedtestStepMs`,
   * before `speedtest_start` answers; `speedtest_cancel` or a new start ends it there.
   */
  speedtestEvents: Record<string, unknown>[];
  speedtestStepMs: number;
  /** The run waits before sending the event of this index until the field is cleared. */
  speedtestHoldAt: number | null;
}

/** The arguments of "plugin:http|fetch" as the page sends them. */
export interface FakeHttpRequest {
  url: string;
  method: string;
  headers: [string, string][];
  body: string | null;
  timeoutMs: number | null;
  /** The page's number for a fetch it may abort, which "plugin:http|fetch_cancel" names. */
  rid?: number;
}

/** Answers "plugin:http|fetch" in place of the model; a rejection is the plugin's error text. */
export type FakeHttpHandler = (
  request: FakeHttpRequest,
) => FakeHttpResponse | Promise<FakeHttpResponse>;

export interface FakeShellOptions {
  platform?: Partial<ShellPlatform>;
  model?: Partial<FakeModel>;
  /** Commands that reject with the given text instead of answering; "listen:<event>" makes listen throw. */
  failures?: Record<string, string>;
  /** The build settings the shell hands the page (`window.__ZUVO_SETTINGS__`); none when absent. */
  settings?: Partial<ShellSettings>;
  /** Answers the HTTP plugin's fetch instead of `model.http` (vitest). */
  http?: FakeHttpHandler;
  /**
   * The name of a function on the page's window that answers the HTTP plugin's fetch, for
   * options that must travel as JSON: the Playwright harness binds one that forwards the
   * request to a real server from the Node side.
   */
  httpForwarder?: string;
  /** Milliseconds a command takes before it answers or fails. */
  delays?: Record<string, number>;
  /** Commands whose calls wait, after their delay, until `release` lets them answer. */
  holds?: string[];
}

export interface FakeShell extends ShellBridge {
  model: FakeModel;
  calls: FakeCall[];
  failures: Record<string, string>;
  delays: Record<string, number>;
  /** Lets the held calls of the command answer, and its later calls answer at once. */
  release(cmd: string): void;
  /** The next call of the command is answered as of now, and the answer arrives `ms` later. */
  answerNextLate(cmd: string, ms: number): void;
  /**
   * The daemon restarts: the link drops and the commands not acted on are lost, the tunnel stays
   * as it is; `downMs` later the link is back, followed by a status snapshot, as the shell sends.
   */
  restartDaemon(downMs: number): void;
  emit(event: string, payload: unknown): void;
  callsTo(cmd: string): FakeCall[];
  listenerCount(event: string): number;
}

type Args = Record<string, unknown>;
type Handler = (args: Args) => unknown;

function defaultModel(): FakeModel {
  return {
    daemonConnected: true,
    vpnState: "Disconnected",
    vpnError: null,
    connectState: "Connected",
    statusLagMs: 0,
    settleMs: 0,
    actMs: 0,
    traffic: { rx_bandwidth: 0, tx_bandwidth: 0, rx_bytes: 0, tx_bytes: 0 },
    config: null,
    publicKey: "",
    dnsFilters: {
      ads: false,
      trackers: false,
      malware: false,
      adult: false,
      gambling: false,
      social: false,
    },
    allowLocalNetwork: true,
    crashReporting: true,
    daemonVersion: "0.9.0",
    daemonNeedsUpdate: null,
    daemonLogs: [],
    appVersion: "0.9.0",
    windowMode: "",
    windowVisible: true,
    trayLanguage: null,
    trayTranslations: {},
    trayState: null,
    ota: {
      hasUpdate: false,
      hasPending: false,
      activeVersion: null,
      currentBundleHash: null,
      pendingVersion: null,
      pendingBundleHash: null,
      releaseNotes: null,
    },
    pingMs: 20,
    pings: {},
    tempDir: "/tmp",
    files: {},
    secrets: {},
    autostart: false,
    hostname: "test-host",
    openFailure: null,
    locale: "en-US",
    http: {},
    update: null,
    updateEndpoint: null,
    updateChunks: [],
    speedtestEvents: [],
    speedtestStepMs: 50,
    speedtestHoldAt: null,
  };
}

// Required argument keys of each program command, in the order the shell reads them.
const REQUIRED: Record<string, string[]> = {
  vpn_set_config: ["config"],
  vpn_set_dns_filters: ["filters"],
  vpn_set_allow_local_network: ["allow"],
  vpn_get_daemon_logs: ["count"],
  vpn_set_crash_reporting: ["enabled"],
  set_tray_connection_state: ["state"],
  register_tray_translations: [
    "lang",
    "open",
    "minimize",
    "connect",
    "disconnect",
    "disconnectFrom",
    "connectWith",
    "speedtest",
    "settings",
    "quit",
  ],
  set_tray_language: ["lang"],
  set_window_visible_cmd: ["visible"],
  ota_check_update: ["jsVersion"],
  set_window_mode: ["mode"],
  speedtest_start: ["config"],
  tcp_ping: ["host", "port", "timeoutMs"],
};

function random44(): string {
  const bytes = new Uint8Array(32);
  globalThis.crypto.getRandomValues(bytes);
  return btoa(String.fromCharCode(...bytes));
}

/** Plays the model's speed-test events; a new start or a cancel ends the one before. */
function speedtestPlayer(m: FakeModel, emit: (event: string, payload: unknown) => void) {
  let end: (() => void) | null = null;
  const start = () => {
    end?.();
    if (m.speedtestEvents.length === 0) return null;
    const events = [...m.speedtestEvents];
    let sent = 0;
    return new Promise<null>((resolve) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const finish = () => {
        clearTimeout(timer);
        end = null;
        resolve(null);
      };
      const next = () => {
        if (m.speedtestHoldAt === sent) {
          timer = setTimeout(next, m.speedtestStepMs);
          return;
        }
        const payload = events.shift();
        if (payload === undefined) return finish();
        sent += 1;
        emit("speedtest-progress", payload);
        timer = setTimeout(next, m.speedtestStepMs);
      };
      end = finish;
      timer = setTimeout(next, m.speedtestStepMs);
    });
  };
  const cancel = () => (end?.(), null);
  return { start, cancel };
}

/** The daemon's side: its tunnel, the pace at which it acts and reports, its status records. */
function pacedDaemon(m: FakeModel) {
  // The tunnel's last move, while its status has not caught up with it.
  let move: { at: number; before: string; between: string } | null = null;
  const reported = () => {
    const elapsed = move ? Date.now() - move.at : Infinity;
    if (move && elapsed < m.statusLagMs) return move.before;
    if (move && elapsed < m.statusLagMs + m.settleMs) return move.between;
    move = null;
    return m.vpnState;
  };
  const moveTo = (state: string, between: string) => {
    if (state !== m.vpnState) move = { at: Date.now(), before: reported(), between };
    m.vpnState = state;
  };
  const pending = new Set<ReturnType<typeof setTimeout>>();
  const act = (effect: () => void) => {
    if (m.actMs === 0) return effect();
    if (m.actMs === null) return;
    const timer = setTimeout(() => {
      pending.delete(timer);
      effect();
    }, m.actMs);
    pending.add(timer);
  };
  const status = () => {
    const state = reported();
    const connected = state === "Connected";
    return {
      state,
      error: m.vpnError,
      connected_at: connected ? 1_700_000_000 : null,
      endpoint: m.config?.endpoint ?? null,
      last_handshake: null,
      tx_bytes: connected ? m.traffic.tx_bytes : null,
      rx_bytes: connected ? m.traffic.rx_bytes : null,
      tx_bandwidth: connected ? m.traffic.tx_bandwidth : null,
      rx_bandwidth: connected ? m.traffic.rx_bandwidth : null,
      handshake_count: null,
      time_since_last_handshake_secs: null,
      estimated_rtt_ms: null,
      packet_loss_ratio: null,
      connection_duration_secs: null,
    };
  };
  return {
    connect: () => act(() => moveTo(m.connectState, "Connecting")),
    disconnect: () => act(() => moveTo("Disconnected", "Disconnecting")),
    status,
    loseCommands: () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    },
  };
}

function commands(
  m: FakeModel,
  platform: ShellPlatform,
  daemon: ReturnType<typeof pacedDaemon>,
  emit: (event: string, payload: unknown) => void,
): Record<string, Handler> {
  const speedtest = speedtestPlayer(m, emit);
  const needDaemon = () => {
    if (!m.daemonConnected) throw "Daemon not connected";
  };
  return {
    vpn_connect: () => (needDaemon(), daemon.connect(), "Connected"),
    vpn_disconnect: () => (needDaemon(), daemon.disconnect(), "Disconnected"),
    vpn_get_status: () => (needDaemon(), daemon.status()),
    vpn_set_config: (a) => (needDaemon(), (m.config = a.config as VpnConfig), "Config set"),
    vpn_generate_keypair: () => {
      needDaemon();
      m.publicKey = random44();
      return { private_key: "", public_key: m.publicKey };
    },
    vpn_get_public_key: () => (needDaemon(), m.publicKey),
    vpn_get_dns_filters: () => (needDaemon(), { ...m.dnsFilters }),
    vpn_set_dns_filters: (a) => (needDaemon(), (m.dnsFilters = a.filters as DnsFilters), null),
    vpn_get_allow_local_network: () => (needDaemon(), m.allowLocalNetwork),
    vpn_set_allow_local_network: (a) => (
      needDaemon(),
      (m.allowLocalNetwork = Boolean(a.allow)),
      null
    ),
    vpn_is_daemon_connected: () => m.daemonConnected,
    vpn_get_daemon_logs: (a) => (needDaemon(), m.daemonLogs.slice(-Number(a.count))),
    vpn_get_crash_reporting: () => m.crashReporting,
    vpn_set_crash_reporting: (a) => {
      needDaemon();
      m.crashReporting = Boolean(a.enabled);
      return m.crashReporting ? "Crash reporting enabled" : "Crash reporting disabled";
    },
    vpn_get_daemon_version: () => (needDaemon(), m.daemonVersion),
    vpn_get_app_version: () => m.appVersion,
    vpn_check_daemon_needs_update: () => (needDaemon(), m.daemonNeedsUpdate),
    // Each starts or updates the service on its own host only; the service then
    // connects when the test says so (daemonConnected).
    vpn_start_daemon: () => {
      if (platform.os !== "linux") throw "vpn_start_daemon is only supported on Linux";
      return null;
    },
    vpn_update_daemon: () => {
      if (platform.os !== "macos") throw "vpn_update_daemon is only supported on macOS";
      return null;
    },
    vpn_uninstall_app: () => {
      throw "vpn_uninstall_app is only supported on macOS";
    },
    set_tray_connection_state: (a) => {
      const state: { state: string; tooltip?: string; server?: string } = {
        state: String(a.state),
      };
      if (typeof a.tooltip === "string") state.tooltip = a.tooltip;
      if (typeof a.server === "string") state.server = a.server;
      m.trayState = state;
      return null;
    },
    register_tray_translations: (a) => {
      const { lang, ...texts } = a;
      m.trayTranslations[String(lang)] = texts as unknown as TrayTexts;
      return null;
    },
    set_tray_language: (a) => ((m.trayLanguage = String(a.lang)), null),
    set_window_visible_cmd: (a) => ((m.windowVisible = a.visible === true), null),
    ota_check_update: () => ({ ...m.ota }),
    ota_get_status: () => ({ ...m.ota }),
    ota_download_update: () => null,
    ota_activate_pending: () => null,
    ota_reset: () => null,
    ota_hot_reload: () => null,
    get_window_mode: () => (m.windowMode === "" ? "tray" : m.windowMode),
    set_window_mode: (a) => ((m.windowMode = String(a.mode)), null),
    speedtest_start: () => speedtest.start(),
    speedtest_cancel: () => speedtest.cancel(),
    tcp_ping: (a) => {
      const answer = m.pings[String(a.host)] ?? m.pingMs;
      if (typeof answer === "string") throw answer;
      return answer;
    },
  };
}

function httpAnswer(url: string, answer: FakeHttpResponse) {
  return {
    status: answer.status,
    statusText: answer.statusText ?? "",
    url,
    headers: answer.headers ?? [["content-type", "application/json"]],
    body: answer.body ?? "",
  };
}

/** The self-update check against the update server, answered as the updater plugin does. */
async function askUpdateEndpoint(m: FakeModel, url: string, http: FakeHttpHandler | undefined) {
  const request: FakeHttpRequest = {
    url,
    method: "GET",
    headers: [["Accept", "application/json"]],
    body: null,
    timeoutMs: null,
  };
  const answer = http ? await http(request) : (m.http[url] ?? { status: 404 });
  if (answer.status === 204) return null;
  if (answer.status < 200 || answer.status > 299)
    throw `Update check failed: ${url} answered ${answer.status}`;
  const release = JSON.parse(answer.body ?? "") as {
    version: string;
    notes?: string | null;
    pub_date?: string | null;
  };
  return {
    rid: 1,
    version: release.version,
    currentVersion: m.appVersion,
    body: release.notes ?? null,
    date: release.pub_date ?? null,
  };
}

function pluginCommands(
  m: FakeModel,
  platform: ShellPlatform,
  http: FakeHttpHandler | undefined,
  emit: (event: string, payload: unknown) => void,
): Record<string, Handler> {
  const file = (a: Args) => String(a.path);
  const fetchCancels = new Map<number, () => void>();
  return {
    "plugin:window|hide": () => ((m.windowVisible = false), null),
    "plugin:window|start_dragging": () => null,
    "plugin:os|platform": () => platform.os,
    "plugin:os|family": () => platform.family,
    "plugin:os|arch": () => platform.arch,
    "plugin:os|version": () => "10.0.22631",
    "plugin:os|hostname": () => m.hostname,
    "plugin:os|locale": () => m.locale,
    "plugin:app|version": () => m.appVersion,
    "plugin:app|name": () => "ZUVO",
    "plugin:app|identifier": () => "com.zuvo.client",
    "plugin:app|shell_version": () => "1.0.0",
    "plugin:path|resolve_directory": (a) => {
      if (a.directory === "temp") return m.tempDir;
      return `/home/user/.local/share${a.directory === "appData" ? "/com.zuvo.client" : ""}`;
    },
    "plugin:path|join": (a) => (a.paths as string[]).join("/").replace(/\/+/g, "/"),
    "plugin:fs|read_text_file": (a) => {
      const text = m.files[file(a)];
      if (text === undefined)
        throw `failed to open file at path: ${file(a)} with error: No such file or directory (os error 2)`;
      return text;
    },
    "plugin:fs|write_text_file": (a) => ((m.files[file(a)] = String(a.contents)), null),
    "plugin:fs|exists": (a) => file(a) in m.files,
    "plugin:fs|remove": (a) => {
      if (!(file(a) in m.files)) throw `No such file or directory (os error 2)`;
      delete m.files[file(a)];
      return null;
    },
    "plugin:http|fetch": (a) => {
      const url = String(a.url);
      const answer = http
        ? Promise.resolve(http(a as unknown as FakeHttpRequest)).then((r) => httpAnswer(url, r))
        : httpAnswer(url, m.http[url] ?? { status: 404, body: "" });
      if (typeof a.rid !== "number") return answer;
      // A numbered fetch ends with its cancel, as the plugin ends it.
      const rid = a.rid;
      const cancelled = new Promise<never>((_, reject) =>
        fetchCancels.set(rid, () => reject("request cancelled")),
      );
      return Promise.race([answer, cancelled]).finally(() => fetchCancels.delete(rid));
    },
    "plugin:http|fetch_cancel": (a) => {
      fetchCancels.get(Number(a.rid))?.();
      return null;
    },
    "plugin:shell|open": (a) => {
      if (m.openFailure !== null) throw m.openFailure.replaceAll("{path}", String(a.path));
      return null;
    },
    "plugin:process|exit": () => null,
    "plugin:process|restart": () => null,
    "plugin:autostart|enable": () => ((m.autostart = true), null),
    "plugin:autostart|disable": () => ((m.autostart = false), null),
    "plugin:autostart|is_enabled": () => m.autostart,
    "plugin:notification|is_permission_granted": () => true,
    "plugin:notification|request_permission": () => "granted",
    "plugin:notification|notify": () => null,
    "plugin:updater|check": () => {
      if (m.updateEndpoint !== null) return askUpdateEndpoint(m, m.updateEndpoint, http);
      return m.update ? { rid: 1, currentVersion: m.appVersion, ...m.update } : null;
    },
    "plugin:updater|download_and_install": () => {
      // No chunks: a download that announces no length.
      const total = m.updateChunks.length ? m.updateChunks.reduce((sum, n) => sum + n, 0) : null;
      emit("updater-download-progress", { event: "Started", data: { contentLength: total } });
      for (const chunk of m.updateChunks)
        emit("updater-download-progress", { event: "Progress", data: { chunkLength: chunk } });
      emit("updater-download-progress", { event: "Finished" });
      return null;
    },
    "plugin:secure-storage|get": (a) => m.secrets[String(a.key)] ?? null,
    "plugin:secure-storage|set": (a) => ((m.secrets[String(a.key)] = String(a.value)), null),
    "plugin:secure-storage|delete": (a) => (delete m.secrets[String(a.key)], null),
  };
}

export function createFakeShell(options: FakeShellOptions = {}): FakeShell {
  const platform: ShellPlatform = {
    os: "windows",
    family: "windows",
    arch: "x86_64",
    ...options.platform,
  };
  const model: FakeModel = { ...defaultModel(), ...options.model };
  const forwarder = options.httpForwarder;
  const http: FakeHttpHandler | undefined =
    options.http ??
    (forwarder
      ? (request) => (globalThis as unknown as Record<string, FakeHttpHandler>)[forwarder](request)
      : undefined);
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const emit = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  const daemon = pacedDaemon(model);
  const handlers = {
    ...commands(model, platform, daemon, emit),
    ...pluginCommands(model, platform, http, emit),
  };
  const calls: FakeCall[] = [];
  const failures: Record<string, string> = { ...options.failures };
  const delays: Record<string, number> = { ...options.delays };
  const held = new Map<string, (() => void)[]>((options.holds ?? []).map((cmd) => [cmd, []]));
  const late = new Map<string, number>();
  const heldUntilReleased = (cmd: string): Promise<void> | undefined => {
    const waiting = held.get(cmd);
    return waiting && new Promise((resolve) => waiting.push(resolve));
  };

  const answer = (cmd: string, args: Args): unknown => {
    if (cmd in failures) throw failures[cmd];
    const handler = handlers[cmd];
    if (!handler)
      throw cmd.startsWith("plugin:")
        ? `Command ${cmd} not allowed by ACL`
        : `Command ${cmd} not found`;
    for (const key of REQUIRED[cmd] ?? []) {
      if (!(key in args))
        throw `invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`;
    }
    return handler(args);
  };

  return {
    isShell: true,
    platform,
    model,
    calls,
    failures,
    delays,
    invoke(cmd: string, args: object): Promise<unknown> {
      const copy = JSON.parse(JSON.stringify(args ?? {})) as Args;
      calls.push({ cmd, args: copy });
      const clone = (result: unknown) =>
        result === undefined ? null : JSON.parse(JSON.stringify(result));
      const text = (error: unknown) =>
        typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
      const settle = (): Promise<unknown> => {
        try {
          const result = answer(cmd, copy);
          if (result instanceof Promise) {
            return result.then(clone, (error: unknown) => Promise.reject(text(error)));
          }
          return Promise.resolve(clone(result));
        } catch (error) {
          return Promise.reject(text(error));
        }
      };
      const lateMs = late.get(cmd);
      if (lateMs !== undefined) {
        late.delete(cmd);
        const answer = settle();
        answer.catch(() => {}); // rejected once it arrives
        return new Promise((resolve) => setTimeout(resolve, lateMs)).then(() => answer);
      }
      const delay = delays[cmd];
      if (!delay && !held.has(cmd)) return settle();
      const delayed = new Promise((resolve) => setTimeout(resolve, delay ?? 0));
      return delayed.then(() => heldUntilReleased(cmd)).then(settle);
    },
    release(cmd: string) {
      const waiting = held.get(cmd) ?? [];
      held.delete(cmd);
      for (const resume of waiting) resume();
    },
    answerNextLate(cmd: string, ms: number) {
      late.set(cmd, ms);
    },
    restartDaemon(downMs: number) {
      daemon.loseCommands();
      model.daemonConnected = false;
      emit("vpn-daemon-connection", { connected: false, timestamp: new Date().toISOString() });
      setTimeout(() => {
        model.daemonConnected = true;
        emit("vpn-daemon-connection", { connected: true, timestamp: new Date().toISOString() });
        emit("vpn-status-sync", daemon.status());
      }, downMs);
    },
    listen(event: string, handler: (payload: unknown) => void) {
      if (`listen:${event}` in failures) throw new Error(failures[`listen:${event}`]);
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    emit,
    callsTo(cmd: string) {
      return calls.filter((call) => call.cmd === cmd);
    },
    listenerCount(event: string) {
      return listeners.get(event)?.size ?? 0;
    },
  };
}

/**
 * Puts a fake on `target.__ZUVO__` (the page's window, or a bare object in vitest),
 * and the settings, when given, on `target.__ZUVO_SETTINGS__`.
 */
export function installFakeShell(
  target: { __ZUVO__?: unknown; __ZUVO_SETTINGS__?: unknown },
  options: FakeShellOptions = {},
): FakeShell {
  const fake = createFakeShell(options);
  target.__ZUVO__ = fake;
  if (options.settings) target.__ZUVO_SETTINGS__ = Object.freeze({ ...options.settings });
  return fake;
}
