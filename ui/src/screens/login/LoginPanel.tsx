import { observer } from "mobx-react-lite";
import { StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { Spacing } from "@/theme/scales";

import { LoginFormFields } from "./LoginFormFields";
import { useLoginForm } from "./useLoginForm";

/** The sign-in titles above the form; every sign-in screen shows this. */
export const LoginPanel = observer(function LoginPanel({
  onSuccess,
  testID,
}: {
  onSuccess: () => void;
  testID: string;
}) {
  const { t } = useI18n();
  const login = useLoginForm(onSuccess);
  return (
    <View style={styles.panel} testID={testID}>
      <View style={styles.titles}>
        <ThemedText fontFamily="bold" size="F24">
          {t("login.welcomeBack")}
        </ThemedText>
        <ThemedText color="textSecondary">{t("login.signInToAccount")}</ThemedText>
      </View>
      <LoginFormFields {...login} />
    </View>
  );
});

const styles = StyleSheet.create({
  panel: { gap: Spacing.X12, paddingTop: Spacing.X12 },
  titles: { gap: Spacing.X3 },
});
