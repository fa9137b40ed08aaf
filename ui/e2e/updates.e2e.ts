import type { Locator } from "playwright-core";
import { describe, expect, it } from "vitest";

import type { OtaStatus } from "../src/shell/commands";
import type { FakeShellOptions } from "../src/testing/fakeShell";

import {
  emitShellEvent,
  fakeAccountServiceForFile,
  pageSession,
  releaseShellCommand,
  setShellFailure,
  setShellModel,
  shellCalls,
  type OpenedPage,
} from "./harness";

const session = pageSession();
const website = fakeAccountServiceForFile();

async function commandsOf(page: OpenedPage, prefix: RegExp): Promise<string[]> {
  return (await shellCalls(page)).map((c) => c.cmd).filter((cmd) => prefix.test(cmd));
}

const LIGHT_BACKGROUND = "rgb(255, 255, 255)";

/** The colour the element is painted on: its own background or the nearest one behind it. */
function backgroundOf(element: Locator): Promise<string> {
  return element.evaluate((el) => {
    for (let at: Element | null = el; at; at = at.parentElement) {
      const colour = getComputedStyle(at).backgroundColor;
      if (colour !== "rgba(0, 0, 0, 0)") return colour;
    }
    return "none";
  });
}

const offer: OtaStatus = {
  hasUpdate: true,
  hasPending: false,
  activeVersion: null,
  currentBundleHash: null,
  pendingVersion: "0.9.1",
  pendingBundleHash: "ab".repeat(32),
  releaseNotes: null,
};

describe("the boot check", () => {
  it("shows its progress after 1.5 s, then goes on with the page it has", async () => {
    const page = await session.open({
      shell: {
        model: { ota: offer },
        // Each step answers once the test has seen its progress, however slow the machine.
        holds: ["ota_check_update", "ota_download_update"],
      },
      colorScheme: "light",
    });
    const progress = page.page.getByTestId("update-progress");
    await progress.getByText("Checking for updates...").waitFor();
    // In the system's scheme before the stores run, as after: no switch of colours at the boot.
    expect(await backgroundOf(progress)).toBe(LIGHT_BACKGROUND);
    await releaseShellCommand(page, "ota_check_update");
    await progress.getByText("Downloading app update...").waitFor();
    await releaseShellCommand(page, "ota_download_update");
    // The fake's relaunch returns: the bundle store is reset and the boot goes on.
    const home = page.page.getByTestId("screen-home");
    await home.waitFor({ state: "attached" });
    expect(await progress.count()).toBe(0);
    await expect.poll(() => backgroundOf(home)).toBe(LIGHT_BACKGROUND);
    expect(await commandsOf(page, /^ota_(?!get_status)|^plugin:process/)).toEqual([
      "ota_check_update",
      "ota_download_update",
      "ota_activate_pending",
      "plugin:process|restart",
      "ota_reset",
      "ota_reset",
    ]);
  });
});

const INSTALL = "plugin:updater|download_and_install";
const INFO_PATH = "/updates/com.zuvo.client/shell/windows-x86_64";

/** A page offered a program update, which the website (the fake service) marks or not. */
async function offering(
  mandatory: boolean,
  failures: Record<string, string> = {},
  storage: Record<string, string> = {},
) {
  await website().control("reset");
  await website().control("update-info", { mandatory });
  return session.open({
    shell: {
      settings: website().settings,
      model: {
        update: { version: "1.0.0", body: "Faster connects", date: null },
        updateChunks: [400, 600],
      },
      failures,
    },
    storage,
    forwardHttp: true,
  });
}

/** The dialog once it has slid in: only then does it take Escape and sit where it ends. */
async function modal(page: OpenedPage) {
  const dialog = page.page.getByRole("dialog").getByTestId("update-modal");
  await dialog.waitFor();
  return dialog;
}

