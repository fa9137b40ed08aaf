import { beforeEach, describe, expect, it, vi } from "vitest";

import { ToastQueue } from "./ToastQueue";

beforeEach(() => {
  vi.useFakeTimers();
});

describe("ToastQueue", () => {
  it("dismisses a toast after 5 s, or after its own duration", () => {
    const queue = new ToastQueue();
    queue.show({ type: "info", text: "a" });
    queue.show({ type: "info", text: "b", duration: 1000 });
    vi.advanceTimersByTime(1000);
    expect(queue.entries.map((e) => e.text)).toEqual(["a"]);
    vi.advanceTimersByTime(3999);
    expect(queue.entries).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(queue.entries).toHaveLength(0);
  });

  it("folds the same toast three times into one with count 2, gone 5 s after the third", () => {
    const queue = new ToastQueue();
    queue.show({ type: "error", title: "", text: "boom" });
    queue.show({ type: "info", title: "", text: "other" });
    vi.advanceTimersByTime(2000);
    queue.show({ type: "error", title: "", text: "boom" });
    vi.advanceTimersByTime(2000);
    queue.show({ type: "error", title: "", text: "boom" });
    expect(queue.entries.map((e) => [e.text, e.n])).toEqual([
      ["other", 0],
      ["boom", 2],
    ]);
    vi.advanceTimersByTime(4999);
    expect(queue.entries.map((e) => e.text)).toEqual(["boom"]);
    vi.advanceTimersByTime(1);
    expect(queue.entries).toHaveLength(0);
  });

  it.each([
    ["type", { type: "warn", title: "", text: "x" }],
    ["title", { type: "error", title: "T", text: "x" }],
    ["text", { type: "error", title: "", text: "y" }],
  ] as const)("keeps toasts that differ in %s apart", (_field, other) => {
    const queue = new ToastQueue();
    queue.show({ type: "error", title: "", text: "x" });
    queue.show(other);
    expect(queue.entries.map((e) => e.n)).toEqual([0, 0]);
  });

  it("keeps a stopped toast until an identical one replaces it", () => {
    const queue = new ToastQueue();
    const entry = queue.show({ type: "info", text: "held" });
    queue.stop(entry);
    vi.advanceTimersByTime(60_000);
    expect(queue.entries).toHaveLength(1);
    expect(queue.entries[0].t).toBeUndefined();
    queue.show({ type: "info", text: "held" });
    expect(queue.entries[0].n).toBe(1);
    vi.advanceTimersByTime(5000);
    expect(queue.entries).toHaveLength(0);
  });
});
