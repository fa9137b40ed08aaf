// The account and premium screens pressed twice, and passwords with blanks, against
// tools/fake-account-service.
import { beforeEach, describe, expect, it } from "vitest";

import { translations } from "../src/i18n";

import {
  accountPages,
  press,
  publicKey,
  ROUTES,
  shown,
  signInWithEmail,
  text,
  toApi,
  toasts,
  type,
  uniqueEmail,
  visible,
} from "./accountPages";
import {
  fakeAccountServiceForFile,
  pageSession,
  type LoggedRequest,
  type OpenedPage,
} from "./harness";

const service = fakeAccountServiceForFile();
const pages = accountPages(pageSession(), service);
const { open, emailAccount, guestAccount, requestCount, requestsSince } = pages;

beforeEach(async () => {
  await service().control("faults/clear");
});

/** The reset token the service mailed for a fresh e-mail account. */
async function mailedResetToken(): Promise<string> {
  const account = await emailAccount("mailed");
  await pages.api("/forgot-password", { email: account.email });
  const { token } = await service().control<{ token: string }>("reset-token", {
    email: account.email,
  });
  return token;
}

interface Action {
  name: string;
  /** Opens the screen and fills it in, up to the press. */
  prepare(): Promise<OpenedPage>;
  button: string;
  /** The request one press sends. */
  sent(request: LoggedRequest): boolean;
  /** Waits for the end of what the press started. */
  done(page: OpenedPage): Promise<void>;
}

const ACTIONS: Action[] = [
  {
    name: "sign in",
    prepare: async () => {
      const account = await emailAccount("twice-in");
      const page = await open(ROUTES.login);
      await shown(page, "login-identifier");
      await type(page, "login-identifier", account.email);
      await type(page, "login-password", account.password);
      return page;
    },
    button: "login-submit",
    sent: toApi("/auth/login"),
    done: (page) => shown(page, "account-email"),
  },
  {
    name: "the reset mail",
    prepare: async () => {
      const account = await emailAccount("twice-mail");
      const page = await open(ROUTES.login);
      await shown(page, "login-identifier");
      await type(page, "login-identifier", account.email);
      return page;
    },
    button: "login-forgot-password",
    sent: toApi("/forgot-password"),
    done: (page) => expect.poll(() => text(page, "login-forgot-password")).toBe("E-mail sent"),
  },
  {
    name: "sign out",
    prepare: async () => {
      const account = await emailAccount("twice-out");
      const page = await open(ROUTES.account, { token: account.token, publicKey: publicKey() });
      await shown(page, "account-sign-out");
      return page;
    },
    button: "account-sign-out",
    sent: toApi("/auth/logout"),
    done: async (page) => {
      await shown(page, "account-login-code");
      // A second sign-out would have been refused with 401 and said so.
      expect(await toasts(page)).not.toContain("Unauthenticated");
    },
  },
  {
    name: "refresh",
    prepare: async () => {
      const account = await emailAccount("twice-refresh");
      const page = await open(ROUTES.account, { token: account.token });
      await shown(page, "account-refresh");
      return page;
    },
    button: "account-refresh",
    sent: (request) => request.reason === "manual-refresh",
    done: (page) => expect.poll(() => visible(page, "account-refresh").isEnabled()).toBe(true),
  },
  {
    name: "change password",
    prepare: async () => {
      const account = await emailAccount("twice-change");
      const page = await open(ROUTES.account, { token: account.token });
      await shown(page, "account-change-password");
      await press(page, "account-change-password");
      await shown(page, "change-password-current");
      await type(page, "change-password-current", account.password);
      await type(page, "change-password-new", "another-pass");
      await type(page, "change-password-confirm", "another-pass");
      return page;
    },
    button: "change-password-submit",
    sent: toApi("/change-password"),
    done: (page) => shown(page, "account-email"),
  },
  {
    name: "add e-mail",
    prepare: async () => {
      const guest = await guestAccount();
      const page = await open(ROUTES.account, { token: guest.token });
      await shown(page, "account-add-email");
      await press(page, "account-add-email");
      await shown(page, "assign-email-email");
      await type(page, "assign-email-email", uniqueEmail("twice-add"));
      await type(page, "assign-email-new", "guest-pass");
      await type(page, "assign-email-confirm", "guest-pass");
      return page;
    },
    button: "assign-email-submit",
    sent: toApi("/auth/register"),
    done: (page) => shown(page, "account-email"),
  },
  {
    name: "reset password",
    prepare: async () => {
      const token = await mailedResetToken();
      const page = await open(`${ROUTES.resetPassword}?token=${encodeURIComponent(token)}`);
      await shown(page, "reset-password-new");
      await type(page, "reset-password-new", "brand-new-pass");
      await type(page, "reset-password-confirm", "brand-new-pass");
      return page;
    },
    button: "reset-password-submit",
    sent: toApi("/reset-password"),
    done: (page) => shown(page, "account-email"),
  },
  {
    name: "Get Premium",
    prepare: async () => {
      const page = await open(ROUTES.premium, { publicKey: publicKey() });
      await shown(page, "premium-get");
      return page;
    },
    button: "premium-get",
    sent: toApi("/connect-code/create"),
    done: (page) => shown(page, "connect-code-panel"),
  },
];

