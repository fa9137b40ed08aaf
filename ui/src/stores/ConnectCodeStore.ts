// Links a purchase made on the website to this device: a short-lived connect code,
// polled until the website reports it connected and hands over a session token. A code
// belongs to the account signed in when it was made, and goes when another login takes
// its place or none is left.
import { action, makeObservable, observable, reaction, runInAction } from "mobx";

import { codeLifetimeMs, headerValue } from "@/account/codeLifetime";
import { failureForLog } from "@/account/logText";
import type { Answered } from "@/account/request";
import {
  apiConnectCodeConnectSchema,
  apiConnectCodeStatusSchema,
  apiCreateConnectCodeSchema,
  type ApiSchema,
} from "@/account/schemas";
import { Logger } from "@/utils/Logger";
import { monotonicNow } from "@/vpn/longTimer";

const logger = new Logger("connectCode", "info");

export const POLL_INTERVAL_MS = 2_000;
/** How long a code counts as valid when the service's expiry cannot be read. */
export const UNREADABLE_EXPIRY_MS = 15 * 60_000;

export type ConnectCodeStatus = "pending" | "connected" | "expired" | "invalid";

export type StatusAnswer = { status: ConnectCodeStatus; token?: string };

/** What the store needs of the root: the account client and its session, toasts and texts. */
export interface ConnectCodeRoot {
  user: {
    request<Req, Res>(
      schema: ApiSchema<Req, Res>,
      path: string,
      body: Req,
      signal?: AbortSignal,
    ): Promise<Res>;
    requestAnswer<Req, Res>(
      schema: ApiSchema<Req, Res>,
      path: string,
      body: Req,
      signal?: AbortSignal,
    ): Promise<Answered<Res>>;
    setToken(token: string | null): void;
    update(reason: string): Promise<unknown>;
    readonly user: { login: string | null } | null;
  };
  toast: { success(text: string): void; warn(text: string): void };
  i18n: { t(key: string): string };
}

/** The account was left while its code was being made: the code was never kept. */
export class CodeOwnerLeftError extends Error {
  constructor() {
    super("The account that asked for the connect code is no longer signed in");
    this.name = "CodeOwnerLeftError";
  }
}

export class ConnectCodeStore {
  readonly storeName = "connectCode";
  code: string | null = null;
  expiresAt: Date | null = null;
  status: ConnectCodeStatus | null = null;
  isPolling = false;
  /** Where `expiresAt` falls on the monotonic clock, which the code's lifetime runs on. */
  private deadline: number | null = null;
  /**
   * The login of the account the code belongs to: the one of the user record when the
   * code was made, or the one it was attached to; null while it belongs to none.
   */
  private owner: string | null = null;
  private stopWatchingAccount: (() => void) | null = null;
  private timer: ReturnType<typeof setInterval> | null = null;
  private controller: AbortController | null = null;
  /** The polling whose check is running; a tick of that polling waits for it. */
  private checking: AbortController | null = null;

  constructor(private readonly root: ConnectCodeRoot) {
    makeObservable<ConnectCodeStore, "forget">(this, {
      code: observable,
      expiresAt: observable,
      status: observable,
      isPolling: observable,
      startPolling: action,
      stopPolling: action,
      reset: action,
      forget: action,
    });
  }

  /** Read anew on each access: the clock is not observable. */
  get isExpired(): boolean {
    const left = this.msUntilExpiry;
    return left !== null && left < 0;
  }

  /** Milliseconds until the code expires, or null without a code. */
  get msUntilExpiry(): number | null {
    return this.deadline === null ? null : this.deadline - monotonicNow();
  }

  init(): void {
    this.stopWatchingAccount = reaction(
      () => this.accountLogin(),
      (account) => {
        if (this.code !== null && this.owner !== null && account !== this.owner) {
          this.dropForAccountChange();
        }
      },
    );
  }

  terminate(): void {
    this.stopWatchingAccount?.();
    this.stopWatchingAccount = null;
    this.stopPolling();
  }

  reset(): void {
    this.stopPolling();
    this.forget();
  }

  /** What no log line may show while the store holds it: the code. */
  heldSecrets(): string[] {
    return this.code ? [this.code] : [];
  }

  async createConnectCode(): Promise<string> {
    const signal = this.controller?.signal;
    const owner = this.accountLogin();
    const { value: answer, headers } = await this.requestCode(signal);
    if (owner !== null && this.accountLogin() !== owner) {
      this.tellCodeLeft();
      throw new CodeOwnerLeftError();
    }
    const now = Date.now();
    const lifetime = readLifetime(answer.expires_at, headerValue(headers, "date"), now);
    runInAction(() => {
      this.code = answer.code;
      this.expiresAt = new Date(now + lifetime);
      this.status = "pending";
    });
    this.deadline = monotonicNow() + lifetime;
    this.owner = owner;
    logger.info("Connect code created");
    return answer.code;
  }

