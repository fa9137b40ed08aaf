// What the user is told when an account request fails: the service's own text where it
// gave one, else a text in the user's language that says what to do.
import { ZodError } from "zod";

import { ApiError } from "./ApiError";
import { RequestTimeoutError } from "./request";

/** How the shell's HTTP plugin says it ran out of time: its limit runs beside the page's. */
const pluginTimeout = /: operation timed out$/;

/**
 * The text for a failed account request. `fallbackKey` names the action's own text, for
 * an answer that says nothing usable and for input the client refused before sending.
 */
export function failureText(
  error: unknown,
  t: (key: string) => string,
  fallbackKey: string,
): string {
  if (error instanceof ApiError) {
    if (error.status === 429) return t("login.errorRateLimit");
    return error.error || t(fallbackKey);
  }
  if (error instanceof RequestTimeoutError || pluginTimeout.test(String(error))) {
    return t("common.requestTimedOut");
  }
  if (error instanceof ZodError) return t(fallbackKey);
  // The HTTP plugin failed: no connection, no name, refused, reset.
  return t("common.serverUnavailable");
}
