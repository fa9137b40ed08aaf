// Runs the account refreshes one after the other, in arrival order, with retries and
// back-off for a failing callback, and schedules a refresh 4 to 6 minutes after the last.
import { pageConsole } from "@/utils/Logger";

export interface UpdateCall<T> {
  reason: string;
  /** Milliseconds since 1970 when the call was made. */
  timestamp: number;
  retryCount: number;
  resolve(outcome: T): void;
  reject(error: unknown): void;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Runs `callback` per call; a call completes with what the callback answered for it. */
export class UpdateCaller<T = void> {
  static readonly baseInterval = 300_000;
  static readonly intervalVariance = 60_000;
  static readonly baseRetryDelay = 5_000;
  static readonly maxRetryDelay = 300_000;
  static readonly maxRetries = 5;

  private readonly queue: UpdateCall<T>[] = [];
  private processing = false;
  private stopped = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly callback: (reason: string) => Promise<T>,
    private readonly random: () => number = Math.random,
  ) {
    this.arm();
  }

  start(): void {
    this.stopped = false;
    this.arm();
  }

  stop(): void {
    this.stopped = true;
    this.cancelTimer();
  }

  /** Completes once this call has been processed; fails when it gave up. */
  call(reason: string): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      this.queue.push({ reason, timestamp: Date.now(), retryCount: 0, resolve, reject });
      this.cancelTimer();
      void this.process();
    });
  }

  private arm(): void {
    this.cancelTimer();
    if (this.stopped) return;
    const { baseInterval, intervalVariance } = UpdateCaller;
    const delay = baseInterval + (this.random() * 2 - 1) * intervalVariance;
    this.timer = setTimeout(() => {
      this.timer = null;
      // A scheduled call has no caller waiting for it.
      this.call("scheduled").catch(() => {});
    }, delay);
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async process(): Promise<void> {
    if (this.processing) return;
    this.processing = true;
    try {
      while (this.queue.length > 0) {
        const entry = this.queue[0];
        try {
          const outcome = await this.callback(entry.reason);
          this.queue.shift();
          entry.resolve(outcome);
        } catch (error) {
          await this.retryOrGiveUp(entry, error);
        }
      }
    } finally {
      this.processing = false;
    }
    this.arm();
  }

  private async retryOrGiveUp(entry: UpdateCall<T>, error: unknown): Promise<void> {
    const { maxRetries, baseRetryDelay, maxRetryDelay } = UpdateCaller;
    entry.retryCount += 1;
    const quoted = JSON.stringify(entry.reason);
    if (entry.retryCount >= maxRetries) {
      pageConsole.error(`Call failed for reason ${quoted} after ${maxRetries} retries. Giving up.`);
      this.queue.shift();
      entry.reject(error);
      return;
    }
    const base = Math.min(baseRetryDelay * 2 ** (entry.retryCount - 1), maxRetryDelay);
    const delay = base * (1 + (this.random() * 0.2 - 0.1));
    pageConsole.warn(
      `Call failed for reason ${quoted}: ${JSON.stringify(messageOf(error))}. ` +
        `Retry #${entry.retryCount}/${maxRetries} scheduled in ${(delay / 1000).toFixed(1)}s`,
    );
    await new Promise((resolve) => setTimeout(resolve, delay));
  }
}
