import { Redirect, useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useState } from "react";
import { StyleSheet, View } from "react-native";

import { Header } from "@/chrome/Header";
import { Bullets } from "@/components/Bullets";
import { Content } from "@/components/Content";
import { FormField } from "@/components/FormField";
import { InfoCard } from "@/components/InfoCard";
import { matchHint, strengthHint } from "@/components/passwordHints";
import { PasswordInput } from "@/components/PasswordInput";
import { SubmitButton } from "@/components/SubmitButton";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { Spacing } from "@/theme/scales";
import { failureText, showAccount } from "@/utils/navigation";

import { canSubmitChangePassword, changePasswordProblem } from "./rules";

/** Replaces the signed-in account's password. */
export const ChangePasswordScreen = observer(function ChangePasswordScreen() {
  const { user, toast } = useRootStore();
  const { t } = useI18n();
  const router = useRouter();
  const [signedInAtOpen] = useState(() => user.isLoggedIn);
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [submitting, setSubmitting] = useState(false);
  if (!signedInAtOpen) return <Redirect href="/(tabs)/(home)" />;

  const input = { current, next, confirm };
  const submit = async () => {
    if (!canSubmitChangePassword(input) || submitting) return;
    const problem = changePasswordProblem(input);
    if (problem) {
      toast.error(t(problem.key, problem.options));
      return;
    }
    setSubmitting(true);
    try {
      await user.changePassword(current, next);
      toast.success(t("changePassword.success"));
      showAccount(router);
    } catch (error) {
      console.error("Change password error:", error);
      toast.error(failureText(error, t("changePassword.errorFailed")));
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <>
      <Header title={t("changePassword.title")} />
      <Content scroll testID="screen-change-password">
        <View style={styles.form}>
          <FormField label={t("changePassword.currentPassword")}>
            <PasswordInput
              testID="change-password-current"
              value={current}
              onChangeText={setCurrent}
              placeholder={t("changePassword.currentPasswordPlaceholder")}
              autoComplete="current-password"
            />
          </FormField>
          <FormField label={t("changePassword.newPassword")} {...strengthHint(next, t)}>
            <PasswordInput
              testID="change-password-new"
              value={next}
              onChangeText={setNext}
              placeholder={t("changePassword.newPasswordPlaceholder")}
              autoComplete="new-password"
            />
          </FormField>
          <FormField
            label={t("changePassword.confirmNewPassword")}
            {...matchHint(next, confirm, t, {
              match: "changePassword.passwordsMatch",
              noMatch: "changePassword.passwordsNoMatch",
            })}
          >
            <PasswordInput
              testID="change-password-confirm"
              value={confirm}
              onChangeText={setConfirm}
              placeholder={t("changePassword.confirmPasswordPlaceholder")}
              autoComplete="new-password"
            />
          </FormField>
          <SubmitButton
            testID="change-password-submit"
            label={t(
              submitting ? "changePassword.changingPassword" : "changePassword.changeButton",
            )}
            disabled={!canSubmitChangePassword(input) || submitting}
            onPress={() => void submit()}
          />
          <InfoCard title={t("changePassword.requirementsTitle")}>
            <Bullets
              items={[
                t("changePassword.requirementMinLength"),
                t("changePassword.requirementDifferent"),
                t("changePassword.requirementLogout"),
              ]}
            />
          </InfoCard>
        </View>
      </Content>
    </>
  );
});

const styles = StyleSheet.create({
  form: { gap: Spacing.X8 },
});
