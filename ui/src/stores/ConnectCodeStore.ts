// Links a purchase made on the website to this device: a short-lived connect code,
// polled until the website reports it connected and hands over a session token.
import { action, makeObservable, observable, runInAction } from "mobx";

import { failureForLog } from "@/account/logText";
import {
  apiConnectCodeConnectSchema,
  apiConnectCodeStatusSchema,
  apiCreateConnectCodeSchema,
  type ApiSchema,
} from "@/account/schemas";
import { Logger } from "@/utils/Logger";

const logger = new Logger("connectCode", "info");

export const POLL_INTERVAL_MS = 2_000;
/** How long a code counts as valid when the service's expiry cannot be read. */
export const UNREADABLE_EXPIRY_MS = 15 * 60_000;

export type ConnectCodeStatus = "pending" | "connected" | "expired" | "invalid";

export type StatusAnswer = { status: ConnectCodeStatus; token?: string };

/** What the store needs of the root: the account client, toasts and texts. */
export interface ConnectCodeRoot {
  user: {
    request<Req, Res>(
      schema: ApiSchema<Req, Res>,
      path: string,
      body: Req,
      signal?: AbortSignal,
    ): Promise<Res>;
    setToken(token: string | null): void;
    update(reason: string): Promise<unknown>;
  };
  toast: { success(text: string): void };
  i18n: { t(key: string): string };
}

export class ConnectCodeStore {
  readonly storeName = "connectCode";
  code: string | null = null;
  expiresAt: Date | null = null;
  status: ConnectCodeStatus | null = null;
  isPolling = false;
  private timer: ReturnType<typeof setInterval> | null = null;
  private controller: AbortController | null = null;
  /** The polling whose check is running; a tick of that polling waits for it. */
  private checking: AbortController | null = null;

  constructor(private readonly root: ConnectCodeRoot) {
    makeObservable(this, {
      code: observable,
      expiresAt: observable,
      status: observable,
      isPolling: observable,
      startPolling: action,
      stopPolling: action,
      reset: action,
    });
  }

  /** Read anew on each access: the clock is not observable. */
  get isExpired(): boolean {
    return this.expiresAt !== null && Date.now() > this.expiresAt.getTime();
  }

  init(): void {}

  terminate(): void {
    this.stopPolling();
  }

  reset(): void {
    this.stopPolling();
    this.code = null;
    this.expiresAt = null;
    this.status = null;
  }

  async createConnectCode(): Promise<string> {
    const signal = this.controller?.signal;
    try {
      const answer = await this.root.user.request(
        apiCreateConnectCodeSchema,
        "/connect-code/create",
        {},
        signal,
      );
      const expiresAt = readExpiry(answer.expires_at);
      runInAction(() => {
        this.code = answer.code;
        this.expiresAt = expiresAt;
        this.status = "pending";
      });
      logger.info("Connect code created");
      return answer.code;
    } catch (error) {
      if (!signal?.aborted) logger.error("Failed to create connect code:", failureForLog(error));
      throw error;
    }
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
    try {
      const answer = await this.root.user.request(
        apiConnectCodeConnectSchema,
        "/connect-code/connect",
        { code },
        signal,
      );
      logger.info("Connect code attached to the account");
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

  private async adoptToken(token: string): Promise<void> {
    this.stopPolling();
    this.root.user.setToken(token);
    await this.root.user.update("connect-code-login");
    runInAction(() => {
      this.code = null;
      this.expiresAt = null;
      this.status = null;
    });
    this.root.toast.success(this.root.i18n.t("account.connectedSuccess"));
  }
}

/** The service's expiry; one that does not parse would never pass, so it gets a bound of ours. */
function readExpiry(text: string): Date {
  const time = Date.parse(text);
  if (!Number.isNaN(time)) return new Date(time);
  logger.warn(
    `Unreadable connect code expiry; treating the code as valid for ${UNREADABLE_EXPIRY_MS / 60_000} minutes`,
  );
  return new Date(Date.now() + UNREADABLE_EXPIRY_MS);
}
