import { Redirect, useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useState } from "react";
import { StyleSheet, View } from "react-native";

import { isEmail } from "@/account/validators";
import { Header } from "@/chrome/Header";
import { Bullets } from "@/components/Bullets";
import { Content } from "@/components/Content";
import { FormField } from "@/components/FormField";
import { InfoCard } from "@/components/InfoCard";
import { NewPasswordFields } from "@/components/NewPasswordFields";
import { SubmitButton } from "@/components/SubmitButton";
import { ThemedText } from "@/components/ThemedText";
import { ThemedTextInput } from "@/components/ThemedTextInput";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { Spacing } from "@/theme/scales";
import { useAccountAction } from "@/screens/account/useAccountAction";
import { ACCOUNT_HREF, goBackOr } from "@/utils/navigation";

import { assignEmailRequest, canAssignEmail } from "./rules";

/** Gives a guest account an e-mail address and a password. */
export const AssignEmailScreen = observer(function AssignEmailScreen() {
  const { user, toast } = useRootStore();
  const { t } = useI18n();
  const router = useRouter();
  const [guestAtOpen] = useState(() => user.isDummyAccount);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [submitting, perform] = useAccountAction();
  if (!guestAtOpen) return <Redirect href={ACCOUNT_HREF} />;

  const input = { email, password, confirm };
  const submit = () =>
    perform({
      fallbackKey: "assignEmail.errorFailed",
      log: "Assign email error:",
      run: async () => {
        if (!canAssignEmail(input)) return;
        const request = assignEmailRequest(input);
        await user.register(request.email, request.password);
        toast.success(t("assignEmail.success"));
        goBackOr(router, ACCOUNT_HREF);
      },
    });

  return (
    <>
      <Header title={t("assignEmail.title")} />
      <Content scroll testID="screen-assign-email">
        <View style={styles.form}>
          <ThemedText color="textSecondary" style={styles.description}>
            {t("assignEmail.description")}
          </ThemedText>
          <FormField
            label={t("assignEmail.emailLabel")}
            hint={email !== "" && !isEmail(email) ? t("assignEmail.emailInvalid") : null}
            hintColor="textError"
          >
            <ThemedTextInput
              testID="assign-email-email"
              value={email}
              onChangeText={setEmail}
              placeholder={t("assignEmail.emailPlaceholder")}
              keyboardType="email-address"
              autoCapitalize="none"
              autoCorrect={false}
              autoComplete="email"
            />
          </FormField>
          <NewPasswordFields
            password={password}
            confirm={confirm}
            onPassword={setPassword}
            onConfirm={setConfirm}
            keys={{
              label: "assignEmail.passwordLabel",
              placeholder: "assignEmail.passwordPlaceholder",
              confirmLabel: "assignEmail.confirmLabel",
              confirmPlaceholder: "assignEmail.confirmPlaceholder",
              match: "assignEmail.passwordsMatch",
              noMatch: "assignEmail.passwordsNoMatch",
            }}
            testID="assign-email"
          />
          <SubmitButton
            testID="assign-email-submit"
            label={t(submitting ? "assignEmail.addingEmail" : "assignEmail.addButton")}
            disabled={!canAssignEmail(input) || submitting}
            onPress={() => void submit()}
          />
          <InfoCard title={t("assignEmail.whatHappensTitle")}>
            <Bullets
              items={[
                t("assignEmail.whatHappensLogin"),
                t("assignEmail.whatHappensCode"),
                t("assignEmail.whatHappensRecovery"),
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
  description: { marginTop: Spacing.X4 },
});
