import { describe, expect, it } from "vitest";

import { deepEqual } from "./deepEqual";

describe("deepEqual", () => {
  it.each([
    [1, 1, true],
    ["a", "b", false],
    [{ a: [1, { b: 2 }] }, { a: [1, { b: 2 }] }, true],
    [{ a: [1, 2] }, { a: [2, 1] }, false],
    [{ a: 1 }, { a: 1, b: undefined }, false],
    [{ a: undefined }, { b: undefined }, false],
    [null, {}, true],
    [null, { a: 1 }, false],
    [{ a: null }, { a: 0 }, false],
  ])("%j vs %j: %s", (a, b, equal) => {
    expect(deepEqual(a, b)).toBe(equal);
    expect(deepEqual(b, a)).toBe(equal);
  });
});
