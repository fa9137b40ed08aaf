import { beforeEach, describe, expect, it } from "vitest";

import { withFakeShell } from "@/testing/window";

import { switchWindowMode, windowModeAtMount, WINDOW_MODE_CHANGED } from "./windowMode";

const windows = { isShell: true, isLinux: false, isWindows: true };
const linux = { isShell: true, isLinux: true, isWindows: false };

let announced: string[];

beforeEach(() => {
  const page = new EventTarget();
  announced = [];
  page.addEventListener(WINDOW_MODE_CHANGED, (event) =>
    announced.push(String((event as CustomEvent).detail)),
  );
  (globalThis as { window?: unknown }).window = page;
});

describe("window mode at mount", () => {
  it("on Windows without a stored choice shows the native mode", async () => {
    const fake = withFakeShell({ model: { windowMode: "" } });
    expect(await windowModeAtMount(windows)).toEqual({ shown: true, mode: "tray" });
    expect(fake.callsTo("set_window_mode")).toEqual([]);
  });

  it("on Windows hands a stored choice to the native side", async () => {
    const fake = withFakeShell();
    localStorage.setItem("window.mode", "window");
    expect(await windowModeAtMount(windows)).toEqual({ shown: true, mode: "window" });
    expect(fake.callsTo("set_window_mode").map((c) => c.args)).toEqual([{ mode: "window" }]);
  });

  it("on Linux always runs as a window and hides the row", async () => {
    const fake = withFakeShell({ platform: { os: "linux" } });
    localStorage.setItem("window.mode", "tray");
    expect(await windowModeAtMount(linux)).toEqual({ shown: false, mode: "window" });
    expect(fake.model.windowMode).toBe("window");
  });

  it("does nothing outside the shell or on other hosts", async () => {
    expect(await windowModeAtMount({ ...windows, isShell: false })).toEqual({
      shown: false,
      mode: null,
    });
    const fake = withFakeShell({ platform: { os: "macos" } });
    expect(await windowModeAtMount({ isShell: true, isLinux: false, isWindows: false })).toEqual({
      shown: false,
      mode: null,
    });
    expect(fake.calls).toEqual([]);
  });

  it.each(["get_window_mode", "set_window_mode"])(
    "a failing %s leaves the value unset",
    async (cmd) => {
      withFakeShell({ failures: { [cmd]: "no window" } });
      if (cmd === "set_window_mode") localStorage.setItem("window.mode", "window");
      expect(await windowModeAtMount(windows)).toEqual({ shown: true, mode: null });
    },
  );
});

describe("switching the window mode", () => {
  it.each([
    ["tray", "window"],
    ["window", "tray"],
    [null, "tray"],
  ])("from %s goes to %s, stored and announced", async (current, next) => {
    const fake = withFakeShell();
    expect(await switchWindowMode(current)).toBe(next);
    expect(fake.model.windowMode).toBe(next);
    expect(localStorage.getItem("window.mode")).toBe(next);
    expect(announced).toEqual([next]);
  });

  it("a failing command stores and announces nothing", async () => {
    withFakeShell({ failures: { set_window_mode: "no window" } });
    await expect(switchWindowMode("tray")).rejects.toBe("no window");
    expect(localStorage.getItem("window.mode")).toBeNull();
    expect(announced).toEqual([]);
  });
});
