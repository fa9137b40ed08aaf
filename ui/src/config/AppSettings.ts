// The page's service addresses. The shell defines them at document start from the
// program's build settings, so one page bundle serves every build and none of them
// is written into the page. Outside the shell every address is empty and the
// timings take their usual values.

export interface ShellSettings {
  websiteUrl: string;
  geoipEndpoint: string;
  flagImageUrl: string;
  /** Address base (scheme included) per speed-test provider name. */
  speedtestProviders: Record<string, string>;
  publicResolverUrl: string;
  crashReportingDsn: string;
  serverPingPort: number;
  silentUpdateIntervalMs: number;
  /** The path segment naming the application shell in self-update addresses. */
  updaterSegment: string;
}

declare global {
  interface Window {
    __ZUVO_SETTINGS__?: Partial<ShellSettings>;
  }
}

const fallback: ShellSettings = {
  websiteUrl: "",
  geoipEndpoint: "",
  flagImageUrl: "",
  speedtestProviders: {},
  publicResolverUrl: "",
  crashReportingDsn: "",
  serverPingPort: 22,
  silentUpdateIntervalMs: 1_800_000,
  updaterSegment: "shell",
};

/** What the shell handed over, completed by the fallback; read anew on each call. */
export function shellSettings(): ShellSettings {
  const given = typeof window === "undefined" ? undefined : window.__ZUVO_SETTINGS__;
  return { ...fallback, ...given };
}

/** The user interface's one settings object. */
export const AppSettings = {
  scheme: "zuvo",
  get websiteUrl(): string {
    return shellSettings().websiteUrl;
  },
  get apiEndpoint(): string {
    return `${shellSettings().websiteUrl}/api`;
  },
  get geoipEndpoint(): string {
    return shellSettings().geoipEndpoint;
  },
} as const;
