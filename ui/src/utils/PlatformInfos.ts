import { getBridge } from "@/shell/bridge";

export interface PlatformFlags {
  isMobile: false;
  isAndroid: false;
  isIOS: false;
  isWeb: true;
  isShell: boolean;
  isLinux: boolean;
  isMacOS: boolean;
  isWindows: boolean;
}

/** Computed from the page's window; exported separately so tests can recompute. */
export function computePlatformInfos(): PlatformFlags {
  const bridge = getBridge();
  let os = "";
  try {
    os = bridge?.platform.os ?? "";
  } catch {
    os = "";
  }
  return {
    isMobile: false,
    isAndroid: false,
    isIOS: false,
    isWeb: true,
    isShell: bridge !== undefined,
    isLinux: os === "linux",
    isMacOS: os === "macos",
    isWindows: os === "windows",
  };
}

export const PlatformInfos: PlatformFlags = computePlatformInfos();
