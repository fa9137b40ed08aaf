import { action, computed, makeObservable, observable } from "mobx";

import { isShell } from "@/shell/bridge";
import { Logger } from "@/utils/Logger";

import { AppStore } from "./AppStore";
import { AppUpdateStore } from "./AppUpdateStore";
import { ConnectCodeStore } from "./ConnectCodeStore";
import { DaemonInstallStore } from "./DaemonInstallStore";
import { DeviceStore } from "./DeviceStore";
import type { I18nStore } from "./I18nStore";
import { LogStore } from "./LogStore";
import type { OtaUpdateStore } from "./OtaUpdateStore";
import { ToastStore } from "./ToastStore";
import type { Store } from "./types";
import { UserStore } from "./UserStore";
import { VpnStore } from "./VpnStore";

export type Runlevel = "boot" | "preinit" | "init" | "postinit" | "running" | "terminate" | "off";

const logger = new Logger("root", "info");

/** Owns every store of the page; starts them in order and stops them in reverse. */
export class RootStore {
  readonly storeName = "root";
  runlevel: Runlevel = "boot";
  private started = false;

  readonly log: LogStore;
  readonly device = new DeviceStore();
  readonly app = new AppStore();
  readonly toast: ToastStore;
  readonly user: UserStore;
  readonly connectCode: ConnectCodeStore;
  readonly appUpdate: AppUpdateStore;
  readonly daemonInstall: DaemonInstallStore | null;
  readonly vpn: VpnStore;
  /** Start order; `terminate` walks it backwards. */
  all: Store[];

  constructor(
    readonly type: string,
    readonly i18n: I18nStore,
    readonly update: OtaUpdateStore,
    inShell: boolean = isShell(),
  ) {
    this.log = new LogStore(this);
    this.toast = new ToastStore(this);
    this.user = new UserStore(this);
    this.connectCode = new ConnectCodeStore(this);
    this.appUpdate = new AppUpdateStore(this);
    this.daemonInstall = inShell ? new DaemonInstallStore(this) : null;
    this.vpn = new VpnStore(this);
    this.all = [
      this.log,
      i18n,
      update,
      this.device,
      this.app,
      this.toast,
      this.user,
      this.connectCode,
      this.appUpdate,
      ...(this.daemonInstall ? [this.daemonInstall] : []),
      this.vpn,
    ];
    makeObservable<RootStore, "started" | "setRunlevel">(this, {
      runlevel: observable,
      started: observable,
      isStarted: computed,
      setRunlevel: action,
    });
  }

  get isStarted(): boolean {
    return this.started;
  }

  private setRunlevel(runlevel: Runlevel, started = this.started): void {
    this.runlevel = runlevel;
    this.started = started;
  }

  async init(): Promise<void> {
    this.setRunlevel("preinit");
    for (const store of this.all) {
      if (!store.preinit) continue;
      await this.step("preinit", store, () => store.preinit!(this));
    }
    this.setRunlevel("init");
    for (const store of this.all) {
      await this.step("init", store, () => store.init());
    }
    this.setRunlevel("postinit");
    for (const store of this.all) {
      if (!store.postinit) continue;
      await this.step("postinit", store, () => store.postinit!());
    }
    this.setRunlevel("running", true);
    logger.info("RootStore initialized");
  }

  private async step(phase: string, store: Store, run: () => unknown): Promise<void> {
    logger.debug(`Running ${phase} on ${store.storeName}`);
    try {
      await run();
    } catch (error) {
      logger.error(`Error running ${phase} for ${store.storeName}:`, error);
      throw error;
    }
  }

  async terminate(): Promise<void> {
    this.setRunlevel("terminate");
    for (const store of [...this.all].reverse()) {
      if (!store.terminate) continue;
      logger.debug(`Running terminate on ${store.storeName}`);
      await store.terminate();
    }
    this.setRunlevel("off");
  }

  async reset(): Promise<void> {
    for (const store of this.all) {
      if (!store.reset) continue;
      logger.debug(`Running reset on ${store.storeName}`);
      await store.reset();
    }
  }

  async getMetadata(full = false): Promise<Record<string, unknown>> {
    const record: Record<string, unknown> = { root: { type: this.type, runlevel: this.runlevel } };
    for (const store of this.all) {
      if (!store.getMetadata) continue;
      logger.debug(`Running getMetadata on ${store.storeName}`);
      record[store.storeName] = await store.getMetadata(full);
    }
    return record;
  }

  /** The credentials the stores hold now, which no log line may show. */
  heldSecrets(): string[] {
    return [...this.user.heldSecrets(), ...this.connectCode.heldSecrets()];
  }

  async onInfoUpdate(info: unknown): Promise<void> {
    for (const store of this.all) {
      if (!store.onInfoUpdate) continue;
      logger.debug(`Running onInfoUpdate on ${store.storeName}`);
      await store.onInfoUpdate(info);
    }
  }
}
