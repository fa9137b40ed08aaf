import { describe, expect, it } from "vitest";

import { I18nStore } from "@/stores/I18nStore";

import { buildLocationMap } from "./locations";
import { getEndpoints, rankServers, type ServerChoiceInput } from "./serverChoice";
import { city, country, sampleTree, server } from "./testData";

const names = new I18nStore();

function choose(overrides: Partial<ServerChoiceInput> & { tree?: ReturnType<typeof sampleTree> }) {
  const { tree = sampleTree(), ...rest } = overrides;
  return getEndpoints({
    locations: buildLocationMap(tree),
    names,
    id: null,
    stickyId: null,
    hasPremium: false,
    latency: () => undefined,
    ...rest,
  });
}

/** A random source that answers the given values in turn. */
function sequence(...values: number[]) {
  let i = 0;
  return () => values[i++ % values.length];
}

describe("getEndpoints", () => {
  it("describes the chosen server with display names", () => {
    const choice = choose({ id: "de-fra-2" });
    expect(choice?.endpoints).toMatchObject({
      id: "de-fra-2",
      label: "Germany, Frankfurt, de-fra-2",
      flag: "DE",
      country: { id: "de" },
      city: { id: "de-fra" },
      server: { id: "de-fra-2" },
      ping: 0,
    });
    expect(choice?.pathText).toBe("de/de-fra/de-fra-2");
    names.setLanguage("de_DE");
    expect(choose({ id: "at-vie-1" })?.endpoints.label).toBe("Österreich, Wien, at-vie-1");
    names.setLanguage("en_US");
  });

  const FREE = ["de-fra-1", "de-fra-2", "at-vie-1"];
  it.each([
    // A premium server alone in its city: the free servers of its country.
    ["a premium server", "de-ber-1", ["de-fra-1", "de-fra-2"]],
    ["a free server", "de-fra-2", ["de-fra-2"]],
    ["a city", "de-fra", ["de-fra-1", "de-fra-2"]],
    ["a country", "at", ["at-vie-1"]],
    ["an unknown id", "xx", FREE],
    ["automatic", null, FREE],
  ])("selection of %s (%s) chooses among %j", (_what, id, allowed) => {
    for (let i = 0; i < 20; i++) expect(allowed).toContain(choose({ id })!.endpoints.server!.id);
  });

  it("falls back from a premium server to its city's free servers first", () => {
    const tree = [
      country("de", "DE", [
        city("de-fra", "Frankfurt", [
          server("p", "127.0.0.9", { free: false }),
          server("f", "127.0.0.8"),
        ]),
      ]),
      country("at", "AT", [city("at-vie", "Vienna", [server("v", "127.0.0.7")])]),
    ];
    for (let i = 0; i < 10; i++) expect(choose({ tree, id: "p" })!.endpoints.server!.id).toBe("f");
  });

  it("a city id not in the list selects its country, and the endpoints carry the country id", () => {
    const choice = choose({ id: "at-grz" });
    expect(choice?.endpoints.id).toBe("at");
    expect(choice?.endpoints.server?.id).toBe("at-vie-1");
  });

  it("keeps the sticky server while the selection covers it", () => {
    expect(choose({ stickyId: "de-fra-2" })).toMatchObject({
      endpoints: { server: { id: "de-fra-2" } },
      sticky: true,
    });
    expect(choose({ id: "de", stickyId: "de-fra-2" })?.endpoints.server?.id).toBe("de-fra-2");
    expect(choose({ id: "de-fra", stickyId: "de-fra-2" })?.endpoints.server?.id).toBe("de-fra-2");
    // Another country, another city, or a selected server: the sticky id is ignored.
    expect(choose({ id: "at", stickyId: "de-fra-2" })).toMatchObject({
      endpoints: { server: { id: "at-vie-1" } },
      sticky: false,
    });
    const tree = sampleTree();
    tree[0].children[1].children.push(server("de-ber-2", "127.0.1.4"));
    expect(choose({ tree, id: "de-ber", stickyId: "de-fra-2" })?.endpoints.server?.id).toBe(
      "de-ber-2",
    );
    expect(choose({ id: "de-fra-1", stickyId: "de-fra-2" })?.endpoints.server?.id).toBe("de-fra-1");
    expect(choose({ stickyId: "gone" })?.sticky).toBe(false);
  });

  it("a sticky server that is no longer free gives way", () => {
    const chosen = choose({ id: "de", stickyId: "de-ber-1" })!;
    expect(["de-fra-1", "de-fra-2"]).toContain(chosen.endpoints.server!.id);
    expect(chosen.sticky).toBe(false);
  });

  it("ranks by 50 ms bucket: 12 ms beats 55 ms; 12 and 48 ms share a bucket", () => {
    const tree = [
      country("de", "DE", [
        city("de-fra", "Frankfurt", [server("a", "127.0.0.1"), server("b", "127.0.0.2")]),
      ]),
    ];
    const chosenWith = (latencies: Record<string, number>, random: () => number) =>
      choose({ tree, latency: (id) => latencies[id], random })!.endpoints.server!.id;
    expect(chosenWith({ a: 55, b: 12 }, sequence(0.1, 0.9))).toBe("b");
    expect(chosenWith({ a: 55, b: 12 }, sequence(0.9, 0.1))).toBe("b");
    expect(chosenWith({ a: 48, b: 12 }, sequence(0.1, 0.9))).toBe("a");
    expect(chosenWith({ a: 48, b: 12 }, sequence(0.9, 0.1))).toBe("b");
  });

  it("premium servers are excluded everywhere; no free server at all gives null", () => {
    const premium = [
      country("de", "DE", [
        city("de-fra", "Frankfurt", [server("p", "127.0.0.9", { free: false })]),
      ]),
    ];
    expect(choose({ tree: premium })).toBeNull();
    expect(choose({ tree: premium, id: "p" })).toBeNull();
    expect(choose({ tree: premium, hasPremium: true })?.endpoints.server?.id).toBe("p");
    expect(choose({ tree: [] })).toBeNull();
  });

  it("skips servers without an IPv4 address", () => {
    const tree = [
      country("de", "DE", [
        city("de-fra", "Frankfurt", [
          server("v6", null, { ipv6: "2001:db8::1" }),
          server("v4", "127.0.0.1"),
        ]),
      ]),
    ];
    for (let i = 0; i < 10; i++)
      expect(choose({ tree, id: "v6" })?.endpoints.server?.id).toBe("v4");
  });
});

describe("rankServers", () => {
  const latencies: Record<string, number | null | undefined> = {
    fast1: 10,
    fast2: 40,
    mid: 75,
    slow: 160,
    failed: null,
    unknown: undefined,
  };
  const items = Object.keys(latencies);

  it("orders measured servers by bucket whatever the draw, with the others anywhere", () => {
    const bucketOf = (id: string) => Math.floor((latencies[id] as number) / 50);
    const seen = new Set<string>();
    let seed = 7;
    const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    for (let round = 0; round < 200; round++) {
      const ranked = rankServers(items, (id) => latencies[id], random);
      expect([...ranked].sort()).toEqual([...items].sort());
      const measured = ranked.filter((id) => typeof latencies[id] === "number");
      const buckets = measured.map(bucketOf);
      expect(buckets).toEqual([...buckets].sort((a, b) => a - b));
      seen.add(ranked.join(","));
    }
    // Ties and unmeasured servers do move between draws.
    expect(seen.size).toBeGreaterThan(10);
  });

  it("draws one key per server, so the sort sees a consistent order", () => {
    let draws = 0;
    rankServers(
      items,
      (id) => latencies[id],
      () => (draws++, 0.5),
    );
    expect(draws).toBe(items.length);
  });
});
