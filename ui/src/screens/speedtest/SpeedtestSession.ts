// The speed-test screen's state and its operations: start, stop, reset, the button it
// publishes, the public address and the scores.
import { action, autorun, computed, makeObservable, observable, observableRef } from "mobx";

import * as Haptics from "@/tabs/haptics";
import { speedtestButton, type SpeedtestButtonState } from "@/tabs/speedtestButton";
import { pageConsole } from "@/utils/Logger";

import { IDLE_PROGRESS, isRunning, type SpeedtestUiProgress } from "./progress";
import { fetchPublicAddress } from "./publicAddress";
import { runSpeedtest } from "./runSpeedtest";
import { loadScores, makeScore, saveScore, type SpeedtestScore } from "./scores";

/** The run starts this long after the press, once the reset progress is shown. */
export const START_DELAY_MS = 100;

export interface SessionDeps {
  run: typeof runSpeedtest;
  lookUpAddress: () => Promise<string | null>;
  now: () => Date;
}

const defaultDeps: SessionDeps = {
  run: runSpeedtest,
  lookUpAddress: fetchPublicAddress,
  now: () => new Date(),
};

export class SpeedtestSession {
  progress: SpeedtestUiProgress = IDLE_PROGRESS;
  publicAddress: string | null = null;
  scores: SpeedtestScore[] = [];
  leaderboardVisible = false;
  pendingReset = false;
  private cancelled = false;
  private controller: AbortController | null = null;
  private startTimer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;
  private unpublish: (() => void) | null = null;
  private readonly deps: SessionDeps;

  constructor(deps: Partial<SessionDeps> = {}) {
    this.deps = { ...defaultDeps, ...deps };
    makeObservable<SpeedtestSession, "onProgress">(this, {
      progress: observableRef,
      publicAddress: observable,
      scores: observableRef,
      leaderboardVisible: observable,
      pendingReset: observable,
      buttonState: computed,
      start: action,
      stop: action,
      reset: action,
      dispose: action,
      onProgress: action,
      openLeaderboard: action,
      closeLeaderboard: action,
    });
  }

  get buttonState(): SpeedtestButtonState {
    if (isRunning(this.progress.phase)) return "running";
    if (this.progress.phase === "done") return "done";
    return this.pendingReset ? "pending-reset" : "idle";
  }

  /** What a press of the big button does in the present state. */
  handlerFor(state: SpeedtestButtonState): () => void {
    if (state === "running") return () => this.stop();
    if (state === "pending-reset") return () => this.reset();
    return () => this.start();
  }

  /** Keeps the shared button in step with this screen until `dispose`. */
  publish(): void {
    this.disposed = false;
    this.unpublish?.();
    this.unpublish = autorun(() => {
      const state = this.buttonState;
      speedtestButton.update(state, this.handlerFor(state));
    });
  }

  async lookUpAddress(): Promise<void> {
    const address = await this.deps.lookUpAddress();
    if (!this.disposed) action(() => (this.publicAddress = address))();
  }

  start(): void {
    Haptics.heavy();
    this.cancelled = false;
    this.pendingReset = false;
    this.controller?.abort();
    const controller = new AbortController();
    this.controller = controller;
    this.progress = IDLE_PROGRESS;
    if (this.startTimer !== null) clearTimeout(this.startTimer);
    this.startTimer = setTimeout(() => {
      this.startTimer = null;
      this.deps
        .run((progress) => {
          // Events of a run stopped or replaced since are no longer shown.
          if (!this.cancelled && !controller.signal.aborted) this.onProgress(progress);
        }, controller.signal)
        .catch((error: unknown) => pageConsole.error("Speedtest error:", error));
    }, START_DELAY_MS);
  }

  stop(): void {
    Haptics.medium();
    this.cancelled = true;
    this.abortRun();
    this.progress = { ...this.progress, phase: "idle" };
    this.pendingReset = true;
  }

  reset(): void {
    Haptics.light();
    this.progress = IDLE_PROGRESS;
    this.pendingReset = false;
  }

  /** The screen goes away: the test stops and the shared button is handed back. */
  dispose(): void {
    this.disposed = true;
    this.unpublish?.();
    this.unpublish = null;
    this.cancelled = true;
    this.abortRun();
    this.progress = IDLE_PROGRESS;
    this.pendingReset = false;
    speedtestButton.reset();
  }

  openLeaderboard(): void {
    this.scores = loadScores();
    this.leaderboardVisible = true;
  }

  closeLeaderboard(): void {
    this.leaderboardVisible = false;
  }

  private abortRun(): void {
    if (this.startTimer !== null) clearTimeout(this.startTimer);
    this.startTimer = null;
    this.controller?.abort();
    this.controller = null;
  }

  private onProgress(progress: SpeedtestUiProgress): void {
    this.progress = progress;
    if (progress.phase !== "done") return;
    Haptics.success();
    this.scores = saveScore(makeScore(progress, this.publicAddress, this.deps.now()));
  }
}
