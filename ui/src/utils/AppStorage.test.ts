import { describe, expect, it } from "vitest";

import { AppStorage } from "./AppStorage";

describe("AppStorage", () => {
  it("round-trips each kind of value", () => {
    AppStorage.setBoolean("b", true);
    AppStorage.setNumber("n", 4.5);
    AppStorage.setObj("o", { a: [1] });
    AppStorage.setString("s", "plain");
    expect(localStorage.getItem("b")).toBe("true");
    expect(AppStorage.getBoolean("b", false)).toBe(true);
    expect(AppStorage.getNumber("n", 0)).toBe(4.5);
    expect(AppStorage.getObj("o", null)).toEqual({ a: [1] });
    expect(AppStorage.getString("s", "d")).toBe("plain");
    AppStorage.delete("s");
    expect(AppStorage.getString("s", "d")).toBe("d");
  });

  it.each([
    ["missing", null, "getBoolean", false],
    ["empty", "", "getObj", { d: 1 }],
    ["wrong type", '"yes"', "getBoolean", false],
    ["number as text", '"4"', "getNumber", 7],
    ["not JSON", "{broken", "getObj", { d: 1 }],
    ["not JSON boolean", "tru", "getBoolean", false],
    ["not JSON number", "1.2.3", "getNumber", 7],
  ] as const)("falls back to the default for a %s value", (_case, stored, reader, fallback) => {
    if (stored !== null) localStorage.setItem("k", stored);
    const read = (AppStorage[reader] as (key: string, d: unknown) => unknown)("k", fallback);
    expect(read).toEqual(fallback);
  });

  it("warns about a value that is not JSON instead of throwing", () => {
    localStorage.setItem("vpn.settings", "{broken");
    expect(AppStorage.getObj("vpn.settings", {})).toEqual({});
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringContaining('Ignoring stored value of "vpn.settings" that is not valid JSON:'),
      expect.any(String),
    );
  });

  it("answers the default for an empty text", () => {
    localStorage.setItem("k", "");
    expect(AppStorage.getString("k", "fallback")).toBe("fallback");
  });
});
