import { observer } from "mobx-react-lite";

import { isPasswordValid, PASSWORD_MIN_LENGTH } from "@/account/validators";
import { useI18n } from "@/stores/hooks";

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

/**
 * A new password and its confirmation, hinting whether the password is long enough and
 * whether the two match; an empty field has no hint.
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
  const long = isPasswordValid(password);
  let strength: string | null = null;
  if (long) strength = t("changePassword.passwordStrengthGood");
  else if (password !== "")
    strength = t("validation.passwordMinLength", { minLength: PASSWORD_MIN_LENGTH });
  const match = password === confirm;
  return (
    <>
      <PasswordField
        label={t(keys.label)}
        hint={strength}
        hintColor={long ? "textSuccess" : "textWarning"}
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
