// The account and premium screens against tools/fake-account-service, through the
// fake bridge's HTTP forwarding. Every test opens its own page (a device of its own)
// at the route it needs; the service keeps its accounts for the whole file, so each
// test makes the accounts it uses. The pictures of the screens are account-pictures'.
import { describe, expect, it } from "vitest";

import {
  ROUTES,
  accountPages,
  calls,
  count,
  press,
  publicKey,
  shown,
  signInWithEmail,
  text,
  toasts,
  type,
  uniqueEmail,
  visible,
} from "./accountPages";
import { fakeAccountServiceForFile, pageSession } from "./harness";

const service = fakeAccountServiceForFile();
const session = pageSession();
const { open, api, emailAccount, guestAccount, paths, requestCount, lastCode } = accountPages(
  session,
  service,
);

describe("sign-in", () => {
  it("signs in with an e-mail address given with blanks, then signs out to a new guest", async () => {
    const account = await emailAccount("ann");
    const page = await open(ROUTES.account);
    const before = await requestCount();
    await signInWithEmail(page, `  ${account.email} `, account.password);
    await shown(page, "account-email");
    expect(await text(page, "account-email")).toBe(account.email);
    expect(await paths(before)).toContain("/api/auth/login");

    // The fake VPN service now hands out a key, so the sign-out can register a new guest.
    const key = publicKey();
    await page.page.evaluate((k) => {
      (
        window as unknown as { __ZUVO__: { model: { publicKey: string } } }
      ).__ZUVO__.model.publicKey = k;
    }, key);
    const atSignOut = await requestCount();
    await press(page, "account-sign-out");
    await shown(page, "account-login-code");
    expect(await text(page, "account-login-code")).toMatch(/^[1-9][0-9]{11}$/);
    expect(await count(page, "account-email")).toBe(0);
    const afterSignOut = await paths(atSignOut);
    const loggedOut = afterSignOut.indexOf("/api/auth/logout");
    expect(loggedOut).toBeGreaterThanOrEqual(0);
    expect(afterSignOut.indexOf("/api/devices/register")).toBeGreaterThan(loggedOut);
  });

  it("signs in as soon as a 12-digit login code is typed, once", async () => {
    const guest = await guestAccount();
    const page = await open(ROUTES.login);
    await shown(page, "login-identifier");
    const before = await requestCount();
    await visible(page, "login-identifier").pressSequentially(guest.login);
    await shown(page, "account-login-code");
    expect(await text(page, "account-login-code")).toBe(guest.login);
    expect(await count(page, "login-submit")).toBe(0);
    expect((await paths(before)).filter((p) => p === "/api/auth/login")).toHaveLength(1);
  });

  it("shows the service's text for a wrong password", async () => {
    const account = await emailAccount("bob");
    const page = await open(ROUTES.login);
    await signInWithEmail(page, account.email, "not-the-password");
    await expect.poll(() => toasts(page)).toContain("Login failed: Invalid credentials");
    expect(await visible(page, "login-identifier").isVisible()).toBe(true);
  });

  it("opening the sign-in while signed in goes to the account", async () => {
    const account = await emailAccount("cid");
    const page = await open(ROUTES.login, { token: account.token });
    await shown(page, "account-email");
    expect(await text(page, "account-email")).toBe(account.email);
  });
});

