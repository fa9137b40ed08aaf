import { getBridge } from "@/shell/bridge";

/** The operating system as the page sees it; no state of its own. */
export class DeviceStore {
  readonly storeName = "device";

  async init(): Promise<void> {}

  getMetadata(full = false) {
    const os = getBridge()?.platform.os ?? null;
    const userAgent = typeof navigator === "undefined" ? null : navigator.userAgent;
    const record: Record<string, unknown> = { os: { name: os, version: null }, archs: [] };
    if (full) {
      record.full = {
        isDevice: true,
        deviceType: "desktop",
        osName: os,
        osVersion: userAgent,
        supportedCpuArchitectures: [],
      };
    }
    return record;
  }
}
