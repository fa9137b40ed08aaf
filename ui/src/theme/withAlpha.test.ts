import { expect, it } from "vitest";

import { withAlpha } from "./withAlpha";

it.each([
  ["#d90007", "20", "#d9000720"],
  ["rgba(255, 255, 255, 0.85)", "20", "rgba(255, 255, 255, 0.13)"],
  ["rgb(1,2,3)", "80", "rgba(1, 2, 3, 0.5)"],
  ["red", "20", "red"],
])("%s with alpha %s is %s", (color, alpha, expected) => {
  expect(withAlpha(color, alpha)).toBe(expected);
});