describe("one request per click", () => {
  it.each(ACTIONS)("a double click on $name sends one request", async (action) => {
    const page = await action.prepare();
    const since = await requestCount();
    await visible(page, action.button).dblclick();
    await action.done(page);
    expect((await requestsSince(since)).filter(action.sent)).toHaveLength(1);
  });
});

describe("passwords with blanks", () => {
  const BLANKS = translations.en_US.validation.passwordOuterBlanks;

  it("adding an e-mail refuses a password with outer blanks, with a hint", async () => {
    const guest = await guestAccount();
    const page = await open(ROUTES.account, { token: guest.token });
    await press(page, "account-add-email");
    await shown(page, "assign-email-email");
    await type(page, "assign-email-email", uniqueEmail("blank"));
    for (const password of [" guest-pass", "guest-pass "]) {
      await type(page, "assign-email-new", password);
      await type(page, "assign-email-confirm", password);
      await expect.poll(() => page.page.innerText("body")).toContain(BLANKS);
      expect(await visible(page, "assign-email-submit").isDisabled()).toBe(true);
    }
  });

  it("resetting refuses a password with outer blanks, with a hint", async () => {
    const token = await mailedResetToken();
    const page = await open(`${ROUTES.resetPassword}?token=${encodeURIComponent(token)}`);
    await shown(page, "reset-password-new");
    await type(page, "reset-password-new", "brand-new-pass ");
    await type(page, "reset-password-confirm", "brand-new-pass ");
    await expect.poll(() => page.page.innerText("body")).toContain(BLANKS);
    expect(await visible(page, "reset-password-submit").isDisabled()).toBe(true);
  });

  it("changing refuses outer blanks without asking the service; one set inside signs in", async () => {
    const account = await emailAccount("blanks");
    const page = await open(ROUTES.account, { token: account.token });
    await press(page, "account-change-password");
    await shown(page, "change-password-current");
    await type(page, "change-password-current", account.password);
    await type(page, "change-password-new", " another-pass");
    await type(page, "change-password-confirm", " another-pass");
    const since = await requestCount();
    await press(page, "change-password-submit");
    await expect.poll(() => toasts(page)).toContain(BLANKS);
    expect(await requestsSince(since)).toEqual([]);

    await type(page, "change-password-new", "another pass");
    await type(page, "change-password-confirm", "another pass");
    await press(page, "change-password-submit");
    await shown(page, "account-email");
    // The sign-in form, which trims what it sends, takes the password set here.
    const again = await open(ROUTES.login);
    await signInWithEmail(again, account.email, "another pass");
    await shown(again, "account-email");
  });
});
