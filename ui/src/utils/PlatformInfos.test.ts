import { describe, expect, it } from "vitest";

import { withFakeShell } from "@/testing/window";

import { computePlatformInfos } from "./PlatformInfos";

describe("PlatformInfos", () => {
  it.each([
    ["windows", { isWindows: true, isLinux: false, isMacOS: false }],
    ["linux", { isWindows: false, isLinux: true, isMacOS: false }],
    ["macos", { isWindows: false, isLinux: false, isMacOS: true }],
    ["freebsd", { isWindows: false, isLinux: false, isMacOS: false }],
  ])("inside the shell on %s", (os, flags) => {
    withFakeShell({ platform: { os, family: os === "windows" ? "windows" : "unix" } });
    expect(computePlatformInfos()).toEqual({
      isMobile: false,
      isAndroid: false,
      isIOS: false,
      isWeb: true,
      isShell: true,
      ...flags,
    });
  });

  it("outside the shell every system flag is false", () => {
    expect(computePlatformInfos()).toMatchObject({
      isShell: false,
      isWindows: false,
      isLinux: false,
      isMacOS: false,
    });
  });

  it("an injected object without isShell true does not count", () => {
    (globalThis as unknown as { window: object }).window = { __ZUVO__: { isShell: false } };
    expect(computePlatformInfos().isShell).toBe(false);
  });
});
