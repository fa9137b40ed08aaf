import { hasOuterBlanks, isBlank, PASSWORD_MIN_LENGTH } from "@/account/validators";

export interface ChangePasswordInput {
  current: string;
  next: string;
  confirm: string;
}

export interface Problem {
  key: string;
  options?: Record<string, unknown>;
}

export function canSubmitChangePassword({ current, next, confirm }: ChangePasswordInput): boolean {
  return !isBlank(current) && !isBlank(next) && !isBlank(confirm);
}

/** The first rule the input breaks, in the order the user is told; null when none. */
export function changePasswordProblem({
  current,
  next,
  confirm,
}: ChangePasswordInput): Problem | null {
  if (isBlank(current)) return { key: "changePassword.errorCurrentRequired" };
  if (isBlank(next)) return { key: "changePassword.errorNewRequired" };
  if (next.length < PASSWORD_MIN_LENGTH)
    return { key: "validation.passwordMinLength", options: { minLength: PASSWORD_MIN_LENGTH } };
  if (hasOuterBlanks(next)) return { key: "validation.passwordOuterBlanks" };
  if (confirm !== next) return { key: "changePassword.errorNoMatch" };
  if (next === current) return { key: "changePassword.errorSamePassword" };
  return null;
}
