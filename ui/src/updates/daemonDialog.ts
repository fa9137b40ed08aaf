// What the VPN-service dialog shows on each host.

/**
 * "update" on macOS with an older service; "start" where the page can start the
 * service or is meant to try; "notice" on Windows, where the service manager runs
 * the service and the dialog only says that it is not running.
 */
export type DaemonDialogMode = "start" | "update" | "notice";

export function daemonDialogMode(platform: string, needsUpdate: boolean): DaemonDialogMode {
  if (platform === "macos" && needsUpdate) return "update";
  return platform === "windows" ? "notice" : "start";
}

export interface DaemonDialogLook {
  icon: "security" | "system-update";
  title: string;
  description: string;
  /** The main action's idle and busy labels and icon; none when the host offers no action. */
  action: { idle: string; busy: string; icon: "play-arrow" | "system-update" } | null;
  dismiss: string;
  note: string | null;
}

export const DAEMON_DIALOG: Record<DaemonDialogMode, DaemonDialogLook> = {
  start: {
    icon: "security",
    title: "daemonInstall.startTitle",
    description: "daemonInstall.startDescription",
    action: { idle: "daemonInstall.start", busy: "daemonInstall.starting", icon: "play-arrow" },
    dismiss: "common.close",
    note: "daemonInstall.adminNoteLinux",
  },
  update: {
    icon: "system-update",
    title: "daemonInstall.updateTitle",
    description: "daemonInstall.updateDescription",
    action: { idle: "daemonInstall.update", busy: "daemonInstall.updating", icon: "system-update" },
    dismiss: "daemonInstall.updateLater",
    note: "daemonInstall.adminNoteMac",
  },
  notice: {
    icon: "security",
    title: "daemonInstall.startTitle",
    description: "daemonInstall.startDescription",
    action: null,
    dismiss: "common.close",
    note: null,
  },
};

/** A failure the user caused by cancelling (the system's password prompt) shows nothing. */
export function shownFailure(text: string): string | null {
  return text.includes("cancelled") ? null : text;
}
