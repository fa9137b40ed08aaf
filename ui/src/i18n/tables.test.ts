import { describe, expect, it } from "vitest";

import { de_DE, en_US, tr_TR } from "./index";

function leaves(node: object, prefix = ""): [string, unknown][] {
  return Object.entries(node).flatMap(([key, value]) =>
    value !== null && typeof value === "object"
      ? leaves(value, `${prefix}${key}.`)
      : [[`${prefix}${key}`, value] as [string, unknown]],
  );
}

const en = leaves(en_US);

describe("translation tables", () => {
  it("holds 418 keys, all texts", () => {
    expect(en).toHaveLength(418);
    for (const [, value] of en) expect(typeof value).toBe("string");
  });

  it.each([
    ["de_DE", de_DE],
    ["tr_TR", tr_TR],
  ])("%s has the same keys in the same order, each with a text", (_name, table) => {
    const other = leaves(table);
    expect(other.map(([key]) => key)).toEqual(en.map(([key]) => key));
    for (const [key, value] of other) {
      expect(typeof value, key).toBe("string");
      expect((value as string).length, key).toBeGreaterThan(0);
    }
  });

  it.each([
    ["de_DE", de_DE],
    ["tr_TR", tr_TR],
  ])("%s uses the same placeholders as English", (_name, table) => {
    const placeholders = (text: unknown) =>
      [...String(text).matchAll(/%\{(\w+)\}/g)].map((m) => m[1]).sort();
    const other = new Map(leaves(table));
    for (const [key, value] of en)
      expect(placeholders(other.get(key)), key).toEqual(placeholders(value));
  });

  it.each([
    ["settings", 68],
    ["cities", 61],
    ["vpn", 32],
    ["premium", 31],
    ["account", 30],
    ["changePassword", 22],
    ["login", 20],
    ["assignEmail", 19],
    ["resetPassword", 18],
    ["killSwitch", 15],
    ["speedtest", 15],
    ["tray", 15],
    ["daemonInstall", 15],
    ["diagnostics", 14],
    ["common", 14],
    ["appUpdate", 12],
    ["freeUsageExceeded", 8],
    ["update", 5],
    ["language", 2],
    ["validation", 2],
  ])("group %s has %i keys", (group, size) => {
    expect(en.filter(([key]) => key.startsWith(`${group}.`))).toHaveLength(size);
  });

  it("keeps the quoted product texts", () => {
    expect(en_US.login.welcomeHeader).toBe("Welcome to ZUVO");
    expect(de_DE.login.welcomeHeader).toBe("Willkommen bei ZUVO");
    expect(tr_TR.login.welcomeHeader).toBe("ZUVO'ya Hoş Geldin");
    expect(tr_TR.tray.disconnectFrom).toBe("Bağlantıyı kes:");
    expect(de_DE.cities.Ljubljana).toBe("Laibach");
    expect(tr_TR.cities["Mexico City"]).toBe("Meksiko");
    expect(en_US.vpn.location.noResults).toBe("No results");
  });
});
