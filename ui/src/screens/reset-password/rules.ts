import { isPasswordValid, PASSWORD_MIN_LENGTH } from "@/account/validators";

export interface ResetPasswordInput {
  token: string;
  password: string;
  confirm: string;
}

export function canResetPassword({ token, password, confirm }: ResetPasswordInput): boolean {
  return token.trim() !== "" && isPasswordValid(password) && password === confirm;
}

/** The errors shown under the two password fields while they are filled in. */
export function resetPasswordErrors({ password, confirm }: ResetPasswordInput) {
  return {
    password:
      password !== "" && password.length < PASSWORD_MIN_LENGTH
        ? "resetPassword.passwordTooShort"
        : null,
    confirm: confirm !== "" && confirm !== password ? "resetPassword.passwordsNoMatch" : null,
  };
}