  async checkConnectCodeStatus(code: string | null = this.code): Promise<StatusAnswer> {
    if (!code) throw new Error("No connect code to check");
    const signal = this.controller?.signal;
    try {
      const answer = await this.root.user.request(
        apiConnectCodeStatusSchema,
        "/connect-code/status",
        { code },
        signal,
      );
      runInAction(() => {
        this.status = answer.status;
      });
      if (answer.status === "connected" && answer.token) await this.adoptToken(answer.token);
      return answer;
    } catch (error) {
      if (!signal?.aborted) {
        logger.error("Failed to check connect code status:", failureForLog(error));
      }
      throw error;
    }
  }

  async connectWithCode(code: string): Promise<{ message: string }> {
    const signal = this.controller?.signal;
    const account = this.accountLogin();
    try {
      const answer = await this.root.user.request(
        apiConnectCodeConnectSchema,
        "/connect-code/connect",
        { code },
        signal,
      );
      logger.info("Connect code attached to the account");
      // A code of no account's now belongs to the one it was attached to.
      if (code === this.code && this.owner === null && account === this.accountLogin()) {
        this.owner = account;
      }
      return answer;
    } catch (error) {
      if (!signal?.aborted) logger.error("Failed to connect with code:", failureForLog(error));
      throw error;
    }
  }

  startPolling(interval: number = POLL_INTERVAL_MS): void {
    if (this.isPolling) this.stopPolling();
    const controller = new AbortController();
    this.controller = controller;
    this.isPolling = true;
    void this.poll(controller);
    this.timer = setInterval(() => {
      if (this.isExpired || this.status === "connected") this.stopPolling();
      else void this.poll(controller);
    }, interval);
    logger.info(`Started polling with ${interval}ms interval`);
  }

  stopPolling(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.controller?.abort();
    this.controller = null;
    this.isPolling = false;
    logger.info("Stopped polling");
  }

  /** One check; skipped while the previous one of this polling still waits for its answer. */
  private async poll(controller: AbortController): Promise<void> {
    if (this.checking === controller) return;
    this.checking = controller;
    try {
      await this.checkConnectCodeStatus();
    } catch (error) {
      if (!controller.signal.aborted) logger.error("Polling error:", failureForLog(error));
    } finally {
      if (this.checking === controller) this.checking = null;
    }
  }

  /** A new code of the service's; a failure is logged unless the request was cancelled. */
  private async requestCode(signal: AbortSignal | undefined) {
    try {
      return await this.root.user.requestAnswer(
        apiCreateConnectCodeSchema,
        "/connect-code/create",
        {},
        signal,
      );
    } catch (error) {
      if (!signal?.aborted) logger.error("Failed to create connect code:", failureForLog(error));
      throw error;
    }
  }

  private async adoptToken(token: string): Promise<void> {
    this.stopPolling();
    // The code is used up: the account its token signs in to is the one that paid.
    this.owner = null;
    this.root.user.setToken(token);
    await this.root.user.update("connect-code-login");
    this.forget();
    this.root.toast.success(this.root.i18n.t("account.connectedSuccess"));
  }

  /** Drops the code and all that was known of it. */
  private forget(): void {
    this.code = null;
    this.expiresAt = null;
    this.status = null;
    this.deadline = null;
    this.owner = null;
  }

  /**
   * The login of the account whose user record the page holds, or null without one. A
   * session that ends keeps the record until the service names the account anew: the
   * same guest coming back after a refused session is no change of account.
   */
  private accountLogin(): string | null {
    return this.root.user.user?.login || null;
  }

  /** Its account is gone: the code must not be attached to, or paid for, another one. */
  private dropForAccountChange(): void {
    this.reset();
    logger.info("Connect code dropped: its account is no longer signed in");
    this.tellCodeLeft();
  }

  private tellCodeLeft(): void {
    this.root.toast.warn(this.root.i18n.t("premium.codeStaysWithAccount"));
  }
}

/**
 * The code's lifetime from the answer on; an expiry that does not parse, or that ends
 * where no date can be shown, would never pass, so it gets a bound of ours.
 */
function readLifetime(expiresAt: string, serverDate: string | null, now: number): number {
  const lifetime = codeLifetimeMs(expiresAt, serverDate, now);
  if (lifetime !== null && !Number.isNaN(new Date(now + lifetime).getTime())) return lifetime;
  logger.warn(
    `Unreadable connect code expiry; treating the code as valid for ${UNREADABLE_EXPIRY_MS / 60_000} minutes`,
  );
  return UNREADABLE_EXPIRY_MS;
}
