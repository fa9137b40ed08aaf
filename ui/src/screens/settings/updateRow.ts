// The update row follows the program's self-update store: what it is doing decides
// the icon and title, an error or the offered version the value.

/** What the row reads of the program's self-update store. */
export interface AppUpdateView {
  readonly checking: boolean;
  readonly downloading: boolean;
  readonly installing: boolean;
  readonly hasUpdate: boolean;
  readonly error: string | null;
  readonly version: string | null;
  readonly downloadProgress: number;
  check(): Promise<void>;
  downloadAndInstall(): Promise<void>;
}

export interface UpdateRowView {
  icon: string;
  titleKey: string;
  titleOptions?: Record<string, unknown>;
  value: { key: string } | { text: string } | null;
}

/** `checkHeld`: a press's check is still shown, however soon it ended. */
export function updateRowView(store: AppUpdateView, checkHeld = false): UpdateRowView {
  const value = store.error
    ? { key: "settings.update.error" }
    : store.version
      ? { text: `v${store.version}` }
      : null;
  if (store.checking || checkHeld)
    return { icon: "loading", titleKey: "settings.update.checking", value };
  if (store.downloading)
    return {
      icon: "cloud-download-outline",
      titleKey: "appUpdate.downloadProgress",
      titleOptions: { progress: store.downloadProgress },
      value,
    };
  if (store.installing) return { icon: "package-down", titleKey: "appUpdate.installing", value };
  if (store.hasUpdate)
    return { icon: "arrow-up-bold-circle-outline", titleKey: "settings.update.available", value };
  return { icon: "cloud-sync-outline", titleKey: "settings.update.checkForUpdates", value };
}

/** Runs what a press asks for; says what that was. */
export function pressUpdateRow(store: AppUpdateView): "install" | "check" | null {
  if (store.hasUpdate) {
    void store.downloadAndInstall();
    return "install";
  }
  if (!store.checking && !store.downloading) {
    void store.check();
    return "check";
  }
  return null;
}
