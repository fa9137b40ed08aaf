import { observer } from "mobx-react-lite";
import { StyleSheet, View } from "react-native";

import { FadeSlide } from "@/components/FadeSlide";
import { SubmitButton } from "@/components/SubmitButton";
import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { ThemedTextInput } from "@/components/ThemedTextInput";
import { useI18n } from "@/stores/hooks";
import { Spacing } from "@/theme/scales";

import type { LoginFormHandle } from "./useLoginForm";

/** The identifier field, and for an e-mail address the password, sign-in and reset controls. */
export const LoginFormFields = observer(function LoginFormFields({
  form,
  handleLogin,
  handleForgotPassword,
  passwordRef,
}: LoginFormHandle) {
  const { t } = useI18n();
  return (
    <View style={styles.fields}>
      <ThemedTextInput
        testID="login-identifier"
        value={form.email}
        onChangeText={(text) => form.setEmail(text)}
        placeholder={t("login.inputPlaceholder")}
        autoCapitalize="none"
        autoCorrect={false}
        autoComplete="username"
        keyboardType={form.loginCodeValid ? "numeric" : "email-address"}
        autoFocus
        readOnly={form.isLoggingIn}
        onSubmitEditing={() => (form.needsPassword ? passwordRef.current?.focus() : handleLogin())}
      />
      <FadeSlide visible={form.needsPassword}>
        <ThemedTextInput
          ref={passwordRef}
          testID="login-password"
          value={form.password}
          onChangeText={(text) => form.setPassword(text)}
          placeholder={t("login.password")}
          secureTextEntry
          autoCapitalize="none"
          autoComplete="current-password"
          onSubmitEditing={handleLogin}
        />
      </FadeSlide>
      <FadeSlide visible={form.showLoginButton} delay={50}>
        <SubmitButton
          testID="login-submit"
          label={t(form.isLoggingIn ? "login.signingIn" : "login.signIn")}
          disabled={!form.canSubmit || form.isLoggingIn}
          onPress={handleLogin}
        />
      </FadeSlide>
      <FadeSlide visible={form.needsPassword} delay={100}>
        <ThemedButton
          variant="text"
          testID="login-forgot-password"
          disabled={form.isSendingReset || form.resetSent}
          onPress={handleForgotPassword}
        >
          <ThemedText size="F12" color="textSecondary">
            {form.forgotPasswordText}
          </ThemedText>
        </ThemedButton>
      </FadeSlide>
    </View>
  );
});

const styles = StyleSheet.create({
  fields: { gap: Spacing.X6 },
});
