import { describe, expect, it } from "vitest";

import { routePathOf } from "./startPath";

describe("routePathOf", () => {
  it.each([
    ["/index.html", "/"],
    ["/sub/index.html", "/sub/"],
    ["/", "/"],
    ["/settings", "/settings"],
    ["/index.htm", "/index.htm"],
  ])("%s starts the routes at %s", (pathname, expected) => {
    expect(routePathOf(pathname)).toBe(expected);
  });
});
