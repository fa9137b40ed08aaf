import { describe, expect, it } from "vitest";

import { withFakeShell } from "@/testing/window";

import { I18nStore } from "./I18nStore";
import { OtaUpdateStore } from "./OtaUpdateStore";
import { RootStore } from "./RootStore";
import type { Store } from "./types";

function recordingStore(name: string, journal: string[], failIn?: string): Store {
  const step = (phase: string) => async () => {
    journal.push(`${phase}:${name}`);
    if (phase === failIn) throw new Error(`${name} broke`);
  };
  return {
    storeName: name,
    preinit: step("preinit"),
    init: step("init"),
    postinit: step("postinit"),
    terminate: step("terminate"),
  };
}

function makeRoot(inShell = false) {
  return new RootStore("main", new I18nStore(), new OtaUpdateStore(), inShell);
}

describe("RootStore", () => {
  it("lists ten stores outside the shell and eleven inside, in start order", () => {
    expect(makeRoot(false).all.map((s) => s.storeName)).toEqual([
      "log",
      "i18n",
      "update",
      "device",
      "app",
      "toast",
      "user",
      "connectCode",
      "appUpdate",
      "vpn",
    ]);
    withFakeShell();
    const root = makeRoot(true);
    expect(root.all.map((s) => s.storeName)).toEqual([
      "log",
      "i18n",
      "update",
      "device",
      "app",
      "toast",
      "user",
      "connectCode",
      "appUpdate",
      "daemonInstall",
      "vpn",
    ]);
    expect(root.daemonInstall).not.toBeNull();
  });

  it("runs each phase over all stores before the next, and terminates in reverse", async () => {
    const journal: string[] = [];
    const root = makeRoot();
    root.all = [
      recordingStore("a", journal),
      recordingStore("b", journal),
      { storeName: "c", init: async () => void journal.push("init:c") },
    ];
    await root.init();
    expect(journal).toEqual([
      "preinit:a",
      "preinit:b",
      "init:a",
      "init:b",
      "init:c",
      "postinit:a",
      "postinit:b",
    ]);
    expect(root.isStarted).toBe(true);
    expect(root.runlevel).toBe("running");

    journal.length = 0;
    await root.terminate();
    expect(journal).toEqual(["terminate:b", "terminate:a"]);
    expect(root.runlevel).toBe("off");
  });

  it.each(["preinit", "init", "postinit"])(
    "stops at a failing %s and logs the store name",
    async (phase) => {
      const journal: string[] = [];
      const root = makeRoot();
      root.all = [
        recordingStore("a", journal),
        recordingStore("b", journal, phase),
        recordingStore("c", journal),
      ];
      await expect(root.init()).rejects.toThrow("b broke");
      expect(journal).not.toContain(`${phase}:c`);
      expect(journal.at(-1)).toBe(`${phase}:b`);
      expect(root.isStarted).toBe(false);
      expect(root.runlevel).toBe(phase);
      expect(console.error).toHaveBeenCalledWith(
        expect.stringContaining(`Error running ${phase} for b:`),
        "Error: b broke",
      );
    },
  );

  it("records its own messages once the log store is linked", async () => {
    const root = makeRoot();
    await root.init();
    const messages = root.log.getLogs().map((e) => `${e.tag} ${e.message}`);
    expect(messages).toContain("[main]root Running init on i18n");
    expect(messages.at(-1)).toBe("[main]root RootStore initialized");
    expect(messages).not.toContain("[main]root Running preinit on update");
  });

  it("describes the stores by name, with the root's type and runlevel", async () => {
    const root = makeRoot();
    await root.init();
    const metadata = await root.getMetadata();
    expect(metadata.root).toEqual({ type: "main", runlevel: "running" });
    expect(Object.keys(metadata)).toEqual([
      "root",
      "log",
      "i18n",
      "update",
      "device",
      "app",
      "user",
      "vpn",
    ]);
  });

  it("starts with a stored value that is not JSON", async () => {
    localStorage.setItem("app.trackingIds", "{broken");
    const root = makeRoot();
    await root.init();
    expect(root.isStarted).toBe(true);
    expect(root.app.trackingIds).toEqual({});
  });
});
