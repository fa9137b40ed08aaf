import { observer } from "mobx-react-lite";

import { hasOuterBlanks, isPasswordValid, PASSWORD_MIN_LENGTH } from "@/account/validators";
import { useI18n } from "@/stores/hooks";
import type { ColorRole } from "@/theme/colors";

import { PasswordField } from "./PasswordField";

export interface NewPasswordFieldsProps {
  password: string;
  confirm: string;
  onPassword(text: string): void;
  onConfirm(text: string): void;
  /** Translation keys of the two labels and placeholders and of the two match hints. */
  keys: {
    label: string;
    placeholder: string;
    confirmLabel: string;
    confirmPlaceholder: string;
    match: string;
    noMatch: string;
  };
  /** Test ids "<testID>-new" and "<testID>-confirm" of the two fields. */
  testID: string;
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** The hint under a new password: too short, blanks at its ends, or good; none while empty. */
function strengthHint(password: string, t: Translate): { text: string; color: ColorRole } | null {
  if (password === "") return null;
  if (!isPasswordValid(password)) {
    const text = t("validation.passwordMinLength", { minLength: PASSWORD_MIN_LENGTH });
    return { text, color: "textWarning" };
  }
  if (hasOuterBlanks(password))
    return { text: t("validation.passwordOuterBlanks"), color: "textError" };
  return { text: t("changePassword.passwordStrengthGood"), color: "textSuccess" };
}

/**
 * A new password and its confirmation, hinting whether the password is long enough and
 * free of outer blanks and whether the two match; an empty field has no hint.
 */
export const NewPasswordFields = observer(function NewPasswordFields({
  password,
  confirm,
  onPassword,
  onConfirm,
  keys,
  testID,
}: NewPasswordFieldsProps) {
  const { t } = useI18n();
  const strength = strengthHint(password, t);
  const match = password === confirm;
  return (
    <>
      <PasswordField
        label={t(keys.label)}
        hint={strength?.text}
        hintColor={strength?.color}
        testID={`${testID}-new`}
        value={password}
        onChangeText={onPassword}
        placeholder={t(keys.placeholder)}
        autoComplete="new-password"
      />
      <PasswordField
        label={t(keys.confirmLabel)}
        hint={confirm === "" ? null : t(match ? keys.match : keys.noMatch)}
        hintColor={match ? "textSuccess" : "textError"}
        testID={`${testID}-confirm`}
        value={confirm}
        onChangeText={onConfirm}
        placeholder={t(keys.confirmPlaceholder)}
        autoComplete="new-password"
      />
    </>
  );
});