describe("the program update dialog", () => {
  it("offers an optional update, shows a failed install and installs on retry", async () => {
    const page = await offering(false, { [INSTALL]: "signature verification failed" });
    const dialog = await modal(page);
    for (const text of ["Update Available", "v1.0.0", "What's New", "Faster connects"]) {
      await dialog.getByText(text, { exact: true }).waitFor();
    }
    expect(await dialog.getByTestId("update-close").getAttribute("aria-label")).toBe("Close");
    await dialog.getByText("Remind Me Later").waitFor();
    await dialog.getByText("Download & Install").click();
    await dialog.getByTestId("update-error").getByText("signature verification failed").waitFor();

    await setShellFailure(page, INSTALL, null);
    await dialog.getByText("Retry Download").click();
    // The fake's relaunch returns, so the dialog stays at its last step.
    await dialog.getByText("Installing...").waitFor();
    expect(await dialog.getByTestId("update-error").count()).toBe(0);
    expect(await dialog.getByTestId("update-close").count()).toBe(0);
    expect(await dialog.getByTestId("update-later").getAttribute("aria-disabled")).toBe("true");
    expect(await commandsOf(page, /^plugin:(updater|process)/)).toEqual([
      "plugin:updater|check",
      INSTALL,
      INSTALL,
      "plugin:process|restart",
    ]);
    expect(await website().requests()).toContainEqual({
      method: "GET",
      path: INFO_PATH,
      token: false,
    });
  });

  it.each([
    [
      "a program file made by a build",
      "Updates do not replace a program file made by a build: /home/u/zuvo/build/zuvo-client",
      "Diese Kopie von ZUVO wurde aus ihrem Quellcode gebaut",
    ],
    [
      "a release this machine cannot start",
      "The update is not a program for this machine; /opt/zuvo/zuvo-client stays as it is",
      "Das heruntergeladene Update kann auf diesem Computer nicht laufen.",
    ],
  ])("says why it leaves %s alone in the user's language", async (_what, refusal, german) => {
    const page = await offering(false, { [INSTALL]: refusal }, { "app.locale": "de_DE" });
    const dialog = await modal(page);
    await dialog.getByText("Herunterladen & installieren").click();
    await dialog.getByTestId("update-error").getByText(german, { exact: false }).waitFor();
    expect(await dialog.getByText(refusal).count()).toBe(0);
    await dialog.getByText("Später erinnern").click();
    await page.page.getByTestId("update-modal").waitFor({ state: "detached" });
  });

  it.each([
    ["the close button", (page: OpenedPage) => page.page.getByTestId("update-close").click()],
    ["the backdrop", (page: OpenedPage) => page.page.mouse.click(225, 40)],
    ["Escape", (page: OpenedPage) => page.page.keyboard.press("Escape")],
    ["Remind Me Later", (page: OpenedPage) => page.page.getByText("Remind Me Later").click()],
  ])("closes an optional update with %s", async (_path, close) => {
    const page = await offering(false);
    await modal(page);
    await close(page);
    await page.page.getByTestId("update-modal").waitFor({ state: "detached" });
  });

  it("downloads a mandatory update at once and offers no way out", async () => {
    const page = await offering(true, { [INSTALL]: "Download failed: 503" });
    const dialog = await modal(page);
    await dialog.getByText("Update Required", { exact: true }).waitFor();
    await dialog.getByText("Download failed: 503").waitFor();
    await dialog.getByText(/no longer supported/).waitFor();
    expect(await dialog.getByTestId("update-close").count()).toBe(0);
    expect(await dialog.getByTestId("update-later").count()).toBe(0);
    await page.page.keyboard.press("Escape");
    await page.page.mouse.click(225, 40);
    expect(await dialog.isVisible()).toBe(true);

    await setShellFailure(page, INSTALL, null);
    await dialog.getByText("Retry Download").click();
    await dialog.getByText("Installing...").waitFor();
    expect(await commandsOf(page, /^plugin:process/)).toEqual(["plugin:process|restart"]);
  });
});

describe("the VPN-service dialog", () => {
  async function home(shell: FakeShellOptions, storage: Record<string, string> = {}) {
    const page = await session.open({ shell, storage });
    await page.page.getByTestId("screen-home").waitFor({ state: "attached" });
    return page;
  }

  it("on Windows says the service is not running and offers only to close", async () => {
    const page = await home({ model: { daemonConnected: false } });
    await emitShellEvent(page, "vpn-daemon-connection", {
      connected: false,
      timestamp: "2026-12-16T00:00:00Z",
    });
    // The switch pulses while idle, so it never holds still for the usual checks.
    await page.page.getByTestId("main-button").click({ force: true });
    const dialog = page.page.getByRole("dialog").getByTestId("daemon-modal-notice");
    await dialog.getByText("Start VPN Service").waitFor();
    await dialog.getByText(/The VPN service is not running/).waitFor();
    expect(await dialog.getByTestId("daemon-modal-action").count()).toBe(0);
    await dialog.getByTestId("daemon-modal-close").click();
    await dialog.waitFor({ state: "detached" });
    expect(await commandsOf(page, /^vpn_start_daemon$/)).toEqual([]);
  });

  it("on Linux offers to start the service, shows a failure and closes once it runs", async () => {
    const settings = { enabled: false, id: null, autoConnect: true, autoServer: true };
    const page = await home(
      {
        platform: { os: "linux", family: "unix" },
        model: { daemonConnected: false },
        failures: { vpn_start_daemon: "Failed to start the service: exit status 1" },
      },
      { "vpn.settings": JSON.stringify(settings) },
    );
    // The check runs 3 s after start-up.
    const dialog = page.page.getByRole("dialog").getByTestId("daemon-modal-start");
    await dialog.getByText("Start VPN Service").waitFor();
    await dialog.getByText("You will be asked for your administrator password.").waitFor();
    const start = dialog.getByTestId("daemon-modal-action");
    await start.click();
    await dialog
      .getByTestId("daemon-modal-error")
      .getByText(/exit status 1/)
      .waitFor();

    // A start the user cancelled shows no error.
    await setShellFailure(page, "vpn_start_daemon", "Request dismissed: authentication cancelled");
    await start.click();
    await dialog.getByTestId("daemon-modal-error").waitFor({ state: "detached" });

    await setShellFailure(page, "vpn_start_daemon", null);
    await setShellModel(page, { daemonConnected: true });
    await start.click();
    await dialog.waitFor({ state: "detached" });
    await page.page.getByText("The VPN service is running.").waitFor();
  });
});
