import { action, computed, makeObservable, observable } from "mobx";

import { shellSettings } from "@/config/AppSettings";
import { uiAppConfig } from "@/config/uiAppConfig";
import { command, errorText, isShell, onEvent, plugins, type Unlisten } from "@/shell";
import { reportException } from "@/updates/crashReporting";
import { Logger } from "@/utils/Logger";

const logger = new Logger("ota-update", "debug");

/** How long a boot check may run before its progress screen is due. */
export const SHOW_UI_DELAY_MS = 1500;

/**
 * How long the boot waits on an update server that does not answer, or on a download
 * that makes no progress, before it goes on with the bundle it has: the shell counts
 * this bound across the whole download, every file and the gaps between them, and only
 * body bytes at 16 KiB/s or more give it back. Well inside the 15 s a start may be
 * held, so the home screen follows soon after. The silent road keeps the shell's own bounds: nothing
 * waits on it.
 */
export const BOOT_SERVER_WAIT_MS = 10_000;

interface Terminable {
  terminate(): Promise<void>;
}

/**
 * Newer bundles of the page. At boot one check runs before any other store: a found
 * bundle is downloaded, activated and the program relaunched on it. While the page
 * runs, a silent check downloads a newer bundle, and the next hide of the window
 * stops every store and hot-reloads the page onto it.
 */
export class OtaUpdateStore {
  readonly storeName = "update";
  checking = false;
  downloading = false;
  available = false;
  showUI = false;
  error: string | null = null;
  pendingReload = false;

  firstRun = true;
  root: Terminable | null = null;
  private checkTimer: ReturnType<typeof setInterval> | null = null;
  private unlistenWindowHidden: Unlisten | null = null;
  /** One silent check at a time, also when one outlasts the interval. */
  private silentRunning = false;

  constructor() {
    makeObservable<OtaUpdateStore, "beginCheck" | "beginDownload" | "settle">(this, {
      checking: observable,
      downloading: observable,
      available: observable,
      showUI: observable,
      error: observable,
      pendingReload: observable,
      hasSomething: computed,
      isFinished: computed,
      continue: action,
      setShowUI: action,
      setPendingReload: action,
      beginCheck: action,
      beginDownload: action,
      settle: action,
    });
  }

  get hasSomething(): boolean {
    return (
      (this.showUI && (this.checking || this.downloading || this.available)) || this.error !== null
    );
  }

  get isFinished(): boolean {
    return !this.checking && !this.downloading && !this.available && this.error === null;
  }

  preinit(root: unknown): void {
    this.root = root as Terminable;
  }

  init(): void {}

  postinit(): void {
    if (!isShell()) return;
    this.checkTimer = setInterval(
      () => void this.silentCheck(),
      shellSettings().silentUpdateIntervalMs,
    );
    this.unlistenWindowHidden = onEvent("window-hidden", () => {
      if (this.pendingReload) void this.applyPendingUpdate();
    });
  }

  terminate(): void {
    if (this.checkTimer !== null) clearInterval(this.checkTimer);
    this.checkTimer = null;
    this.unlistenWindowHidden?.();
    this.unlistenWindowHidden = null;
  }

  async getMetadata(): Promise<Record<string, unknown> | undefined> {
    if (!isShell()) return undefined;
    const own = { error: this.error, pendingReload: this.pendingReload };
    try {
      return { ...(await command("ota_get_status")), ...own };
    } catch {
      return own;
    }
  }

  continue(): void {
    this.checking = false;
    this.downloading = false;
    this.available = false;
    this.error = null;
  }

  setShowUI(value: boolean): void {
    this.showUI = value;
  }

  setPendingReload(value: boolean): void {
    this.pendingReload = value;
  }

  private beginCheck(): void {
    this.checking = true;
    this.downloading = false;
    this.available = false;
    this.error = null;
  }

  private beginDownload(): void {
    this.checking = false;
    this.downloading = true;
    this.available = true;
  }

  private settle(): void {
    this.checking = false;
    this.downloading = false;
  }

  /** The boot check. Everything before the first await runs at once, so the root
   *  layout never sees the store finished before the check has begun. */
  async check(): Promise<void> {
    if (!isShell()) {
      this.continue();
      return;
    }
    if (this.firstRun) {
      this.firstRun = false;
      setTimeout(() => this.setShowUI(true), SHOW_UI_DELAY_MS);
    } else if (this.checking || this.downloading) {
      return;
    }
    this.beginCheck();
    try {
      logger.debug("Checking for OTA updates...");
      const status = await command("ota_check_update", {
        jsVersion: uiAppConfig.version,
        timeoutMs: BOOT_SERVER_WAIT_MS,
      });
      logger.debug(`OTA check response: ${JSON.stringify(status)}`);
      if (!status.hasUpdate) {
        logger.debug("No OTA update available");
        return;
      }
      logger.info(`OTA update available: ${status.pendingVersion}`);
      this.beginDownload();
      logger.info("Downloading OTA update...");
      await command("ota_download_update", { stallTimeoutMs: BOOT_SERVER_WAIT_MS });
      logger.info("Download complete, activating...");
      await this.activateAndRelaunch();
    } catch (error) {
      logger.error(`OTA update failed: ${errorText(error)}`);
      reportException(error);
      this.continue();
    } finally {
      this.settle();
    }
  }

  /** A bundle that cannot be started on is dropped again, so the next start uses the built-in one. */
  private async activateAndRelaunch(): Promise<void> {
    try {
      await command("ota_activate_pending");
      logger.info("Activated, relaunching app...");
      await plugins.process.restart();
      logger.warn("Relaunch did not trigger, resetting OTA state");
      await command("ota_reset");
      throw new Error("Relaunch did not trigger - please restart manually");
    } catch (error) {
      logger.error(`OTA activation failed: ${errorText(error)}`);
      try {
        await command("ota_reset");
        logger.info("OTA state reset after activation failure");
      } catch (resetError) {
        logger.error(`Failed to reset OTA state: ${errorText(resetError)}`);
      }
      throw error;
    }
  }

  /** Downloads a newer bundle in the background; the next hide of the window applies it. */
  async silentCheck(): Promise<void> {
    if (this.checking || this.downloading || this.pendingReload || this.silentRunning) return;
    this.silentRunning = true;
    try {
      logger.debug("Silent check for OTA updates...");
      const status = await command("ota_check_update", { jsVersion: uiAppConfig.version });
      if (status.hasUpdate) {
        logger.info(`Silent: OTA update available (${status.pendingVersion}), downloading...`);
        await command("ota_download_update");
        this.setPendingReload(true);
        logger.info("Silent: download complete, pending reload");
      }
    } catch (error) {
      logger.warn(`Silent OTA check failed: ${errorText(error)}`);
      reportException(error);
    } finally {
      this.silentRunning = false;
    }
  }

  /** Stops every store (timers and listeners; the tunnel stays as it is), then reloads the page. */
  async applyPendingUpdate(): Promise<void> {
    this.setPendingReload(false);
    logger.info("Applying pending OTA update (window hidden)...");
    try {
      await this.root?.terminate();
    } catch (error) {
      logger.warn(`Terminate failed: ${errorText(error)}`);
    }
    try {
      await command("ota_hot_reload");
      logger.info("OTA hot reload triggered");
    } catch (error) {
      logger.error(`OTA hot reload failed: ${errorText(error)}`);
      reportException(error);
    }
  }
}
