import { Redirect, useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useState } from "react";
import { StyleSheet, View } from "react-native";

import { Header } from "@/chrome/Header";
import { Bullets } from "@/components/Bullets";
import { Content } from "@/components/Content";
import { InfoCard } from "@/components/InfoCard";
import { NewPasswordFields } from "@/components/NewPasswordFields";
import { PasswordField } from "@/components/PasswordField";
import { SubmitButton } from "@/components/SubmitButton";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { Spacing } from "@/theme/scales";
import { useAccountAction } from "@/screens/account/useAccountAction";
import { showAccount } from "@/utils/navigation";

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
  const [submitting, perform] = useAccountAction();
  if (!signedInAtOpen) return <Redirect href="/(tabs)/(home)" />;

  const input = { current, next, confirm };
  const submit = () =>
    perform({
      fallbackKey: "changePassword.errorFailed",
      log: "Change password error:",
      run: async () => {
        if (!canSubmitChangePassword(input)) return;
        const problem = changePasswordProblem(input);
        if (problem) {
          toast.error(t(problem.key, problem.options));
          return;
        }
        await user.changePassword(current, next);
        toast.success(t("changePassword.success"));
        showAccount(router);
      },
    });

  return (
    <>
      <Header title={t("changePassword.title")} />
      <Content scroll testID="screen-change-password">
        <View style={styles.form}>
          <PasswordField
            label={t("changePassword.currentPassword")}
            testID="change-password-current"
            value={current}
            onChangeText={setCurrent}
            placeholder={t("changePassword.currentPasswordPlaceholder")}
            autoComplete="current-password"
          />
          <NewPasswordFields
            password={next}
            confirm={confirm}
            onPassword={setNext}
            onConfirm={setConfirm}
            keys={{
              label: "changePassword.newPassword",
              placeholder: "changePassword.newPasswordPlaceholder",
              confirmLabel: "changePassword.confirmNewPassword",
              confirmPlaceholder: "changePassword.confirmPasswordPlaceholder",
              match: "changePassword.passwordsMatch",
              noMatch: "changePassword.passwordsNoMatch",
            }}
            testID="change-password"
          />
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
