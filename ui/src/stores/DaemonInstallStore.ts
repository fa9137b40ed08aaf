import { action, makeObservable, observable } from "mobx";

import { command, errorText, plugins } from "@/shell";
import { Logger } from "@/utils/Logger";
import type { VpnSettings } from "@/vpn/settings";

const logger = new Logger("daemon-start", "debug");

/** After start-up, before a host's check runs. */
export const CHECK_DELAY_MS = 3000;
/** After the dialog closes, before the service is asked once more. */
export const CLOSE_RECHECK_MS = 2000;
export const CONNECT_POLL_MS = 200;
export const CONNECT_WAIT_MS = 5000;

export const NOT_INSTALLED = "not-installed";

interface RootType {
  readonly vpn: { readonly settings: Pick<VpnSettings, "autoConnect"> };
}

async function daemonConnected(): Promise<boolean> {
  return (await command("vpn_is_daemon_connected").catch(() => false)) === true;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The VPN service is a program of its own. Where the page itself must start it
 * (Linux) or update it (macOS), this store notices the need after start-up and opens
 * the dialog; on Windows the installer and the service manager look after it.
 */
export class DaemonInstallStore {
  readonly storeName = "daemonInstall";
  showModal = false;
  installedVersion: string | null = null;
  isStarting = false;
  appVersion: string | null = null;
  needsUpdate = false;

  platformName = "unknown";
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(readonly root?: RootType) {
    makeObservable<DaemonInstallStore, "openDialog" | "finishStart">(this, {
      showModal: observable,
      installedVersion: observable,
      isStarting: observable,
      appVersion: observable,
      needsUpdate: observable,
      setShowModal: action,
      setInstalledVersion: action,
      setIsStarting: action,
      setAppVersion: action,
      openDialog: action,
      finishStart: action,
    });
  }

  get isChecking(): boolean {
    return false;
  }

  /** The dialog offers an update only on macOS; everywhere else it is about starting. */
  get isUpdateMode(): boolean {
    return this.platformName === "macos" && this.needsUpdate;
  }

  async init(): Promise<void> {
    try {
      this.platformName = await plugins.os.platform();
      logger.info(`Platform detected: ${this.platformName}`);
    } catch {
      logger.warn("Failed to detect platform");
      this.platformName = "unknown";
    }
    try {
      const version = await command("vpn_get_app_version");
      this.setAppVersion(version);
      logger.info(`App version: ${version}`);
    } catch {
      logger.warn("Failed to get app version");
    }
  }

  postinit(): void {
    if (this.platformName === "macos") {
      this.later(CHECK_DELAY_MS, () => void this.checkMacOSUpdate());
    } else if (this.platformName === "linux" && this.root?.vpn.settings.autoConnect) {
      this.later(CHECK_DELAY_MS, () => void this.checkLinuxDaemon());
    }
  }

  terminate(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }

  async getMetadata(): Promise<Record<string, unknown>> {
    const daemonVersion = await command("vpn_get_daemon_version").catch(() => null);
    return {
      daemonVersion,
      appVersion: this.appVersion,
      platform: this.platformName,
      needsUpdate: this.needsUpdate,
    };
  }

  private later(ms: number, run: () => void): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      run();
    }, ms);
    this.timers.add(timer);
  }

  setShowModal(value: boolean): void {
    this.showModal = value;
    if (value) return;
    this.later(CLOSE_RECHECK_MS, () => {
      void daemonConnected().then((connected) => {
        if (connected) this.setInstalledVersion(null);
      });
    });
  }

  setInstalledVersion(version: string | null): void {
    this.installedVersion = version;
  }

  setIsStarting(value: boolean): void {
    this.isStarting = value;
  }

  setAppVersion(version: string | null): void {
    this.appVersion = version;
  }

  private openDialog(installedVersion: string, needsUpdate: boolean): void {
    this.installedVersion = installedVersion;
    this.needsUpdate = needsUpdate;
    this.showModal = true;
  }

  private finishStart(): void {
    this.isStarting = false;
    this.showModal = false;
    this.installedVersion = null;
    this.needsUpdate = false;
  }

  async checkMacOSUpdate(): Promise<void> {
    try {
      const answer = await command("vpn_check_daemon_needs_update");
      if (answer === null) {
        logger.info("macOS: Daemon version matches app version");
      } else if (answer === NOT_INSTALLED) {
        logger.info("macOS: Daemon not installed, will be installed on first use");
        this.openDialog(NOT_INSTALLED, false);
      } else {
        logger.info(
          `macOS: Daemon version mismatch - installed: ${answer}, app: ${this.appVersion}`,
        );
        this.openDialog(answer, true);
      }
    } catch (error) {
      logger.error("Failed to check daemon version:", error);
    }
  }

  async checkLinuxDaemon(): Promise<void> {
    if (await daemonConnected()) {
      logger.info("Daemon already running");
      return;
    }
    logger.info("Daemon not running, showing start dialog");
    this.openDialog(NOT_INSTALLED, false);
  }

  startDaemon(): Promise<void> {
    return this.runService({
      platform: "linux",
      wrongPlatform: "startDaemon is only available on Linux",
      run: () => command("vpn_start_daemon"),
      done: "Daemon started successfully",
      failed: "Failed to start daemon: ",
    });
  }

  updateDaemon(): Promise<void> {
    return this.runService({
      platform: "macos",
      wrongPlatform: "updateDaemon is only available on macOS",
      run: () => command("vpn_update_daemon"),
      done: "Daemon updated successfully",
      failed: "Failed to update daemon: ",
    });
  }

  private async runService(step: {
    platform: string;
    wrongPlatform: string;
    run: () => Promise<unknown>;
    done: string;
    failed: string;
  }): Promise<void> {
    if (this.platformName !== step.platform) throw new Error(step.wrongPlatform);
    this.setIsStarting(true);
    try {
      await step.run();
      logger.info(step.done);
      await this.waitForConnection();
      this.finishStart();
    } catch (error) {
      logger.error(`${step.failed}${errorText(error)}`);
      this.setIsStarting(false);
      throw error;
    }
  }

  /** A service that does not answer in time still lets the dialog close. */
  async waitForConnection(): Promise<void> {
    const started = Date.now();
    for (;;) {
      if (await daemonConnected()) {
        logger.info(`Daemon connected after ${Date.now() - started}ms`);
        return;
      }
      if (Date.now() - started >= CONNECT_WAIT_MS) break;
      await sleep(CONNECT_POLL_MS);
    }
    logger.warn("Daemon not connected after polling timeout, proceeding anyway");
  }
}
