import { describe, expect, it } from "vitest";

import { isEmail } from "./validators";
import {
  apiChangePasswordSchema,
  apiCreateConnectCodeSchema,
  apiForgotPasswordSchema,
  apiInfosSchema,
  apiLoginSchema,
  apiRegisterSchema,
  apiResetPasswordSchema,
  userDataSchema,
  vpnLocationSchema,
  wireguardKeySchema,
} from "./schemas";

const key = "A".repeat(43) + "=";

describe("account schemas", () => {
  it.each([
    [key, true],
    ["A".repeat(42) + "==", true],
    ["A".repeat(44), true],
    ["A".repeat(41) + "===", false],
    ["A".repeat(43), false],
    ["A".repeat(45), false],
    ["A".repeat(43) + "-", false],
  ])("a WireGuard key %s is valid: %s", (text, valid) => {
    expect(wireguardKeySchema.safeParse(text).success).toBe(valid);
  });

  it("drops keys a record does not name and refuses an invalid e-mail", () => {
    const parsed = userDataSchema.parse({
      login: "123456789012",
      email: null,
      subscriptions: [],
      extra: 1,
    });
    expect(parsed).toEqual({ login: "123456789012", email: null, subscriptions: [] });
    expect(
      userDataSchema.safeParse({ login: "a", email: "not-an-address", subscriptions: [] }).success,
    ).toBe(false);
  });

  // A form that lets an address through must see it sent, and one the service names must read.
  it.each([
    ["name@example.com", true],
    ["jürgen.7@example.de", true],
    ["anna.7@example.x", true],
    ["first.last+tag@sub.example.org", true],
    ["a@b", false],
    ["a b@c.d", false],
    ["a@b@c.d", false],
    ["@b.c", false],
  ])("the forms and the requests take %j alike: %s", (email, valid) => {
    const takers = [
      isEmail(email),
      apiForgotPasswordSchema.request.safeParse({ email }).success,
      apiRegisterSchema.request.safeParse({ email, password: "password1" }).success,
      userDataSchema.safeParse({ login: "1", email, subscriptions: [] }).success,
    ];
    expect(takers).toEqual([valid, valid, valid, valid]);
  });

  it("reads the server tree at every depth", () => {
    const server = {
      type: "server",
      id: "s",
      name: "S",
      free: true,
      ip: "127.0.0.1",
      children: [],
    };
    const city = { type: "city", id: "c", name: "C", free: true, children: [server] };
    const tree = { type: "country", id: "de", name: "DE", free: true, children: [city] };
    expect(vpnLocationSchema.parse(tree)).toEqual(tree);
    const broken = { ...tree, children: [{ ...city, children: [{ ...server, free: "yes" }] }] };
    expect(vpnLocationSchema.safeParse(broken).success).toBe(false);
  });

  // Sign-in trims the password it sends; one set with outer blanks could never sign in.
  it.each([
    ["password1", true],
    ["pass word", true],
    [" password1", false],
    ["password1 ", false],
    ["password1\n", false],
    ["\u00a0password1", false],
    ["short", false],
  ])("a new password %j is sent: %s", (password, sent) => {
    const bodies = [
      apiRegisterSchema.request.safeParse({ email: "a@b.example", password }),
      apiResetPasswordSchema.request.safeParse({ token: "t", password }),
      apiChangePasswordSchema.request.safeParse({ current_password: "x", new_password: password }),
    ];
    expect(bodies.map((body) => body.success)).toEqual([sent, sent, sent]);
  });

  it("sends a current or sign-in password as typed", () => {
    expect(apiLoginSchema.request.parse({ email: "a", password: " p " }).password).toBe(" p ");
    expect(
      apiChangePasswordSchema.request.parse({
        current_password: " old ",
        new_password: "password1",
      }).current_password,
    ).toBe(" old ");
  });

  it("limits the refresh reason to 100 characters", () => {
    expect(apiInfosSchema.request.safeParse({ reason: "x".repeat(100) }).success).toBe(true);
    expect(apiInfosSchema.request.safeParse({ reason: "x".repeat(101) }).success).toBe(false);
  });

  it.each([
    ["2026-12-16T02:18:36Z", true],
    ["2026-12-16T02:18:36.528333092+00:00", true],
    ["in ten minutes", false],
    ["", false],
  ])("reads a connect code's expiry %s: %s", (expiresAt, valid) => {
    const answer = { code: "ABCD1234", expires_at: expiresAt };
    expect(apiCreateConnectCodeSchema.response.safeParse(answer).success).toBe(valid);
  });
});