describe("passwords", () => {
  it("sends a reset mail, then resets with the mailed token and is signed in", async () => {
    const account = await emailAccount("dee");
    const page = await open(ROUTES.login);
    await shown(page, "login-identifier");
    await type(page, "login-identifier", account.email);
    await press(page, "login-forgot-password");
    await expect.poll(() => toasts(page)).toContain("we have sent you a link");
    expect(await text(page, "login-forgot-password")).toBe("E-mail sent");

    const { token } = await service().control<{ token: string }>("reset-token", {
      email: account.email,
    });
    const reset = await open(`${ROUTES.resetPassword}?token=${encodeURIComponent(token)}`);
    await shown(reset, "reset-password-new");
    expect(await count(reset, "reset-password-token")).toBe(0);
    await type(reset, "reset-password-new", "short");
    await expect.poll(() => reset.page.innerText("body")).toContain("at least 8 characters");
    expect(await visible(reset, "reset-password-submit").isDisabled()).toBe(true);
    await type(reset, "reset-password-new", "brand-new-pass");
    await type(reset, "reset-password-confirm", "brand-new-pass");
    await press(reset, "reset-password-submit");
    await expect.poll(() => toasts(reset)).toContain("Success: Your password has been reset.");
    await shown(reset, "account-email");
    await api("/auth/login", { email: account.email, password: "brand-new-pass" });
  });

  it("a typed reset token that the service refuses shows its text", async () => {
    const page = await open(ROUTES.resetPassword);
    await type(page, "reset-password-token", "  not-a-token  ");
    await type(page, "reset-password-new", "brand-new-pass");
    await type(page, "reset-password-confirm", "brand-new-pass");
    const before = await requestCount();
    await press(page, "reset-password-submit");
    await expect.poll(() => toasts(page)).toContain("Error: Invalid or expired reset token");
    expect(await paths(before)).toEqual(["/api/reset-password"]);
  });

  it("a rate-limited reset request says to wait", async () => {
    const account = await emailAccount("eve");
    const page = await open(ROUTES.login);
    await shown(page, "login-identifier");
    await type(page, "login-identifier", account.email);
    await service().control("fault", { kind: "status", status: 429, path: "/forgot-password" });
    await press(page, "login-forgot-password");
    await expect.poll(() => toasts(page)).toContain("Too many attempts.");
  });

  it("changes the password, refusing the same one without asking the service", async () => {
    const account = await emailAccount("fay");
    const page = await open(ROUTES.account, { token: account.token });
    await shown(page, "account-change-password");
    await press(page, "account-change-password");
    await shown(page, "change-password-current");
    await type(page, "change-password-current", account.password);
    await type(page, "change-password-new", account.password);
    await type(page, "change-password-confirm", account.password);
    const before = await requestCount();
    await press(page, "change-password-submit");
    await expect.poll(() => toasts(page)).toContain("must differ from the current one");
    expect(await paths(before)).toEqual([]);

    await type(page, "change-password-new", "another-pass");
    await type(page, "change-password-confirm", "another-pass");
    await press(page, "change-password-submit");
    await expect.poll(() => toasts(page)).toContain("Your password has been changed.");
    await shown(page, "account-email");
    await api("/auth/login", { email: account.email, password: "another-pass" });
  });
});

describe("guest account", () => {
  it("shows and copies the login code, and takes an e-mail address and password", async () => {
    const page = await open(ROUTES.account, { publicKey: publicKey() });
    await shown(page, "account-login-code");
    const code = await text(page, "account-login-code");
    await press(page, "account-copy-login-code");
    await expect.poll(() => toasts(page)).toContain("Login code copied");
    expect(await page.page.evaluate(() => navigator.clipboard.readText())).toBe(code);
    expect(await count(page, "account-change-password")).toBe(0);

    await press(page, "account-add-email");
    await shown(page, "assign-email-email");
    const email = uniqueEmail("guest");
    await type(page, "assign-email-email", ` ${email} `);
    await type(page, "assign-email-new", "guest-pass");
    await type(page, "assign-email-confirm", "guest-pass-x");
    expect(await visible(page, "assign-email-submit").isDisabled()).toBe(true);
    await type(page, "assign-email-confirm", "guest-pass");
    await press(page, "assign-email-submit");
    await expect.poll(() => toasts(page)).toContain("Your e-mail address has been added.");
    await shown(page, "account-email");
    expect(await text(page, "account-email")).toBe(email);
    await api("/auth/login", { email, password: "guest-pass" });
  });
});

