import { describe, expect, it } from "vitest";
import { z } from "zod";

import { ApiError } from "@/account/ApiError";
import { RequestTimeoutError } from "@/account/request";

import { LoginForm, type LoginFormDeps } from "./LoginForm";

function serviceError(message: string, status: number): Error {
  return new ApiError(message, status);
}

/** The account store's sign-in, held open until the test settles it. */
function fakeDeps() {
  const logins: { email: string; password: string; settle(error?: unknown): Promise<void> }[] = [];
  const forgotten: string[] = [];
  const toasts: string[] = [];
  let forgotFailure: unknown = null;
  const deps: LoginFormDeps = {
    user: {
      login: (email, password) =>
        new Promise((resolve, reject) => {
          logins.push({
            email,
            password,
            settle: async (error?: unknown) => {
              if (error) reject(error);
              else resolve("token");
              await Promise.resolve();
              await Promise.resolve();
            },
          });
        }),
      forgotPassword: async (email) => {
        forgotten.push(email);
        if (forgotFailure) throw forgotFailure;
        return { message: "sent" };
      },
    },
    toast: {
      show: (type, text, title) => toasts.push(`${type} ${title}: ${text}`),
      success: (text) => toasts.push(`success ${text}`),
      error: (text) => toasts.push(`error ${text}`),
    },
    t: (key) => `t(${key})`,
  };
  const form = new LoginForm(deps);
  return {
    form,
    logins,
    forgotten,
    toasts,
    successes: () => form.signIns,
    failForgot: (error: unknown) => {
      forgotFailure = error;
    },
  };
}

describe("LoginForm rules", () => {
  it.each([
    ["name@example.com", "secret", true, true, true],
    ["  name@example.com ", "secret", true, true, true],
    ["name@example.com", "   ", false, false, true],
    ["name@example.com", "", false, false, true],
    ["123456789012", "", true, false, false],
    ["012345678901", "", false, false, false],
    ["not an address", "secret", false, false, false],
  ])(
    "%j with password %j: canSubmit %s, login button %s, needs password %s",
    (email, password, canSubmit, showLoginButton, needsPassword) => {
      const { form } = fakeDeps();
      form.setPassword(password);
      form.setEmail(email);
      expect([form.canSubmit, form.showLoginButton, form.needsPassword]).toEqual([
        canSubmit,
        showLoginButton,
        needsPassword,
      ]);
    },
  );
});

