import { action, computed, makeObservable, observable, observableRef } from "mobx";

import { ApiError } from "@/account/ApiError";
import { subscribeAppEvents } from "@/account/appEvents";
import { cutDeviceName } from "@/account/deviceName";
import { isPremium, subscriptionExpiresAt } from "@/account/premium";
import { cutForLog, failureForLog } from "@/account/logText";
import { secretValuesOf } from "@/account/redact";
import { request, requestAnswer, type Answered, type RequestSchema } from "@/account/request";
import {
  apiChangePasswordSchema,
  apiDeviceRegisterSchema,
  apiForgotPasswordSchema,
  apiInfosSchema,
  apiLoginSchema,
  apiLogoutSchema,
  apiRegisterSchema,
  apiResetPasswordSchema,
  userDataSchema,
  type ApiInfos,
  type Quota,
  type UserData,
} from "@/account/schemas";
import { UpdateCaller } from "@/account/UpdateCaller";
import { AppSettings } from "@/config/AppSettings";
import { errorText, isShell } from "@/shell/bridge";
import { os, secureStorage } from "@/shell/plugins";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";
import { Logger } from "@/utils/Logger";
import { computePlatformInfos } from "@/utils/PlatformInfos";
import type { QuotaState } from "@/vpn/monitorConfig";

const logger = new Logger("user", "info");

/** The session token's entry in the platform's protected credential storage. */
export const TOKEN_SECRET_KEY = "user.token";

/** How long `postinit` waits for the first refresh before the later stores start. */
const INIT_UPDATE_WAIT_MS = 1_000;

export type DevicePlatform = "android" | "ios" | "windows" | "macos" | "linux";

/** What the account store needs of the root store and of its neighbours there. */
export interface AccountRoot {
  i18n: { currentLanguage: string; t(key: string): string };
  toast: { warn(text: string): void };
  vpn: {
    ensureKeypair(): Promise<boolean>;
    settings: { keypair?: { publicKey: string } | null };
    updateSettings(change: { keypair: null; reason: string }): Promise<void>;
  };
  getMetadata(): Promise<Record<string, unknown>>;
  onInfoUpdate(info: ApiInfos): Promise<void>;
}

/** How a refresh went: its failure is reported in the log, and to a caller that asks. */
export type RefreshResult = { ok: true } | { ok: false; error: unknown };

function wireguardOf(metadata: Record<string, unknown>): { publicKey: string } | null {
  const vpn = metadata.vpn as { wireguard?: { publicKey: string } | null } | undefined;
  return vpn?.wireguard ?? null;
}

/** The session with the account service: token, user record, quota and the refreshes. */
export class UserStore {
  readonly storeName = "user";
  token = "";
  user: UserData | null = null;
  quota: Quota | null = null;
  /**
   * The service refused the session: the user record stays, so that the same account
   * coming back is no change, but it names no session until an answer names one again.
   */
  private sessionRefused = false;
  readonly updateCaller: UpdateCaller<RefreshResult>;
  private removeAppEvents: (() => void) | null = null;
  /** Keeps the writes of the token to protected storage in the order they were made. */
  private tokenWrite: Promise<void> = Promise.resolve();
  /**
   * The credentials (a password, a reset token, a code) the last request to each path
   * sent, kept while it runs and after it failed: the screen that sent them still holds
   * them, and the lines and toasts that tell of the failure may quote them.
   */
  private readonly sent = new Map<string, readonly string[]>();

  constructor(private readonly root: AccountRoot) {
    this.updateCaller = new UpdateCaller((reason) => this.callUpdate(reason));
    makeObservable<UserStore, "sessionRefused" | "refuseSession">(this, {
      token: observable,
      sessionRefused: observable,
      refuseSession: action,
      user: observableRef,
      quota: observableRef,
      isLoggedIn: computed,
      isDummyAccount: computed,
      usedTimeSeconds: computed,
      usedTrafficBytes: computed,
      quotaState: computed,
      setToken: action,
      setUser: action,
      setQuota: action,
      onInfoUpdate: action,
    });
  }

  get isLoggedIn(): boolean {
    return this.token !== "" && !!this.user?.login && !this.sessionRefused;
  }

  /** A guest account, known only by its login code. */
  get isDummyAccount(): boolean {
    return this.isLoggedIn && this.user?.email === null;
  }

  get freeUsageExceeded(): boolean {
    return false;
  }

  get freeTimeLimitSeconds(): number | undefined {
    return undefined;
  }

  get freeTrafficLimitBytes(): number | undefined {
    return undefined;
  }

  get usedTimeSeconds(): number {
    return this.quota?.time?.usedSeconds ?? 0;
  }

  get usedTrafficBytes(): number {
    return this.quota?.traffic?.usedBytes ?? 0;
  }

