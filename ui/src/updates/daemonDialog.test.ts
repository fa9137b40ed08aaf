import { describe, expect, it } from "vitest";

import { DAEMON_DIALOG, daemonDialogMode, shownFailure } from "./daemonDialog";

describe("the VPN-service dialog", () => {
  it.each([
    ["macos", true, "update"],
    ["macos", false, "start"],
    ["linux", false, "start"],
    ["linux", true, "start"],
    ["windows", false, "notice"],
    ["windows", true, "notice"],
  ])("on %s with needsUpdate %s is in %s mode", (platform, needsUpdate, mode) => {
    expect(daemonDialogMode(platform, needsUpdate)).toBe(mode);
  });

  it("offers no action on Windows, where the page cannot start the service", () => {
    expect(DAEMON_DIALOG.notice.action).toBeNull();
    expect(DAEMON_DIALOG.notice.dismiss).toBe("common.close");
    expect(DAEMON_DIALOG.start.action?.idle).toBe("daemonInstall.start");
  });

  it.each([
    ["Failed to start: exit status 1", "Failed to start: exit status 1"],
    ["Request dismissed: the user cancelled", null],
  ])("shows %j as %j", (text, shown) => {
    expect(shownFailure(text)).toBe(shown);
  });
});
