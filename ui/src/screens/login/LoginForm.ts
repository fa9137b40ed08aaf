// The sign-in form's state and rules: an e-mail address with a password, or a
// guest account's login code, which signs in by itself once typed.
import { action, computed, makeObservable, observable, runInAction } from "mobx";

import { failureText } from "@/account/failureText";
import { isBlank, isEmail, isLoginCode } from "@/account/validators";
import type { ToastType } from "@/components/toast/ToastQueue";

export interface LoginFormDeps {
  user: {
    login(email: string, password: string): Promise<unknown>;
    forgotPassword(email: string): Promise<unknown>;
  };
  toast: {
    show(type: ToastType, text: string, title?: string): void;
    success(text: string): void;
    error(text: string): void;
  };
  t(key: string): string;
}

export class LoginForm {
  email = "";
  password = "";
  isLoggingIn = false;
  isSendingReset = false;
  resetSent = false;
  error: string | null = null;
  /** A typed login code signs in once; editing it into something else arms it again. */
  private codeArmed = true;

  /** How many sign-ins went through; the screen moves on when it grows. */
  signIns = 0;
  constructor(private readonly deps: LoginFormDeps) {
    makeObservable(this, {
      email: observable,
      password: observable,
      isLoggingIn: observable,
      isSendingReset: observable,
      resetSent: observable,
      error: observable,
      signIns: observable,
      loginCodeValid: computed,
      emailValid: computed,
      canSubmit: computed,
      showLoginButton: computed,
      needsPassword: computed,
      forgotPasswordText: computed,
      setEmail: action,
      setPassword: action,
      login: action,
      handleForgotPassword: action,
    });
  }

  get loginCodeValid(): boolean {
    return isLoginCode(this.email);
  }

  get emailValid(): boolean {
    return isEmail(this.email);
  }

  get showLoginButton(): boolean {
    return this.emailValid && !isBlank(this.password);
  }

  get canSubmit(): boolean {
    return this.showLoginButton || this.loginCodeValid;
  }

  get needsPassword(): boolean {
    return this.emailValid && !this.loginCodeValid;
  }

  get forgotPasswordText(): string {
    if (this.isSendingReset) return this.deps.t("login.forgotPasswordSending");
    if (this.resetSent) return this.deps.t("login.forgotPasswordSent");
    return this.deps.t("login.forgotPassword");
  }

  setEmail(text: string): void {
    this.email = text;
    this.error = null;
    this.resetSent = false;
    if (!this.loginCodeValid) {
      this.codeArmed = true;
    } else if (this.codeArmed) {
      this.codeArmed = false;
      void this.login();
    }
  }

  setPassword(text: string): void {
    this.password = text;
    this.error = null;
  }

  /** Signs in with what the form holds; does nothing while a sign-in runs. */
  async login(): Promise<void> {
    if (!this.canSubmit || this.isLoggingIn) return;
    this.isLoggingIn = true;
    this.error = null;
    const identifier = this.email.trim();
    const password = this.loginCodeValid ? identifier : this.password.trim();
    try {
      await this.deps.user.login(identifier, password);
      runInAction(() => {
        this.signIns += 1;
      });
    } catch (error) {
      this.deps.toast.show(
        "error",
        failureText(error, this.deps.t, "login.loginFailedMessage"),
        this.deps.t("login.loginFailed"),
      );
    } finally {
      runInAction(() => {
        this.isLoggingIn = false;
      });
    }
  }

  async handleForgotPassword(): Promise<void> {
    if (!this.emailValid || this.isSendingReset || this.resetSent) return;
    this.isSendingReset = true;
    try {
      await this.deps.user.forgotPassword(this.email.trim());
      runInAction(() => {
        this.resetSent = true;
        this.isSendingReset = false;
      });
      this.deps.toast.success(this.deps.t("login.forgotPasswordSuccess"));
    } catch (error) {
      const text = failureText(error, this.deps.t, "login.forgotPasswordError");
      this.deps.toast.error(text);
      runInAction(() => {
        this.isSendingReset = false;
        this.error = text;
      });
    }
  }
}
