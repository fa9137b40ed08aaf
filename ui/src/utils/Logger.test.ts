import { describe, expect, it } from "vitest";

import { LogStore } from "@/stores/LogStore";

import { Logger } from "./Logger";

async function linkedStore() {
  const store = new LogStore({ type: "main" });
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
