// Premium status from the user record's subscriptions: one place for the VPN
// store's session monitors, the account store's quota state and the screens.
import { readDateTime } from "@/utils/dateTexts";

import type { Subscription, UserData } from "./schemas";

const PREMIUM_STATUSES: ReadonlySet<Subscription["status"]> = new Set(["active", "pending-cancel"]);

function premiumSubscriptions(user: UserData | null | undefined): Subscription[] {
  return (user?.subscriptions ?? []).filter((s) => PREMIUM_STATUSES.has(s.status));
}

/** An active subscription, or one cancelled but still running, makes the user premium. */
export function isPremium(user: UserData | null | undefined): boolean {
  return premiumSubscriptions(user).length > 0;
}

/**
 * When the subscription ends (its end, else its next payment), or absent when it does not.
 * An auto-renewing subscription has only its next payment: it ends there unless it is renewed,
 * which only the account service can tell, so the VPN store asks it again before it ends a
 * session at that time.
 */
function endOf(subscription: Subscription): number | undefined {
  const text = subscription.date.end ?? subscription.date.next_payment;
  return text === null ? undefined : (readDateTime(text) ?? undefined);
}

/**
 * Milliseconds since 1970 at which premium ends: the latest end among the premium
 * subscriptions; absent when the user is not premium or a subscription names no end.
 */
export function subscriptionExpiresAt(user: UserData | null | undefined): number | undefined {
  const ends = premiumSubscriptions(user).map(endOf);
  if (ends.length === 0 || ends.includes(undefined)) return undefined;
  return Math.max(...(ends as number[]));
}
