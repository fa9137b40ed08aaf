// Pictures of the account and premium screens in German, English and Turkish, written as
// PNGs where the build asks for them (<build>/ui/screenshots), against
// tools/fake-account-service through the fake bridge's HTTP forwarding.
import { beforeAll, describe, it } from "vitest";

import {
  LANGUAGES,
  ROUTES,
  accountPages,
  press,
  screenshot,
  shown,
  type,
  uniqueEmail,
  type Device,
} from "./accountPages";
import { fakeAccountServiceForFile, pageSession, type OpenedPage } from "./harness";

const service = fakeAccountServiceForFile();
const session = pageSession();
const { open, emailAccount, guestAccount } = accountPages(session, service);

interface Shot {
  name: string;
  route: string;
  device?: Device;
  /**
   * The button on the route's screen that opens the shot's screen. Screens that decide at
   * opening who may see them are reached so, once the account screen knows the user:
   * opened by their route at start, they would decide before the account is known.
   */
  through?: string;
  ready: string;
  /** What the user has typed or pressed when the picture is taken. */
  act?(page: OpenedPage): Promise<void>;
}

describe("screens in every language", () => {
  let premium: Awaited<ReturnType<typeof emailAccount>>;
  let shots: Shot[];

  beforeAll(async () => {
    premium = await emailAccount("shots", true);
    const guest = await guestAccount();
    shots = [
      { name: "account-guest", route: ROUTES.account, device: guest, ready: "account-login-code" },
      { name: "account-email", route: ROUTES.account, device: premium, ready: "subscription-card" },
      { name: "account-signed-out", route: ROUTES.account, ready: "login-identifier" },
      {
        name: "login",
        route: ROUTES.login,
        ready: "login-identifier",
        act: (page) => type(page, "login-identifier", premium.email),
      },
      // The three screens that set a password, each refusing one with a blank at an end.
      {
        name: "assign-email",
        route: ROUTES.account,
        device: guest,
        through: "account-add-email",
        ready: "assign-email-email",
        act: async (page) => {
          await type(page, "assign-email-email", uniqueEmail("shot"));
          await type(page, "assign-email-new", "guest-pass ");
        },
      },
      {
        name: "change-password",
        route: ROUTES.account,
        device: premium,
        through: "account-change-password",
        ready: "change-password-current",
        act: async (page) => {
          await type(page, "change-password-current", premium.password);
          await type(page, "change-password-new", " another-pass");
          await type(page, "change-password-confirm", " another-pass");
          await press(page, "change-password-submit");
        },
      },
      {
        name: "reset-password",
        route: ROUTES.resetPassword,
        ready: "reset-password-token",
        act: (page) => type(page, "reset-password-new", " brand-new-pass"),
      },
      { name: "premium-free", route: ROUTES.premium, device: guest, ready: "premium-get" },
      { name: "premium-active", route: ROUTES.premium, device: premium, ready: "premium-already" },
      { name: "locked", route: ROUTES.locked, ready: "screen-locked" },
      { name: "locked-login", route: "(locked)/login", ready: "login-identifier" },
    ];
  });

  // One page walks through the screens. Each load is a fresh start of the page, signed in
  // through a token left in local storage, where an earlier version kept it (the page moves
  // it to protected storage at start).
  it.each(LANGUAGES)(
    "in %s",
    async (language) => {
      const page = await open("", { language });
      // A page still starting would take the token meant for the next load as its own.
      await shown(page, "screen-home");
      for (const shot of shots) {
        await page.page.evaluate((token) => {
          localStorage.removeItem("user.user");
          if (token) localStorage.setItem("user.token", token);
          else localStorage.removeItem("user.token");
        }, shot.device?.token ?? "");
        await page.page.goto(`${page.root}${shot.route}`);
        if (shot.through) {
          await shown(page, shot.through);
          await press(page, shot.through);
        }
        await shown(page, shot.ready);
        await shot.act?.(page);
        await screenshot(page, shot.ready, shot.name, language);
        if (shot.name === "premium-free") {
          await press(page, "premium-get");
          await shown(page, "connect-code-panel");
          await screenshot(page, "connect-code-panel", "premium-connect-code", language);
        }
      }
    },
    // Eleven starts of the page: more than a test's usual minute on a loaded machine.
    120_000,
  );
});
