// The crash-reporting switch: the machine-wide value lives with the native side; the
// page mirrors it so that it can decide at load time whether to start its client.
import { command } from "@/shell/commands";
import { StorageKeys } from "@/utils/AppStorage";

export function getCrashReporting(): Promise<boolean> {
  return command("vpn_get_crash_reporting");
}

/** The mirror follows only when the native side took the change. */
export async function setCrashReporting(enabled: boolean): Promise<void> {
  await command("vpn_set_crash_reporting", { enabled });
  globalThis.localStorage?.setItem(StorageKeys.crashReporting, enabled ? "true" : "false");
}
