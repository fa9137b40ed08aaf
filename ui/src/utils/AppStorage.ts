// Synchronous facade over the web view's local storage. Numbers, booleans and
// objects are kept as JSON text; a stored text that is not valid JSON yields the
// default with a warning, so one damaged key cannot stop the page from starting.
import { Logger } from "./Logger";

const logger = new Logger("storage", "info");

function backend(): Storage {
  return globalThis.localStorage;
}

function readJson(key: string): { found: false } | { found: true; value: unknown } {
  const text = backend().getItem(key);
  if (text === null || text === "") return { found: false };
  try {
    return { found: true, value: JSON.parse(text) };
  } catch (error) {
    logger.warn(`Ignoring stored value of "${key}" that is not valid JSON:`, String(error));
    return { found: false };
  }
}

export const AppStorage = {
  setBoolean(key: string, value: boolean): void {
    backend().setItem(key, JSON.stringify(value));
  },
  setNumber(key: string, value: number): void {
    backend().setItem(key, JSON.stringify(value));
  },
  setObj(key: string, value: unknown): void {
    backend().setItem(key, JSON.stringify(value));
  },
  setString(key: string, value: string): void {
    backend().setItem(key, value);
  },
  getBoolean(key: string, fallback: boolean): boolean {
    const read = readJson(key);
    return read.found && typeof read.value === "boolean" ? read.value : fallback;
  },
  getNumber(key: string, fallback: number): number {
    const read = readJson(key);
    return read.found && typeof read.value === "number" ? read.value : fallback;
  },
  getString<D extends string | null | undefined>(key: string, fallback: D): string | D {
    const text = backend().getItem(key);
    return text === null || text === "" ? fallback : text;
  },
  getObj<T>(key: string, fallback: T): T {
    const read = readJson(key);
    return read.found ? (read.value as T) : fallback;
  },
  delete(key: string): void {
    backend().removeItem(key);
  },
};

/** Every key the page keeps in local storage. */
export const StorageKeys = {
  themePreference: "theme.preference",
  locale: "app.locale",
  uuid: "app.uuid",
  trackingIds: "app.trackingIds",
  storeReviews: "app.storeReviews",
  userToken: "user.token",
  user: "user.user",
  vpnSettings: "vpn.settings",
  vpnData: "vpn.data",
  vpnStickyId: "vpn.stickyId",
  vpnLastConnectedId: "vpn.lastConnectedId",
  autostartInitialized: "autostart.initialized",
  devMode: "settings.devMode",
  windowMode: "window.mode",
  crashReporting: "privacy.crashReporting",
  speedtestPreferredProvider: "speedtest_preferred_provider",
  speedtestScores: "speedtest_scores",
} as const;
