// The page's own crash reporting, apart from the native side's. One switch governs
// both: the machine-wide setting, which the page mirrors in local storage so that it
// can decide at load time whether to start its client.
import * as Sentry from "@sentry/react";

import { shellSettings } from "@/config/AppSettings";
import { command, errorText, isShell } from "@/shell";
import { StorageKeys } from "@/utils/AppStorage";

const ENVIRONMENT = "production";
/** The native answer comes from a file read; a bridge that does not answer is broken. */
export const CONSENT_WAIT_MS = 2000;

let decision: Promise<boolean> = Promise.resolve(false);

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

function startClient(): void {
  Sentry.init({ dsn: shellSettings().crashReportingDsn, environment: ENVIRONMENT });
}

function withinWait<T>(pending: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error("no answer")), CONSENT_WAIT_MS);
  });
  return Promise.race([pending, late]).finally(() => clearTimeout(timer));
}

/**
 * Without a stored choice the machine-wide setting decides, and becomes the mirror:
 * a user who turned reporting off there sends nothing, not even at first start. An
 * unanswered question starts nothing and stores nothing, so the next start asks again.
 */
async function askNative(store: Storage): Promise<boolean> {
  let allowed: boolean;
  try {
    allowed = (await withinWait(command("vpn_get_crash_reporting"))) === true;
  } catch {
    return false;
  }
  store.setItem(StorageKeys.crashReporting, allowed ? "true" : "false");
  return allowed;
}

async function decide(): Promise<boolean> {
  const store = storage();
  if (!store) return false;
  const stored = store.getItem(StorageKeys.crashReporting);
  if (stored !== null) return stored === "true";
  // A plain browser has no machine-wide setting to ask.
  return isShell() ? askNative(store) : true;
}

/**
 * Starts the client when reporting is allowed. Runs once, when the root layout's
 * module loads; resolves with whether the client started.
 */
export function initCrashReporting(): Promise<boolean> {
  decision = decide().then((allowed) => {
    if (allowed) startClient();
    return allowed;
  });
  return decision;
}

/** Reports a failure once the client's start has been decided; a stopped client drops it. */
export function reportException(error: unknown): void {
  const exception = error instanceof Error ? error : new Error(errorText(error));
  void decision.then((started) => {
    if (started) Sentry.captureException(exception);
  });
}

/** The machine-wide switch, as the native side reads it now. */
export function getCrashReporting(): Promise<boolean> {
  return command("vpn_get_crash_reporting");
}

/** Changes the machine-wide switch; the mirror follows only when the change succeeded. */
export async function setCrashReporting(enabled: boolean): Promise<void> {
  await command("vpn_set_crash_reporting", { enabled });
  storage()?.setItem(StorageKeys.crashReporting, enabled ? "true" : "false");
}
