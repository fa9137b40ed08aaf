import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useLocalSearchParams, useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { StyleSheet, View } from "react-native";

import { Header } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { FormField } from "@/components/FormField";
import { PasswordField } from "@/components/PasswordField";
import { SubmitButton } from "@/components/SubmitButton";
import { ThemedText } from "@/components/ThemedText";
import { ThemedTextInput } from "@/components/ThemedTextInput";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { useAccountAction } from "@/screens/account/useAccountAction";
import { showAccount } from "@/utils/navigation";

import { canResetPassword, resetPasswordErrors } from "./rules";

/** Sets a new password with the reset token from the e-mail, given in the address or typed. */
export const ResetPasswordScreen = observer(function ResetPasswordScreen() {
  const { user, toast } = useRootStore();
  const { t } = useI18n();
  const { colors } = useTheme();
  const router = useRouter();
  const params = useLocalSearchParams<{ token?: string | string[] }>();
  const given = typeof params.token === "string" ? params.token : null;
  const [typed, setTyped] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [submitting, perform] = useAccountAction();
  const signedIn = user.isLoggedIn;
  // A reset whose answer carries a session token signs in, which lands here too.
  useEffect(() => {
    if (signedIn) showAccount(router);
  }, [signedIn, router]);
  if (signedIn) return null;

  const input = { token: given ?? typed.trim(), password, confirm };
  const errors = resetPasswordErrors(input);
  const submit = () =>
    perform({
      fallbackKey: "resetPassword.errorFailed",
      titleKey: "common.error",
      run: async () => {
        if (!canResetPassword(input)) return;
        const answer = await user.resetPassword(input.token, password);
        toast.show("success", t("resetPassword.success"), t("common.success"));
        if (!answer.token) router.replace("/(tabs)/(home)");
      },
    });

  return (
    <>
      <Header title={t("resetPassword.title")} />
      <Content scroll testID="screen-reset-password">
        <View style={styles.form}>
          <View style={styles.heading}>
            <MaterialIcons name="lock-reset" size={IconSize.X16} color={colors.primary} />
            <ThemedText fontFamily="bold" size="F20">
              {t("resetPassword.createNew")}
            </ThemedText>
            <ThemedText color="textSecondary" style={styles.centred}>
              {t("resetPassword.description")}
            </ThemedText>
          </View>
          {given === null ? (
            <FormField label={t("resetPassword.resetTokenLabel")}>
              <ThemedTextInput
                testID="reset-password-token"
                value={typed}
                onChangeText={setTyped}
                placeholder={t("resetPassword.resetTokenPlaceholder")}
                autoCapitalize="none"
                autoCorrect={false}
              />
            </FormField>
          ) : null}
          <PasswordField
            label={t("resetPassword.newPasswordLabel")}
            hint={errors.password && t(errors.password)}
            hintColor="textError"
            testID="reset-password-new"
            value={password}
            onChangeText={setPassword}
            placeholder={t("resetPassword.newPasswordPlaceholder")}
            autoComplete="new-password"
          />
          <PasswordField
            label={t("resetPassword.confirmLabel")}
            hint={errors.confirm && t(errors.confirm)}
            hintColor="textError"
            testID="reset-password-confirm"
            value={confirm}
            onChangeText={setConfirm}
            placeholder={t("resetPassword.confirmPlaceholder")}
            autoComplete="new-password"
          />
          <SubmitButton
            testID="reset-password-submit"
            label={t(submitting ? "resetPassword.resetting" : "resetPassword.resetButton")}
            disabled={!canResetPassword(input) || submitting}
            onPress={() => void submit()}
          />
        </View>
      </Content>
    </>
  );
});

const styles = StyleSheet.create({
  form: { gap: Spacing.X8 },
  heading: { alignItems: "center", gap: Spacing.X4, marginTop: Spacing.X8 },
  centred: { textAlign: "center" },
});
