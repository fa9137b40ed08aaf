// The enabling and checking rules of the password forms.
import { describe, expect, it } from "vitest";

import { assignEmailRequest, canAssignEmail } from "./assign-email/rules";
import { canSubmitChangePassword, changePasswordProblem } from "./change-password/rules";
import { canResetPassword, resetPasswordErrors } from "./reset-password/rules";

describe("assign e-mail", () => {
  it.each([
    ["a@b.co", "password1", "password1", true],
    ["  a@b.co ", "password1", "password1", true],
    ["a@b", "password1", "password1", false],
    ["a@b.co", "short", "short", false],
    ["a@b.co", "password1", "password2", false],
    ["a@b.co", "        ", "        ", false],
    ["", "password1", "password1", false],
    // Sign-in trims the password: one set with outer blanks could not sign in.
    ["a@b.co", " password1", " password1", false],
    ["a@b.co", "password1\t", "password1\t", false],
    ["a@b.co", "pass word1", "pass word1", true],
  ])("%j / %j / %j enables the button: %s", (email, password, confirm, expected) => {
    expect(canAssignEmail({ email, password, confirm })).toBe(expected);
  });

  it("sends the address trimmed and the password as typed", () => {
    expect(
      assignEmailRequest({ email: "  a@b.co\t", password: "pass  word", confirm: "pass  word" }),
    ).toEqual({ email: "a@b.co", password: "pass  word" });
  });
});

describe("change password", () => {
  it("enables the button once all three fields hold more than blanks", () => {
    expect(canSubmitChangePassword({ current: "a", next: "b", confirm: "c" })).toBe(true);
    expect(canSubmitChangePassword({ current: "a", next: " ", confirm: "c" })).toBe(false);
  });

  it.each([
    [" ", "newpassword", "newpassword", "changePassword.errorCurrentRequired"],
    ["current1", " ", " ", "changePassword.errorNewRequired"],
    ["current1", "short", "short", "validation.passwordMinLength"],
    ["current1", " newpassword", " newpassword", "validation.passwordOuterBlanks"],
    ["current1", "newpassword ", "newpassword ", "validation.passwordOuterBlanks"],
    [" current1 ", "new password", "new password", null],
    ["current1", "newpassword", "newpassworx", "changePassword.errorNoMatch"],
    ["samepassword", "samepassword", "samepassword", "changePassword.errorSamePassword"],
    ["current1", "newpassword", "newpassword", null],
  ])("%j -> %j / %j gives %s", (current, next, confirm, key) => {
    expect(changePasswordProblem({ current, next, confirm })?.key ?? null).toBe(key);
  });

  it("names the minimum length for a short password", () => {
    expect(changePasswordProblem({ current: "a", next: "b", confirm: "b" })?.options).toEqual({
      minLength: 8,
    });
  });
});

describe("reset password", () => {
  it.each([
    ["tok", "newpassword", "newpassword", true],
    ["  ", "newpassword", "newpassword", false],
    ["tok", "short", "short", false],
    ["tok", "newpassword", "newpassworx", false],
    ["tok", " newpassword", " newpassword", false],
    ["tok", "new password", "new password", true],
  ])("token %j, %j / %j enables the button: %s", (token, password, confirm, expected) => {
    expect(canResetPassword({ token, password, confirm })).toBe(expected);
  });

  it("shows the errors only once a field holds something", () => {
    const errors = (password: string, confirm: string) =>
      resetPasswordErrors({ token: "t", password, confirm });
    expect(errors("", "")).toEqual({ password: null, confirm: null });
    expect(errors("short", "")).toEqual({
      password: "resetPassword.passwordTooShort",
      confirm: null,
    });
    expect(errors("longenough", "longenougx")).toEqual({
      password: null,
      confirm: "resetPassword.passwordsNoMatch",
    });
    expect(errors("longenough ", "")).toEqual({
      password: "validation.passwordOuterBlanks",
      confirm: null,
    });
  });
});
