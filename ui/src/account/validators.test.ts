import { describe, expect, it } from "vitest";

import { isEmail, isLoginCode, isPasswordMatch, validatePasswordStrength } from "./validators";

describe("isLoginCode", () => {
  it.each([
    ["123456789012", true],
    ["900000000000", true],
    ["012345678901", false],
    ["12345678901", false],
    ["1234567890123", false],
    ["12345678901a", false],
    [" 123456789012", false],
    ["123456789012 ", false],
    ["١٢٣٤٥٦٧٨٩٠١٢", false],
    ["", false],
  ])("%j -> %s", (text, expected) => {
    expect(isLoginCode(text)).toBe(expected);
  });
});

describe("isEmail", () => {
  it.each([
    ["a@b.c", true],
    ["  name@example.com  ", true],
    ["first.last@sub.example.org", true],
    ["a@b", false],
    ["@b.c", false],
    ["a@.c", false],
    ["a@b.", false],
    ["a b@c.d", false],
    ["a@b@c.d", false],
    ["123456789012", false],
    ["", false],
  ])("%j -> %s", (text, expected) => {
    expect(isEmail(text)).toBe(expected);
  });
});

describe("password rules", () => {
  it("counts eight characters as long enough, and empty passwords never match", () => {
    expect(validatePasswordStrength("1234567")).toBe("too_short");
    expect(validatePasswordStrength("12345678")).toBeNull();
    expect(validatePasswordStrength("abc", 3)).toBeNull();
    expect(isPasswordMatch("secret12", "secret12")).toBe(true);
    expect(isPasswordMatch("secret12", "secret13")).toBe(false);
    expect(isPasswordMatch("", "")).toBe(false);
  });
});
