import { hasOuterBlanks, isPasswordValid, PASSWORD_MIN_LENGTH } from "@/account/validators";

export interface ResetPasswordInput {
  token: string;
  password: string;
  confirm: string;
}

export function canResetPassword({ token, password, confirm }: ResetPasswordInput): boolean {
  return (
    token.trim() !== "" &&
    isPasswordValid(password) &&
    !hasOuterBlanks(password) &&
    password === confirm
  );
}

function passwordError(password: string): string | null {
  if (password === "") return null;
  if (password.length < PASSWORD_MIN_LENGTH) return "resetPassword.passwordTooShort";
  return hasOuterBlanks(password) ? "validation.passwordOuterBlanks" : null;
}

/** The errors shown under the two password fields while they are filled in. */
export function resetPasswordErrors({ password, confirm }: ResetPasswordInput) {
  return {
    password: passwordError(password),
    confirm: confirm !== "" && confirm !== password ? "resetPassword.passwordsNoMatch" : null,
  };
}
