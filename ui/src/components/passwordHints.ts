// The hints under a new password and its confirmation, as a FormField takes them.
import { isPasswordValid, PASSWORD_MIN_LENGTH } from "@/account/validators";
import type { ColorRole } from "@/theme/colors";

export interface Hint {
  hint: string | null;
  hintColor: ColorRole;
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** Too short, or good; nothing while the field is empty. */
export function strengthHint(password: string, t: Translate): Hint {
  if (isPasswordValid(password))
    return { hint: t("changePassword.passwordStrengthGood"), hintColor: "textSuccess" };
  return {
    hint:
      password === ""
        ? null
        : t("validation.passwordMinLength", { minLength: PASSWORD_MIN_LENGTH }),
    hintColor: "textWarning",
  };
}

/** Whether the confirmation matches; nothing while it is empty. */
export function matchHint(
  password: string,
  confirm: string,
  t: Translate,
  keys: { match: string; noMatch: string },
): Hint {
  if (confirm === "") return { hint: null, hintColor: "textTertiary" };
  return password === confirm
    ? { hint: t(keys.match), hintColor: "textSuccess" }
    : { hint: t(keys.noMatch), hintColor: "textError" };
}