describe("premium", () => {
  it("buys premium through a connect code: products page, payment, token adopted", async () => {
    const page = await open(ROUTES.premium, { publicKey: publicKey() });
    await shown(page, "premium-status");
    await expect.poll(() => text(page, "premium-status")).toBe("Free plan");
    await press(page, "premium-get");
    await shown(page, "connect-code");
    const code = await lastCode();
    expect(await text(page, "connect-code")).toBe(`Your connect code: ${code}`);
    expect(await text(page, "connect-code-status")).toBe("Waiting for payment...");
    const opened = (await calls(page)).filter((c) => c.cmd === "plugin:shell|open");
    expect(opened.map((c) => c.args.path)).toEqual([
      `${service().url}/products?code=${encodeURIComponent(code)}`,
    ]);
    // Signed in as a guest, the page attaches the new code to its account at once.
    await expect.poll(() => paths()).toContain("/api/connect-code/connect");

    await service().control("connect-code", { code, status: "paid" });
    await expect
      .poll(() => toasts(page), { timeout: 10_000 })
      .toContain("Your account is connected.");
    await shown(page, "premium-already");
    expect(await text(page, "premium-status")).toBe("Premium active");
    expect(await count(page, "connect-code-panel")).toBe(0);
    const token = await page.page.evaluate(
      () =>
        (window as unknown as { __ZUVO__: { model: { secrets: Record<string, string> } } }).__ZUVO__
          .model.secrets["user.token"],
    );
    const status = await api<{ status: string; token?: string }>("/connect-code/status", { code });
    expect(status.token).toBe(token);
  });

  it("cancel forgets the code and stops asking", async () => {
    const page = await open(ROUTES.premium, { publicKey: publicKey() });
    await shown(page, "premium-get");
    // The big round button of the home tab stays off the screens stacked on it.
    expect(await page.page.locator("#main-button-click-target").count()).toBe(0);
    await press(page, "premium-get");
    await shown(page, "connect-code-panel");
    await press(page, "connect-code-cancel");
    await expect.poll(() => count(page, "connect-code-panel")).toBe(0);
    const after = await requestCount();
    await page.page.waitForTimeout(2_500);
    expect((await paths(after)).filter((p) => p === "/api/connect-code/status")).toEqual([]);
  });
});

describe("an address the forms let through", () => {
  // The first two were refused by the requests once, though the forms took them.
  const ADDRESSES: [string, (local: string) => string][] = [
    ["with an umlaut", (local) => `jürgen.${local}@example.de`],
    ["with a one-letter top-level domain", (local) => `anna.${local}@example.x`],
    ["plain", (local) => `plain.${local}@example.com`],
  ];
  const address = (make: (local: string) => string) => make(uniqueEmail("n").split("@")[0]);

  it.each(ADDRESSES)("%s is added to a guest account", async (_name, make) => {
    const email = address(make);
    const page = await open(ROUTES.account, { publicKey: publicKey() });
    await shown(page, "account-add-email");
    await press(page, "account-add-email");
    await shown(page, "assign-email-email");
    await type(page, "assign-email-email", email);
    await type(page, "assign-email-new", "guest-pass");
    await type(page, "assign-email-confirm", "guest-pass");
    await press(page, "assign-email-submit");
    await expect.poll(() => toasts(page)).toContain("Your e-mail address has been added.");
    await shown(page, "account-email");
    expect(await text(page, "account-email")).toBe(email);
  });

  it.each(ADDRESSES)("%s gets its reset mail", async (_name, make) => {
    const email = address(make);
    await service().control("account", { email, password: "password1" });
    const page = await open(ROUTES.login);
    await shown(page, "login-identifier");
    await type(page, "login-identifier", email);
    const before = await requestCount();
    await press(page, "login-forgot-password");
    await expect.poll(() => toasts(page)).toContain("we have sent you a link");
    expect(await paths(before)).toEqual(["/api/forgot-password"]);
    expect(await service().control("reset-token", { email })).toHaveProperty("token");
  });
});

describe("locked group", () => {
  it("is reached by its route and signs in through its own form", async () => {
    const account = await emailAccount("gus");
    const page = await open(ROUTES.locked);
    await shown(page, "screen-locked");
    await press(page, "locked-purchase");
    await expect
      .poll(async () =>
        (await calls(page)).filter((c) => c.cmd === "plugin:shell|open").map((c) => c.args.path),
      )
      .toEqual([`${service().url}/products`]);
    await press(page, "locked-login");
    await signInWithEmail(page, account.email, account.password);
    await shown(page, "screen-locked");
    await expect.poll(() => count(page, "locked-login")).toBe(0);
  });
});