  get quotaState(): QuotaState {
    return {
      isPremium: isPremium(this.user),
      subscriptionExpiresAt: subscriptionExpiresAt(this.user),
      freeTimeLimitSeconds: this.freeTimeLimitSeconds,
      usedTimeSeconds: this.usedTimeSeconds,
      freeTrafficLimitBytes: this.freeTrafficLimitBytes,
      usedTrafficBytes: this.usedTrafficBytes,
    };
  }

  // Store life.

  async init(): Promise<void> {
    const token = await this.readToken();
    const stored = userDataSchema.nullable().safeParse(AppStorage.getObj(StorageKeys.user, null));
    action(() => {
      this.token = token;
      this.user = stored.success ? stored.data : null;
    })();
  }

  async postinit(): Promise<void> {
    this.updateCaller.start();
    this.removeAppEvents = subscribeAppEvents((event) => {
      void this.update(event);
    });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const waited = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, INIT_UPDATE_WAIT_MS);
    });
    // A slow first refresh goes on in the background; the later stores do not wait for it.
    await Promise.race([this.update("init").catch(() => {}), waited]);
    clearTimeout(timer);
  }

  terminate(): void {
    this.removeAppEvents?.();
    this.removeAppEvents = null;
    this.updateCaller.stop();
  }

  reset(): void {
    this.setToken(null);
    this.setUser(null);
    this.setQuota(null);
  }

  getMetadata(): undefined {
    return undefined;
  }

  onInfoUpdate(info: ApiInfos): void {
    if (!("user" in info)) return;
    this.setUser(info.user ?? null);
    this.setQuota(info.vpn.quota ?? null);
    this.sessionRefused = false;
  }

  /** The session is gone; until an answer names the account, the record belongs to none. */
  private refuseSession(): void {
    this.sessionRefused = true;
    this.setToken(null);
  }

  // Session state.

  setToken(token: string | null): void {
    const value = token ?? "";
    this.token = value;
    this.tokenWrite = this.tokenWrite.then(() => this.writeToken(value));
  }

  setUser(user: UserData | null): void {
    this.user = user;
    if (user === null) AppStorage.delete(StorageKeys.user);
    else AppStorage.setObj(StorageKeys.user, user);
  }

  setQuota(quota: Quota | null): void {
    this.quota = quota;
  }

  /** What no log line may show while the store holds it: the session, the login code, `sent`. */
  heldSecrets(): string[] {
    const sent = [...this.sent.values()].flat();
    return [this.token, this.user?.login ?? "", ...sent].filter((secret) => secret !== "");
  }

  // Requests.

  request<Req, Res>(
    schema: RequestSchema<Req, Res>,
    path: string,
    body: Req,
    signal?: AbortSignal,
  ): Promise<Res> {
    return this.sending(path, body, () =>
      request(this.requestContext(), schema, path, body, signal),
    );
  }

  /** `request`, with the headers of the answer beside its record. */
  requestAnswer<Req, Res>(
    schema: RequestSchema<Req, Res>,
    path: string,
    body: Req,
    signal?: AbortSignal,
  ): Promise<Answered<Res>> {
    return this.sending(path, body, () =>
      requestAnswer(this.requestContext(), schema, path, body, signal),
    );
  }

  /** Sends `body` to `path` by `send`, holding its credentials until it succeeds or is sent again. */
  private async sending<T>(path: string, body: unknown, send: () => Promise<T>): Promise<T> {
    const sent = secretValuesOf(body);
    if (sent.length === 0) return send();
    this.sent.set(path, sent);
    const value = await send();
    if (this.sent.get(path) === sent) this.sent.delete(path);
    return value;
  }

  private requestContext() {
    return {
      apiEndpoint: AppSettings.apiEndpoint,
      token: this.token,
      language: this.root.i18n.currentLanguage,
      serverUnavailableText: this.root.i18n.t("common.serverUnavailable"),
    };
  }

  /** Completes once the refresh for `reason` has been processed, telling how it went. */
  update(reason: string): Promise<RefreshResult> {
    return this.updateCaller.call(reason);
  }

  /** The refresh; it reports its own failures and never fails. */
  private async callUpdate(reason: string): Promise<RefreshResult> {
    let current = reason;
    for (let repeated = false; ; repeated = true) {
      try {
        await this.refresh(current);
        return { ok: true };
      } catch (error) {
        if (!(error instanceof ApiError)) {
          logger.warn(`Network error during update (reason: ${current}):`, failureForLog(error));
          return { ok: false, error };
        }
        if (error.status !== 401) {
          logger.warn(
            `API error during update (reason: ${current}, status: ${error.status}): ` +
              cutForLog(error.error),
          );
          return { ok: false, error };
        }
        // One new registration per refresh: a service that keeps refusing must not make
        // the device register again and again.
        if (repeated) {
          logger.warn(
            `Session refused again after a new registration (reason: ${current}); ` +
              "trying again with the next refresh",
          );
          return { ok: false, error };
        }
        this.root.toast.warn(this.root.i18n.t("common.sessionExpired"));
        // The new registration's token comes before the answer that names its account.
        this.refuseSession();
        current = `${current}/retry`;
      }
    }
  }

  private async refresh(reason: string): Promise<void> {
    if (!this.token) await this.registerDevice();
    const wireguard = wireguardOf(await this.root.getMetadata());
    const body = wireguard ? { reason, wireguard: { publicKey: wireguard.publicKey } } : { reason };
    const info = await this.request(apiInfosSchema, "/infos", body);
    await this.root.onInfoUpdate(info);
    logger.log(`Successful update with reason "${reason}"`);
  }

  // Account operations.

  async registerDevice(): Promise<void> {
    await this.root.vpn.ensureKeypair();
    const publicKey = this.root.vpn.settings.keypair?.publicKey;
    if (!publicKey) {
      logger.warn("Cannot register device: no WireGuard public key");
      return;
    }
    logger.info("Registering guest device...");
    const answer = await this.request(apiDeviceRegisterSchema, "/devices/register", {
      platform: this.getDevicePlatform(),
      publicKey,
      name: await this.getDeviceName(),
    });
    this.setToken(answer.token);
    logger.info("Guest device registered");
  }

  /** By e-mail and password, or by a login code sent as both. Answers the new token. */
  async login(email: string, password: string): Promise<string> {
    const answer = await this.request(apiLoginSchema, "/auth/login", { email, password });
    this.setToken(answer.token);
    await this.update("login");
    return answer.token;
  }

  async logout(): Promise<void> {
    await this.request(apiLogoutSchema, "/auth/logout", {});
    this.setToken(null);
    this.setUser(null);
    // The next key check fetches the public key again for the new guest's registration.
    await this.root.vpn.updateSettings({ keypair: null, reason: "userLogout" });
    await this.update("logout");
  }

  forgotPassword(email: string): Promise<{ message: string }> {
    return this.request(apiForgotPasswordSchema, "/forgot-password", { email });
  }

  async resetPassword(
    token: string,
    password: string,
  ): Promise<{ message: string; token?: string }> {
    const answer = await this.request(apiResetPasswordSchema, "/reset-password", {
      token,
      password,
    });
    if (answer.token) {
      this.setToken(answer.token);
      await this.update("reset-password");
    }
    return answer;
  }

  async changePassword(current: string, replacement: string): Promise<{ message: string }> {
    const answer = await this.request(apiChangePasswordSchema, "/change-password", {
      current_password: current,
      new_password: replacement,
    });
    await this.update("change-password");
    return answer;
  }

  /** Attaches an e-mail address and a password to the guest account of the current token. */
  async register(email: string, password: string): Promise<{ message: string }> {
    const answer = await this.request(apiRegisterSchema, "/auth/register", { email, password });
    await this.update("register");
    return answer;
  }

  // The device.

  getDevicePlatform(): DevicePlatform {
    const flags = computePlatformInfos();
    if (flags.isAndroid) return "android";
    if (flags.isIOS) return "ios";
    if (flags.isWindows) return "windows";
    if (flags.isMacOS) return "macos";
    return "linux";
  }

  /** The computer's host name, else "ZUVO " + the platform; cut to what the service takes. */
  async getDeviceName(): Promise<string> {
    let name = "";
    if (isShell()) {
      try {
        name = (await os.hostname()) ?? "";
      } catch {
        name = "";
      }
    }
    return cutDeviceName(name || `ZUVO ${this.getDevicePlatform()}`);
  }

  // The token in protected storage.

  /** The stored token; one left in plain local storage by an earlier version moves over. */
  private async readToken(): Promise<string> {
    if (!isShell()) return "";
    const legacy = AppStorage.getString(StorageKeys.userToken, "");
    if (legacy) {
      try {
        await secureStorage.set(TOKEN_SECRET_KEY, legacy);
        AppStorage.delete(StorageKeys.userToken);
      } catch (error) {
        logger.warn("Could not move the session token to protected storage:", errorText(error));
      }
      return legacy;
    }
    try {
      return (await secureStorage.get(TOKEN_SECRET_KEY)) ?? "";
    } catch (error) {
      logger.warn("Could not read the session token from protected storage:", errorText(error));
      return "";
    }
  }

  private async writeToken(token: string): Promise<void> {
    if (!isShell()) return;
    try {
      if (token) await secureStorage.set(TOKEN_SECRET_KEY, token);
      else await secureStorage.delete(TOKEN_SECRET_KEY);
    } catch (error) {
      logger.warn("Could not store the session token in protected storage:", errorText(error));
    }
  }
}
