// The ten best results, best download first, kept in local storage.
import { AppStorage, StorageKeys } from "@/utils/AppStorage";

export interface SpeedtestScore {
  id: string;
  /** ISO 8601 time of completion. */
  date: string;
  download: number;
  upload: number;
  ping: number;
  /** The public address the test ran from; empty when unknown. */
  ip: string;
}

export const MAX_SCORES = 10;

export function loadScores(): SpeedtestScore[] {
  const stored = AppStorage.getObj<unknown>(StorageKeys.speedtestScores, []);
  return Array.isArray(stored) ? (stored as SpeedtestScore[]) : [];
}

/** Adds a score and keeps the best ten; equal downloads keep their order. */
export function saveScore(score: SpeedtestScore): SpeedtestScore[] {
  const scores = [...loadScores(), score]
    .sort((a, b) => b.download - a.download)
    .slice(0, MAX_SCORES);
  AppStorage.setObj(StorageKeys.speedtestScores, scores);
  return scores;
}

export function makeScore(
  figures: { download: number | null; upload: number | null; ping: number | null },
  ip: string | null,
  now: Date,
): SpeedtestScore {
  return {
    id: `score_${now.getTime()}`,
    date: now.toISOString(),
    download: figures.download ?? 0,
    upload: figures.upload ?? 0,
    ping: figures.ping ?? 0,
    ip: ip ?? "",
  };
}

const two = (value: number) => String(value).padStart(2, "0");

/** "DD.MM HH:MM · ↑U Mbps · P ms" in local time. */
export function scoreLine(score: SpeedtestScore): string {
  const date = new Date(score.date);
  const day = `${two(date.getDate())}.${two(date.getMonth() + 1)}`;
  const time = `${two(date.getHours())}:${two(date.getMinutes())}`;
  return `${day} ${time} · ↑${score.upload} Mbps · ${score.ping} ms`;
}

/** The width of a score's bar in percent of the best download, at least 4. */
export function barPercent(download: number, best: number): number {
  if (best <= 0) return 4;
  return Math.max((download / best) * 100, 4);
}
