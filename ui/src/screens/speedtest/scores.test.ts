import { describe, expect, it } from "vitest";

import { AppStorage, StorageKeys } from "@/utils/AppStorage";

import { barPercent, loadScores, makeScore, saveScore, scoreLine } from "./scores";

const score = (id: string, download: number) => ({
  id,
  date: "2026-03-05T14:07:00.000Z",
  download,
  upload: 1,
  ping: 1,
  ip: "",
});

describe("scores", () => {
  it("keeps the ten best downloads, equal ones in the order they came", () => {
    for (let i = 1; i <= 10; i++) saveScore(score(`s${i}`, i % 2 === 0 ? 50 : 10 * i));
    const kept = saveScore(score("eleventh", 5));
    expect(kept.map((s) => s.id)).toEqual([
      "s9",
      "s7",
      "s2",
      "s4",
      "s5",
      "s6",
      "s8",
      "s10",
      "s3",
      "s1",
    ]);
    expect(loadScores()).toEqual(kept);
  });

  it("starts from an empty list when nothing or no list is stored", () => {
    expect(loadScores()).toEqual([]);
    AppStorage.setObj(StorageKeys.speedtestScores, { not: "a list" });
    expect(loadScores()).toEqual([]);
    expect(saveScore(score("first", 1)).map((s) => s.id)).toEqual(["first"]);
  });

  it("records a finished test with zeros for missing figures and its address", () => {
    const now = new Date(1_700_000_000_000);
    expect(makeScore({ download: 93, upload: null, ping: 14 }, null, now)).toEqual({
      id: "score_1700000000000",
      date: "2023-11-14T22:13:20.000Z",
      download: 93,
      upload: 0,
      ping: 14,
      ip: "",
    });
    expect(makeScore({ download: 1, upload: 2, ping: 3 }, "203.0.113.7", now).ip).toBe(
      "203.0.113.7",
    );
  });

  it("writes a card's line in local time", () => {
    const date = new Date(2026, 2, 5, 9, 7);
    const line = scoreLine({ ...score("x", 1), date: date.toISOString(), upload: 12, ping: 20 });
    expect(line).toBe("05.03 09:07 · ↑12 Mbps · 20 ms");
  });

  it.each([
    [50, 100, 50],
    [1, 100, 4],
    [0, 0, 4],
    [100, 100, 100],
  ])("a download of %d against a best of %d is %d percent wide", (download, best, percent) => {
    expect(barPercent(download, best)).toBe(percent);
  });
});
