// How long a connect code lives, measured from the service's answer, so that a computer
// clock set wrong neither cuts the code short nor keeps it past its end.
import { readDateTime, readHttpDate } from "@/utils/dateTexts";

/** The value of the header `name`, in any case, or null without one. */
export function headerValue(headers: readonly [string, string][], name: string): string | null {
  const wanted = name.toLowerCase();
  return headers.find(([key]) => key.toLowerCase() === wanted)?.[1] ?? null;
}

/**
 * Milliseconds from the answer to the code's expiry: `expiresAt` against the service's own
 * time of the answer (its Date header), or against the local time `localNow` when the
 * answer has no header that is an HTTP-date. Null when the expiry is no date and time.
 */
export function codeLifetimeMs(
  expiresAt: string,
  serverDate: string | null,
  localNow: number,
): number | null {
  const end = readDateTime(expiresAt);
  if (end === null) return null;
  const served = serverDate === null ? null : readHttpDate(serverDate, localNow);
  return end - (served ?? localNow);
}
