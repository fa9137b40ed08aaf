// How long a connect code lives, measured from the service's answer, so that a computer
// clock set wrong neither cuts the code short nor keeps it past its end.

/** The value of the header `name`, in any case, or null without one. */
export function headerValue(headers: readonly [string, string][], name: string): string | null {
  const wanted = name.toLowerCase();
  return headers.find(([key]) => key.toLowerCase() === wanted)?.[1] ?? null;
}

/**
 * Milliseconds from the answer to the code's expiry: `expiresAt` against the service's own
 * time of the answer (its Date header), or against the local time `localNow` when the
 * answer has no readable one. Null when the expiry does not parse.
 */
export function codeLifetimeMs(
  expiresAt: string,
  serverDate: string | null,
  localNow: number,
): number | null {
  const end = Date.parse(expiresAt);
  if (Number.isNaN(end)) return null;
  const served = serverDate === null ? Number.NaN : Date.parse(serverDate);
  return end - (Number.isNaN(served) ? localNow : served);
}
