import { describe, expect, it } from "vitest";

import { answerForLog, cutForLog, LOG_TEXT_LIMIT } from "./logText";

describe("cutForLog", () => {
  it.each([
    ["a short text", "abc", "abc"],
    ["one at the bound", "x".repeat(LOG_TEXT_LIMIT), "x".repeat(LOG_TEXT_LIMIT)],
    [
      "one over it",
      "x".repeat(LOG_TEXT_LIMIT + 1),
      `${"x".repeat(LOG_TEXT_LIMIT)}… (1 more characters)`,
    ],
    [
      "one that would split a character in two",
      `${"x".repeat(LOG_TEXT_LIMIT - 1)}😀${"y".repeat(9)}`,
      `${"x".repeat(LOG_TEXT_LIMIT - 1)}… (11 more characters)`,
    ],
  ])("keeps %s whole or says what it left out", (_name, text, shown) => {
    expect(cutForLog(text)).toBe(shown);
  });
});

describe("answerForLog", () => {
  it("redacts before it cuts, so no start of a secret is left at the cut", () => {
    const text = `${"x".repeat(LOG_TEXT_LIMIT - 12)}{"token":"${"s".repeat(50)}"}`;
    const line = answerForLog(text);
    expect(line).not.toContain("sss");
    expect(line.length).toBeLessThanOrEqual(LOG_TEXT_LIMIT + 30);
  });
});
