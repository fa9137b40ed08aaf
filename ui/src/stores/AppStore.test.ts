import { describe, expect, it, vi } from "vitest";

import { AppStore } from "./AppStore";
import { LogStore } from "./LogStore";

describe("AppStore", () => {
  it("creates the installation id once and keeps it", () => {
    const first = new AppStore().uuid;
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new AppStore().uuid).toBe(first);
  });

  it("keeps the first time of a tracking id", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1000);
    const store = new AppStore();
    await store.init();
    await store.onInfoUpdate({ app: { trackingId: "t1" } });
    vi.spyOn(Date, "now").mockReturnValue(2000);
    await store.onInfoUpdate({ app: { trackingId: "t1" } });
    expect(store.trackingIds).toEqual({ t1: 1000 });
    expect(JSON.parse(localStorage.getItem("app.trackingIds")!)).toEqual({ t1: 1000 });
  });

  it("records a store review id once", async () => {
    const log = new LogStore({ type: "main" });
    await log.init();
    const store = new AppStore();
    await store.onInfoUpdate({ app: { storeReview: { id: "r1" } } });
    await store.onInfoUpdate({ app: { storeReview: { id: "r1" } } });
    expect(JSON.parse(localStorage.getItem("app.storeReviews")!)).toEqual(["r1"]);
    expect(log.logs.map((e) => e.message)).toEqual([
      "Store review is not available",
      "Store review with ID r1 already done",
    ]);
  });
});