describe("LoginForm sign-in", () => {
  it("sends the address and the password trimmed, then reports success", async () => {
    const fake = fakeDeps();
    fake.form.setEmail("  name@example.com ");
    fake.form.setPassword(" secret ");
    void fake.form.login();
    expect(fake.form.isLoggingIn).toBe(true);
    expect(fake.logins.map((l) => [l.email, l.password])).toEqual([["name@example.com", "secret"]]);
    await fake.logins[0].settle();
    expect(fake.successes()).toBe(1);
    expect(fake.form.isLoggingIn).toBe(false);
  });

  it("signs in as soon as a login code is typed, with the code as both fields", () => {
    const fake = fakeDeps();
    for (const prefix of ["1", "12345", "12345678901"]) fake.form.setEmail(prefix);
    expect(fake.logins).toEqual([]);
    fake.form.setEmail("123456789012");
    expect(fake.logins.map((l) => [l.email, l.password])).toEqual([
      ["123456789012", "123456789012"],
    ]);
  });

  it("signs in once per entered code; editing it away arms it again", async () => {
    const fake = fakeDeps();
    fake.form.setEmail("123456789012");
    await fake.logins[0].settle(serviceError("Invalid code", 401));
    fake.form.setEmail("123456789012");
    expect(fake.logins).toHaveLength(1);
    fake.form.setEmail("12345678901");
    fake.form.setEmail("123456789013");
    expect(fake.logins).toHaveLength(2);
  });

  it("starts no second sign-in while one runs, even when the field changes meanwhile", async () => {
    const fake = fakeDeps();
    fake.form.setEmail("123456789012");
    fake.form.setEmail("12345678901");
    fake.form.setEmail("987654321098");
    void fake.form.login();
    expect(fake.logins).toHaveLength(1);
    await fake.logins[0].settle();
    void fake.form.login();
    expect(fake.logins.map((l) => l.email)).toEqual(["123456789012", "987654321098"]);
  });

  it("offers nothing for 12 digits that start with 0", () => {
    const fake = fakeDeps();
    fake.form.setEmail("012345678901");
    void fake.form.login();
    expect(fake.logins).toEqual([]);
  });

  const PLUGIN_FAILURE = "error sending request for url (https://x/api/auth/login): fetch failed";
  const REFUSED_ANSWER = z.object({ token: z.string() }).safeParse({}).error!;

  it.each([
    ["the service's text", serviceError("Invalid credentials", 401), "Invalid credentials"],
    [
      "the rate-limit text for a 429",
      serviceError("Too Many Requests", 429),
      "t(login.errorRateLimit)",
    ],
    ["that the service could not be reached", PLUGIN_FAILURE, "t(common.serverUnavailable)"],
    [
      "the time-out in the user's language",
      new RequestTimeoutError(30_000),
      "t(common.requestTimedOut)",
    ],
    ["the default text for an answer it cannot use", REFUSED_ANSWER, "t(login.loginFailedMessage)"],
  ])("a failed sign-in shows %s under the failure title", async (_name, error, text) => {
    const fake = fakeDeps();
    fake.form.setEmail("name@example.com");
    fake.form.setPassword("wrong");
    void fake.form.login();
    await fake.logins[0].settle(error);
    expect(fake.toasts).toEqual([`error t(login.loginFailed): ${text}`]);
    expect([fake.successes(), fake.form.isLoggingIn]).toEqual([0, false]);
  });
});

describe("LoginForm forgotten password", () => {
  it("asks once for the trimmed address and says it was sent, until the address changes", async () => {
    const fake = fakeDeps();
    fake.form.setEmail(" name@example.com ");
    expect(fake.form.forgotPasswordText).toBe("t(login.forgotPassword)");
    const sending = fake.form.handleForgotPassword();
    expect(fake.form.forgotPasswordText).toBe("t(login.forgotPasswordSending)");
    await sending;
    expect(fake.form.forgotPasswordText).toBe("t(login.forgotPasswordSent)");
    await fake.form.handleForgotPassword();
    expect(fake.forgotten).toEqual(["name@example.com"]);
    expect(fake.toasts).toEqual(["success t(login.forgotPasswordSuccess)"]);
    fake.form.setEmail("name@example.co");
    expect(fake.form.resetSent).toBe(false);
  });

  it.each([
    ["a rate limit", serviceError("Too many requests", 429), "t(login.errorRateLimit)"],
    ["another service error", serviceError("No such user", 404), "No such user"],
    [
      "a network failure",
      "error sending request for url (x): fetch failed",
      "t(common.serverUnavailable)",
    ],
    ["an answer it cannot use", z.string().safeParse(1).error!, "t(login.forgotPasswordError)"],
  ])("%s shows its text and keeps it as the form's error", async (_name, error, text) => {
    const fake = fakeDeps();
    fake.failForgot(error);
    fake.form.setEmail("name@example.com");
    await fake.form.handleForgotPassword();
    expect(fake.toasts).toEqual([`error ${text}`]);
    expect([fake.form.error, fake.form.isSendingReset, fake.form.resetSent]).toEqual([
      text,
      false,
      false,
    ]);
  });

  it("asks nothing without a valid address", async () => {
    const fake = fakeDeps();
    fake.form.setEmail("123456789012");
    await fake.form.handleForgotPassword();
    expect(fake.forgotten).toEqual([]);
  });
});
