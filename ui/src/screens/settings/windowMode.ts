// The window-mode row: the user's stored choice reaches the native side each time the
// settings tab mounts, and a change is announced to the window chrome on the page.
import { command } from "@/shell/commands";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";
import { pageConsole } from "@/utils/Logger";

export const WINDOW_MODE_CHANGED = "window-mode-changed";

export interface WindowModeHost {
  isShell: boolean;
  isLinux: boolean;
  isWindows: boolean;
}

export interface WindowModeRow {
  shown: boolean;
  /** Null while unknown, and after a failing command. */
  mode: string | null;
}

/** Linux always runs as a window; Windows restores the stored choice or asks the shell. */
export async function windowModeAtMount(host: WindowModeHost): Promise<WindowModeRow> {
  if (!host.isShell) return { shown: false, mode: null };
  try {
    if (host.isLinux) {
      await command("set_window_mode", { mode: "window" });
      return { shown: false, mode: "window" };
    }
    if (!host.isWindows) return { shown: false, mode: null };
    const stored = AppStorage.getString(StorageKeys.windowMode, null);
    if (stored !== null) {
      await command("set_window_mode", { mode: stored });
      return { shown: true, mode: stored };
    }
    return { shown: true, mode: (await command("get_window_mode")) || "tray" };
  } catch (error) {
    pageConsole.warn("Failed to set up the window mode:", error);
    return { shown: host.isWindows, mode: null };
  }
}

/** Switches between tray and window mode; answers the new mode, or throws the command's error. */
export async function switchWindowMode(current: string | null): Promise<string> {
  const mode = current === "tray" ? "window" : "tray";
  await command("set_window_mode", { mode });
  AppStorage.setString(StorageKeys.windowMode, mode);
  window.dispatchEvent(new CustomEvent(WINDOW_MODE_CHANGED, { detail: mode }));
  return mode;
}
