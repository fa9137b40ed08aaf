// Start at login is switched on once, at the first launch. The tray and the
// settings screen both ask for it as the page starts (every tab mounts at once),
// so they share one attempt: the plugin hears a single enable.
import { autostart } from "@/shell/plugins";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";
import { pageConsole } from "@/utils/Logger";

let attempt: Promise<void> | null = null;

async function enableOnce(): Promise<void> {
  pageConsole.log("[TrayEventHandler] First launch - enabling autostart");
  try {
    await autostart.enable();
    AppStorage.setBoolean(StorageKeys.autostartInitialized, true);
  } catch (error) {
    // Not stored, so the next launch tries again.
    pageConsole.warn("[TrayEventHandler] Failed to init autostart:", error);
  }
}

/** Resolves once the first-launch step is done (or failed, with a warning); never rejects. */
export function enableAutostartAtFirstLaunch(): Promise<void> {
  if (AppStorage.getBoolean(StorageKeys.autostartInitialized, false)) return Promise.resolve();
  attempt ??= enableOnce().finally(() => {
    attempt = null;
  });
  return attempt;
}
