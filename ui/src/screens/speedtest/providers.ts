// The public test providers and the configuration the native speed test runs with.
// Each provider's address base (scheme included) is a build setting; the paths are fixed.
import { shellSettings } from "@/config/AppSettings";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";

import { logger } from "./logger";

export interface ProviderEntry {
  name: string;
  pingUrl: string;
  downloadUrl: string;
  /** Empty for a provider that takes no upload. */
  uploadUrl: string;
  supportsUpload: boolean;
}

const PROVIDER_PATHS = [
  {
    name: "Cloudflare",
    ping: "/__down?bytes=0",
    download: "/__down?bytes=10000000000",
    upload: "/__up",
  },
  { name: "OVH", ping: "/files/1Kb.dat", download: "/files/10Gb.dat", upload: null },
  { name: "Linode", ping: "/100MB-frankfurt.bin", download: "/1GB-frankfurt.bin", upload: null },
] as const;

/** The built-in providers in their default order, on the hosts the build names. */
export function providerEntries(): ProviderEntry[] {
  const bases = shellSettings().speedtestProviders;
  return PROVIDER_PATHS.map(({ name, ping, download, upload }) => {
    const base = bases[name] ?? "";
    return {
      name,
      pingUrl: base + ping,
      downloadUrl: base + download,
      uploadUrl: upload === null ? "" : base + upload,
      supportsUpload: upload !== null,
    };
  });
}

export interface SpeedtestConfig {
  providers: {
    name: string;
    ping_url: string;
    download_urls: { bytes: number; url: string }[];
    upload_url: string | null;
  }[];
  ping_count: number;
  ping_timeout_ms: number;
  download_timeout_ms: number;
  upload_timeout_ms: number;
  min_test_duration_secs: number;
  progress_interval_ms: number;
}

function readPreferredProvider(): string | null {
  try {
    return AppStorage.getString(StorageKeys.speedtestPreferredProvider, null);
  } catch (error) {
    logger.warn("Could not read preferred provider:", error);
    return null;
  }
}

export function savePreferredProvider(name: string): void {
  try {
    AppStorage.setString(StorageKeys.speedtestPreferredProvider, name);
    logger.debug(`Saved preferred provider: ${name}`);
  } catch (error) {
    logger.warn("Could not save preferred provider:", error);
  }
}

/** The providers with the one that answered last moved to the front. */
export function preferredOrder(entries: ProviderEntry[]): ProviderEntry[] {
  const name = readPreferredProvider();
  const index = name === null ? -1 : entries.findIndex((entry) => entry.name === name);
  if (index <= 0) return entries;
  logger.info(`Using preferred provider first: ${name}`);
  return [entries[index], ...entries.slice(0, index), ...entries.slice(index + 1)];
}

export function buildSpeedtestConfig(): SpeedtestConfig {
  return {
    providers: preferredOrder(providerEntries()).map((entry) => ({
      name: entry.name,
      ping_url: entry.pingUrl,
      download_urls: [{ bytes: 0, url: entry.downloadUrl }],
      upload_url: entry.supportsUpload ? entry.uploadUrl : null,
    })),
    ping_count: 3,
    ping_timeout_ms: 5000,
    download_timeout_ms: 8000,
    upload_timeout_ms: 8000,
    min_test_duration_secs: 5,
    progress_interval_ms: 100,
  };
}
