import { action, makeObservable, observable } from "mobx";

import { uiAppConfig } from "@/config/uiAppConfig";
import { isShell } from "@/shell/bridge";
import { app, os } from "@/shell/plugins";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";
import { Logger } from "@/utils/Logger";
import { uuidV4 } from "@/utils/uuid";

const logger = new Logger("app", "info");

/** The part of the account service's information answer this store reads. */
export interface AppInfoUpdate {
  app?: { trackingId?: string | null; storeReview?: { id: string } | null } | null;
}

function windowSize(): { width: number; height: number } {
  if (typeof window === "undefined") return { width: 0, height: 0 };
  return { width: window.innerWidth, height: window.innerHeight };
}

/** Facts about this installation: its identifier and what the service asked it to remember. */
export class AppStore {
  readonly storeName = "app";
  uuid = "";
  /** Identifies this run of the page, unlike `uuid`, which outlives it. */
  readonly sessionId = uuidV4();
  isLoading = true;
  windowWidth: number;
  windowHeight: number;
  trackingIds: Record<string, number> = {};
  installerPackage: string | null = null;

  constructor() {
    const size = windowSize();
    this.windowWidth = size.width;
    this.windowHeight = size.height;
    this.ensureUuid();
    makeObservable(this, {
      isLoading: observable,
      windowWidth: observable,
      windowHeight: observable,
      trackingIds: observable,
      setIsLoading: action,
      onInfoUpdate: action,
      init: action,
    });
  }

  private ensureUuid(): void {
    this.uuid = AppStorage.getString(StorageKeys.uuid, "");
    if (!this.uuid) {
      this.uuid = uuidV4();
      AppStorage.setString(StorageKeys.uuid, this.uuid);
    }
  }

  async init(): Promise<void> {
    this.trackingIds = AppStorage.getObj<Record<string, number>>(StorageKeys.trackingIds, {});
  }

  async reset(): Promise<void> {
    AppStorage.delete(StorageKeys.uuid);
    this.ensureUuid();
  }

  setIsLoading(value: boolean): void {
    this.isLoading = value;
  }

  async onInfoUpdate(info: AppInfoUpdate): Promise<void> {
    const trackingId = info.app?.trackingId;
    if (trackingId && !(trackingId in this.trackingIds)) {
      this.trackingIds = { ...this.trackingIds, [trackingId]: Date.now() };
      AppStorage.setObj(StorageKeys.trackingIds, this.trackingIds);
    }
    const review = info.app?.storeReview;
    if (!review) return;
    const done = AppStorage.getObj<string[]>(StorageKeys.storeReviews, []);
    if (done.includes(review.id)) {
      logger.debug(`Store review with ID ${review.id} already done`);
      return;
    }
    AppStorage.setObj(StorageKeys.storeReviews, [...done, review.id]);
    // The desktop has no store-review facility.
    logger.info("Store review is not available");
  }

  async getMetadata(full = false) {
    const inShell = isShell();
    const binaryVersion = inShell ? await app.version().catch(() => undefined) : undefined;
    const arch = inShell ? await os.arch().catch(() => "unknown") : "unknown";
    const record: Record<string, unknown> = {
      name: uiAppConfig.name,
      appId: uiAppConfig.appId,
      jsVersion: uiAppConfig.version,
      runtimeVersion: inShell ? uiAppConfig.platforms.shellOta.runtimeVersion : undefined,
      binaryVersion,
      platform: "web",
      arch,
      updateChannel: uiAppConfig.updateChannel,
      uuid: this.uuid,
      os: "web",
      archs: [],
      trackingIds: this.trackingIds,
      installerPackage: this.installerPackage,
      storeReview: {
        ids: AppStorage.getObj<string[]>(StorageKeys.storeReviews, []),
        isAvailable: false,
        hasAction: false,
      },
    };
    if (full) {
      record.full = {
        sessionId: this.sessionId,
        executionEnvironment: "bare",
        deviceName: inShell ? await os.hostname().catch(() => null) : null,
        systemVersion: inShell ? await os.version().catch(() => null) : null,
        window: { width: this.windowWidth, height: this.windowHeight },
      };
    }
    return record;
  }
}
