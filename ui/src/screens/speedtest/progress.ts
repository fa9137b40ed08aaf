export type SpeedtestPhase = "idle" | "ping" | "download" | "upload" | "done" | "error";

/** One progress event as the screen shows it; a missing figure is null. */
export interface SpeedtestUiProgress {
  phase: SpeedtestPhase;
  ping: number | null;
  download: number | null;
  upload: number | null;
  error?: string;
  provider?: string;
  retrying?: boolean;
}

export const IDLE_PROGRESS: SpeedtestUiProgress = {
  phase: "idle",
  ping: null,
  download: null,
  upload: null,
};

const PHASES: readonly string[] = ["idle", "ping", "download", "upload", "done", "error"];

const numberOrNull = (value: unknown) => (typeof value === "number" ? value : null);

/** The native event's payload: keys without a value are left out. */
export function convertNativeProgress(payload: Record<string, unknown>): SpeedtestUiProgress {
  const phase =
    typeof payload.phase === "string" && PHASES.includes(payload.phase)
      ? (payload.phase as SpeedtestPhase)
      : "idle";
  const progress: SpeedtestUiProgress = {
    phase,
    ping: numberOrNull(payload.ping_ms),
    download: numberOrNull(payload.download_mbps),
    upload: numberOrNull(payload.upload_mbps),
  };
  if (typeof payload.error === "string") progress.error = payload.error;
  if (typeof payload.provider === "string") progress.provider = payload.provider;
  if (typeof payload.retrying === "boolean") progress.retrying = payload.retrying;
  return progress;
}

/** A test that is measuring: any phase but idle, done and error. */
export function isRunning(phase: SpeedtestPhase): boolean {
  return phase === "ping" || phase === "download" || phase === "upload";
}
