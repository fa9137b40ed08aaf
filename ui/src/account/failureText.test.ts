import { describe, expect, it } from "vitest";
import { z } from "zod";

import { ApiError } from "./ApiError";
import { failureText } from "./failureText";
import { RequestTimeoutError } from "./request";

const t = (key: string) => `t(${key})`;

describe("failureText", () => {
  it.each([
    ["the service's own text", new ApiError("Invalid credentials", 401), "Invalid credentials"],
    ["a rate limit", new ApiError("Too Many Requests", 429), "t(login.errorRateLimit)"],
    ["a service error without text", new ApiError("", 500), "t(action.failed)"],
    ["a time-out", new RequestTimeoutError(30_000), "t(common.requestTimedOut)"],
    [
      "the HTTP plugin's time-out",
      "error sending request for url (https://x/api/auth/login): operation timed out",
      "t(common.requestTimedOut)",
    ],
    [
      "the HTTP plugin's time-out while the answer came in",
      "request or response body error: operation timed out",
      "t(common.requestTimedOut)",
    ],
    [
      "the HTTP plugin's failure",
      "error sending request for url (https://x/api/auth/login): fetch failed",
      "t(common.serverUnavailable)",
    ],
    ["a thrown error", new TypeError("Failed to fetch"), "t(common.serverUnavailable)"],
    ["a refused body or answer", z.string().safeParse(1).error, "t(action.failed)"],
  ])("%s", (_name, error, text) => {
    expect(failureText(error, t, "action.failed")).toBe(text);
  });
});
