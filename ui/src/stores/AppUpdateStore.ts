import { action, computed, makeObservable, observable } from "mobx";

import { AppSettings, shellSettings } from "@/config/AppSettings";
import { errorText, plugins } from "@/shell";
import type { UpdateInfo, UpdateProgress } from "@/shell/plugins";
import { extendedInfoUrl, parseExtendedInfo, type ExtendedInfo } from "@/updates/extendedInfo";
import { computePlatformInfos } from "@/utils/PlatformInfos";
import { Logger } from "@/utils/Logger";

const logger = new Logger("app-update", "debug");

export const CHECK_INTERVAL_MS = 21_600_000;

interface RootType {
  type: string;
}

/** Whole percent, halves upwards, never past 100. */
export function progressPercent(downloaded: number, total: number): number {
  return Math.min(100, Math.round((downloaded / total) * 100));
}

/**
 * Updates of the whole program through the shell's self-update plugin. The website
 * says whether an offered update is mandatory; a mandatory one downloads and installs
 * without a press and cannot be dismissed.
 */
export class AppUpdateStore {
  readonly storeName = "appUpdate";
  checking = false;
  downloading = false;
  installing = false;
  available = false;
  version: string | null = null;
  releaseNotes: string | null = null;
  error: string | null = null;
  downloadProgress = 0;
  totalBytes: number | null = null;
  downloadedBytes = 0;
  mandatory = false;

  update: UpdateInfo | null = null;
  private checkInterval: ReturnType<typeof setInterval> | null = null;

  constructor(readonly root?: RootType) {
    makeObservable<
      AppUpdateStore,
      "setChecking" | "setError" | "offer" | "beginDownload" | "onProgress" | "failInstall"
    >(this, {
      checking: observable,
      downloading: observable,
      installing: observable,
      available: observable,
      version: observable,
      releaseNotes: observable,
      error: observable,
      downloadProgress: observable,
      totalBytes: observable,
      downloadedBytes: observable,
      mandatory: observable,
      hasUpdate: computed,
      isDismissable: computed,
      dismiss: action,
      onProgress: action,
      setChecking: action,
      setError: action,
      offer: action,
      beginDownload: action,
      failInstall: action,
    });
  }

  get hasUpdate(): boolean {
    return this.available && !this.downloading && !this.installing;
  }

  /** Every close path of the dialog honours this. */
  get isDismissable(): boolean {
    return !this.mandatory && !this.downloading && !this.installing;
  }

  init(): void {
    if (this.root?.type !== "main" || computePlatformInfos().isLinux) return;
    void this.check();
    this.checkInterval = setInterval(() => void this.check(), CHECK_INTERVAL_MS);
  }

  terminate(): void {
    if (this.checkInterval !== null) clearInterval(this.checkInterval);
    this.checkInterval = null;
  }

  private setChecking(checking: boolean): void {
    this.checking = checking;
    if (checking) this.error = null;
  }

  private setError(text: string): void {
    this.error = text;
  }

  private offer(update: UpdateInfo | null, mandatory: boolean): void {
    this.available = update !== null;
    this.mandatory = mandatory;
    if (!update) return;
    this.version = update.version;
    this.releaseNotes = update.body ?? null;
    this.update = update;
  }

  async check(): Promise<void> {
    if (this.checking || this.downloading) return;
    this.setChecking(true);
    logger.debug("Checking for updates...");
    try {
      const update = await plugins.updater.check();
      if (!update) {
        logger.debug("No update available");
        this.offer(null, false);
        return;
      }
      logger.info(`Update available: ${update.version}`);
      const info = await this.fetchExtendedInfo();
      const mandatory = info?.mandatory ?? false;
      logger.info(
        `Update check result: extendedInfo=${JSON.stringify(info)}, isMandatory=${mandatory}`,
      );
      this.offer(update, mandatory);
      logger.info(`State after update: mandatory=${this.mandatory}`);
      if (mandatory && this.error === null) {
        logger.info("Mandatory update - auto-downloading...");
        await this.downloadAndInstall();
      }
    } catch (error) {
      logger.error(`Update check failed: ${errorText(error)}`);
      this.setError(errorText(error));
    } finally {
      this.setChecking(false);
    }
  }

  /** Any failure makes the update optional: the website never blocks an update. */
  async fetchExtendedInfo(): Promise<ExtendedInfo | null> {
    try {
      const platform = await plugins.os.platform();
      const arch = await plugins.os.arch();
      const binaryVersion = await plugins.app.version();
      logger.info(`Platform info: platform=${platform}, arch=${arch}, version=${binaryVersion}`);
      const url = extendedInfoUrl({
        websiteUrl: AppSettings.websiteUrl,
        shellSegment: shellSettings().updaterSegment,
        platform,
        arch,
        binaryVersion,
      });
      logger.info(`Fetching extended update info from ${url}`);
      const response = await plugins.http.fetch({ url });
      logger.info(`Extended info response: status=${response.status}`);
      if (response.status === 204) {
        logger.info("No update from extended info (204)");
        return null;
      }
      if (response.status < 200 || response.status > 299) {
        logger.warn(`Extended info fetch failed: HTTP ${response.status}`);
        return null;
      }
      const info = parseExtendedInfo(response.body);
      logger.info(`Extended info data: mandatory=${info.mandatory}`);
      return info;
    } catch (error) {
      logger.error(`Failed to fetch extended update info: ${errorText(error)}`);
      logger.error(error instanceof Error && error.stack ? error.stack : String(error));
      return null;
    }
  }

  async downloadAndInstall(): Promise<void> {
    const update = this.update;
    if (!update || this.downloading || this.installing) return;
    this.beginDownload();
    logger.info(`Downloading update ${this.version}...`);
    try {
      await plugins.updater.downloadAndInstall(update, (event) => this.onProgress(event));
      logger.info("Update installed, relaunching...");
      await plugins.process.restart();
    } catch (error) {
      logger.error(`Update install failed: ${errorText(error)}`);
      this.failInstall(errorText(error));
    }
  }

  private beginDownload(): void {
    this.downloading = true;
    this.error = null;
    this.downloadProgress = 0;
    this.downloadedBytes = 0;
    this.totalBytes = null;
  }

  private onProgress(event: UpdateProgress): void {
    switch (event.event) {
      case "Started":
        this.totalBytes = event.data.contentLength ?? null;
        this.downloadedBytes = 0;
        logger.debug(`Download started, total: ${this.totalBytes} bytes`);
        break;
      case "Progress":
        this.downloadedBytes += event.data.chunkLength;
        if (this.totalBytes) {
          this.downloadProgress = progressPercent(this.downloadedBytes, this.totalBytes);
          logger.debug(`Download progress: ${this.downloadProgress}%`);
        }
        break;
      case "Finished":
        this.downloadProgress = 100;
        this.downloading = false;
        this.installing = true;
        logger.info("Download finished, installing...");
        break;
    }
  }

  private failInstall(text: string): void {
    this.error = text;
    this.downloading = false;
    this.installing = false;
  }

  dismiss(): void {
    if (this.mandatory) {
      logger.debug("Cannot dismiss mandatory update");
      return;
    }
    this.available = false;
    this.version = null;
    this.releaseNotes = null;
    this.update = null;
    this.error = null;
    this.downloadProgress = 0;
    this.downloadedBytes = 0;
    this.totalBytes = null;
    this.mandatory = false;
  }
}
