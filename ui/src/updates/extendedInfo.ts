// The website's extra word on a program update: whether it is mandatory.
import { uiAppConfig } from "@/config/uiAppConfig";

export interface ExtendedInfo {
  mandatory: boolean;
}

export interface ExtendedInfoTarget {
  websiteUrl: string;
  /** The path segment naming the application shell for the server. */
  shellSegment: string;
  platform: string;
  arch: string;
  binaryVersion: string;
}

/** The server knows macOS by its kernel's name; every other platform by its own. */
export function serverPlatformName(platform: string): string {
  return platform === "macos" ? "darwin" : platform;
}

/** "<website>/updates/<appId>/<shell>/<platform>-<arch>?binaryVersion=…&jsVersion=…&runtimeVersion=…" */
export function extendedInfoUrl(target: ExtendedInfoTarget): string {
  const query = new URLSearchParams([
    ["binaryVersion", target.binaryVersion],
    ["jsVersion", uiAppConfig.version],
    ["runtimeVersion", String(uiAppConfig.platforms.shellOta.runtimeVersion)],
  ]);
  const platform = serverPlatformName(target.platform);
  return (
    `${target.websiteUrl}/updates/${uiAppConfig.appId}/${target.shellSegment}/` +
    `${platform}-${target.arch}?${query.toString()}`
  );
}

/** The answer's body, read as JSON: `mandatory` when it is there, else false. Throws on bad JSON. */
export function parseExtendedInfo(body: string): ExtendedInfo {
  const data: unknown = JSON.parse(body);
  const mandatory =
    typeof data === "object" && data !== null ? (data as { mandatory?: unknown }).mandatory : false;
  return { mandatory: mandatory === true };
}
