import { afterEach, describe, expect, it } from "vitest";

import { invoke, isShell, listen, NO_SHELL_ERROR } from "./bridge";

type Win = { __ZUVO__?: unknown };
const g = globalThis as unknown as { window?: Win };

afterEach(() => {
  delete g.window;
});

describe("bridge", () => {
  it("is outside the shell without the injected object", async () => {
    g.window = {};
    expect(isShell()).toBe(false);
    await expect(invoke("vpn_connect")).rejects.toBe(NO_SHELL_ERROR);
    expect(listen("tray-navigate", () => {})).toBeTypeOf("function");
  });

  it("turns any rejection into its text", async () => {
    g.window = {
      __ZUVO__: {
        isShell: true,
        platform: { os: "windows", family: "windows", arch: "x86_64" },
        invoke: () => Promise.reject(new Error("Daemon not connected")),
        listen: () => () => {},
      },
    };
    expect(isShell()).toBe(true);
    await expect(invoke("vpn_connect")).rejects.toBe("Daemon not connected");
  });
});
