import { describe, expect, it } from "vitest";

import { isPremium, subscriptionExpiresAt } from "./premium";
import type { Subscription, UserData } from "./schemas";

function subscription(
  status: Subscription["status"],
  end: string | null,
  nextPayment: string | null = null,
): Subscription {
  return {
    status,
    date: { start: null, next_payment: nextPayment, cancelled: null, end },
    product: null,
  };
}

function user(...subscriptions: Subscription[]): UserData {
  return { login: "123456789012", email: null, subscriptions };
}

describe("premium status", () => {
  it.each([
    ["no user", null, false, undefined],
    ["no subscription", user(), false, undefined],
    ["an expired one", user(subscription("expired", "2026-01-01T00:00:00Z")), false, undefined],
    [
      "an active one ending",
      user(subscription("active", "2027-01-01T00:00:00Z")),
      true,
      Date.parse("2027-01-01T00:00:00Z"),
    ],
    [
      "a running one until its next payment",
      user(subscription("pending-cancel", null, "2027-02-01T00:00:00Z")),
      true,
      Date.parse("2027-02-01T00:00:00Z"),
    ],
    ["an active one without dates", user(subscription("active", null)), true, undefined],
    [
      "the later of two",
      user(
        subscription("active", "2027-01-01T00:00:00Z"),
        subscription("active", "2027-03-01T00:00:00Z"),
        subscription("cancelled", "2028-01-01T00:00:00Z"),
      ),
      true,
      Date.parse("2027-03-01T00:00:00Z"),
    ],
    ["an unreadable date", user(subscription("active", "soon")), true, undefined],
    // Date.parse reads these as 2000-01-01 and 2026-01-01: a session ended at once.
    ["a number for a date", user(subscription("active", "0")), true, undefined],
    ["a year for a date", user(subscription("active", "2026")), true, undefined],
    ["a next payment that is no date", user(subscription("active", null, "0")), true, undefined],
  ])("%s", (_name, record, premium, expiresAt) => {
    expect(isPremium(record)).toBe(premium);
    expect(subscriptionExpiresAt(record)).toBe(expiresAt);
  });
});
