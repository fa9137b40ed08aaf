import { describe, expect, it, vi } from "vitest";

import { LogStore } from "@/stores/LogStore";

import { Logger, pageConsole, redactConsole } from "./Logger";

async function linkedStore(heldSecrets: () => string[] = () => []) {
  const store = new LogStore({ type: "main", heldSecrets });
  await store.init();
  return store;
}

describe("Logger and LogStore", () => {
  it("records nothing before the store is linked", () => {
    const store = new LogStore({ type: "main" });
    new Logger("early").info("lost");
    expect(store.logs).toHaveLength(0);
    expect(console.info).toHaveBeenCalledWith("\u001b[36mINF\u001b[0m early: lost");
  });

  it("keeps the newest 500 entries: the 501st drops the first", async () => {
    const store = await linkedStore();
    const logger = new Logger("t");
    for (let i = 1; i <= 501; i++) logger.log(`m${i}`);
    expect(store.logs).toHaveLength(500);
    expect(store.logs[0].message).toBe("m2");
    expect(store.logs[499].message).toBe("m501");
    const meta = store.getMetadata();
    expect(meta.logCount).toBe(500);
    expect(meta.oldestLog).toBe(store.logs[0].timestamp);
  });

  it("prints from its level up but records every level", async () => {
    const store = await linkedStore();
    const logger = new Logger("root", "info");
    logger.debug("quiet");
    logger.warn("loud", { code: 1 });
    expect(console.debug).not.toHaveBeenCalled();
    expect(console.warn).toHaveBeenCalledWith("\u001b[33mWRN\u001b[0m [main]root: loud", {
      code: 1,
    });
    expect(store.logs.map((e) => [e.level, e.tag, e.message, e.args])).toEqual([
      ["debug", "[main]root", "quiet", undefined],
      ["warn", "[main]root", "loud", [{ code: 1 }]],
    ]);
    expect(store.logs[0]).not.toHaveProperty("args");
    expect(store.logs[0].source).toBe("APP");
  });

  it("prints every level for an unknown level name", async () => {
    await linkedStore();
    new Logger("x", "verbose").debug("shown");
    expect(console.debug).toHaveBeenCalledWith("\u001b[90mDBG\u001b[0m [main]x: shown");
  });

  it("clears and copies its buffer", async () => {
    const store = await linkedStore();
    new Logger("x").error("boom");
    const copy = store.getLogs();
    store.clearLogs();
    expect(copy).toHaveLength(1);
    expect(store.logs).toHaveLength(0);
  });
});

describe("one redaction for every log line and console message", () => {
  const held = ["sess-tok", "AB 12/CD", "123456789012"];
  // Each line quotes a held secret in another form, or carries one in another shape.
  const lines: [string, string, unknown[], string, unknown[]][] = [
    ["a message", "Code AB 12/CD is not known", [], "Code [redacted] is not known", []],
    [
      "a URL-encoded text argument",
      "Failed to open URL:",
      ["http://h/products?code=AB%2012%2FCD"],
      "Failed to open URL:",
      ["http://h/products?code=[redacted]"],
    ],
    [
      "a failure, whose object and stack never reach the console",
      "Failed:",
      [new TypeError("session sess-tok refused")],
      "Failed:",
      ["TypeError: session [redacted] refused"],
    ],
    [
      "a record's secret members and texts",
      "State:",
      [{ user: { login: "x", note: ["for 123456789012"] }, count: 2 }],
      "State:",
      [{ user: { login: "[redacted]", note: ["for [redacted]"] }, count: 2 }],
    ],
    [
      "an object of another kind, as its text",
      "Got:",
      [new URL("http://h/?t=sess-tok")],
      "Got:",
      ["http://h/?t=[redacted]"],
    ],
    [
      "a JSON member and a bearer, as before",
      'sent {"password":"pw"} with Bearer other',
      [],
      'sent {"password":"[redacted]"} with Bearer [redacted]',
      [],
    ],
  ];

  it.each(lines)("blanks out %s in the console and the log store", async (...row) => {
    const [, message, args, shownMessage, shownArgs] = row;
    const store = await linkedStore(() => held);
    new Logger("t", "debug").error(message, ...args);
    expect(console.error).toHaveBeenLastCalledWith(
      `\u001b[31mERR\u001b[0m [main]t: ${shownMessage}`,
      ...shownArgs,
    );
    expect(store.logs.at(-1)).toMatchObject({ message: shownMessage });
    expect(store.logs.at(-1)?.args ?? []).toEqual(shownArgs);
  });

  it.each(lines)("blanks out %s in a console message of the page's", async (...row) => {
    const [, message, args, shownMessage, shownArgs] = row;
    await linkedStore(() => held);
    pageConsole.warn(message, ...args);
    expect(console.warn).toHaveBeenLastCalledWith(shownMessage, ...shownArgs);
  });

  it.each(lines)(
    "blanks out %s in a message another part writes to the console",
    async (...row) => {
      const [, message, args, shownMessage, shownArgs] = row;
      await linkedStore(() => held);
      const write = vi.fn();
      const target = { ...console, error: write } as Console;
      redactConsole(target);
      redactConsole(target);
      target.error(message, ...args);
      expect(write).toHaveBeenCalledOnce();
      expect(write).toHaveBeenLastCalledWith(shownMessage, ...shownArgs);
    },
  );

  it("blanks out a failure written to the console as its first argument", async () => {
    await linkedStore(() => held);
    const write = vi.fn();
    const target = { ...console, error: write } as Console;
    redactConsole(target);
    target.error(new Error("Code AB 12/CD is not known"), "in", { token: "sess-tok" });
    expect(write).toHaveBeenLastCalledWith("Error: Code [redacted] is not known", "in", {
      token: "[redacted]",
    });
  });

  it("copies a record that holds itself without looping", async () => {
    await linkedStore();
    const looped: Record<string, unknown> = { token: "t" };
    looped.self = looped;
    pageConsole.log("Looped:", looped);
    expect(console.log).toHaveBeenLastCalledWith("Looped:", { token: "[redacted]", self: "[…]" });
  });
});
