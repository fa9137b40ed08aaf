import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import * as Clipboard from "expo-clipboard";
import { useFocusEffect, useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useCallback, type ReactNode } from "react";
import { ActivityIndicator, StyleSheet, View } from "react-native";

import { isPremium } from "@/account/premium";
import { HeaderSpacer } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { Divider } from "@/components/Divider";
import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { LoginPanel } from "@/screens/login/LoginPanel";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import type { ColorRole } from "@/theme/colors";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";
import { pageConsole } from "@/utils/Logger";
import { showAccount } from "@/utils/navigation";

import { SubscriptionCard } from "./SubscriptionCard";
import { useAccountAction } from "./useAccountAction";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <View style={styles.section}>
      <ThemedText fontFamily="semiBold" size="F16">
        {title}
      </ThemedText>
      {children}
    </View>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <View style={styles.row}>
      <ThemedText color="textSecondary">{label}</ThemedText>
      <View style={styles.rowValue}>{children}</View>
    </View>
  );
}

function ActionButton({
  label,
  icon,
  color = "textPrimary",
  busy = false,
  testID,
  onPress,
}: {
  label: string;
  icon: keyof typeof MaterialIcons.glyphMap;
  color?: ColorRole;
  busy?: boolean;
  testID: string;
  onPress: () => void;
}) {
  const { colors } = useTheme();
  return (
    <ThemedButton variant="secondary" testID={testID} disabled={busy} onPress={onPress}>
      <View style={styles.action}>
        {busy ? (
          <ActivityIndicator size="small" color={colors[color]} />
        ) : (
          <MaterialIcons name={icon} size={IconSize.X5} color={colors[color]} />
        )}
        <ThemedText fontFamily="medium" color={color}>
          {label}
        </ThemedText>
      </View>
    </ThemedButton>
  );
}

/** The account behind this device, its subscriptions and what can be done with it. */
export const AccountScreen = observer(function AccountScreen() {
  const { user, toast } = useRootStore();
  const { t } = useI18n();
  const { colors } = useTheme();
  const router = useRouter();
  const [refreshing, performRefresh] = useAccountAction();
  const [signingOut, performSignOut] = useAccountAction();

  useFocusEffect(
    useCallback(() => {
      void user.update("AccountScreen");
    }, [user]),
  );

  if (!user.isLoggedIn) {
    return (
      <Content scroll>
        <HeaderSpacer />
        <LoginPanel testID="screen-account" onSuccess={() => showAccount(router)} />
      </Content>
    );
  }

  const record = user.user;
  const guest = user.isDummyAccount;
  const premium = isPremium(record);
  const subscriptions = record?.subscriptions ?? [];

  const copyLoginCode = async (code: string) => {
    try {
      await Clipboard.setStringAsync(code);
      toast.success(t("account.loginCodeCopied"));
    } catch (error) {
      pageConsole.error("Failed to copy the login code:", error);
    }
  };

  const refresh = () =>
    performRefresh({
      fallbackKey: "common.serverUnavailable",
      run: async () => {
        const result = await user.update("manual-refresh");
        if (!result.ok) throw result.error;
      },
    });

  const signOut = () =>
    performSignOut({ fallbackKey: "common.serverUnavailable", run: () => user.logout() });

  return (
    <Content scroll testID="screen-account">
      <HeaderSpacer />
      <ThemedText fontFamily="bold" size="F24" style={styles.title}>
        {t("account.title")}
      </ThemedText>

      <Section title={t("account.accountInfo")}>
        {guest ? null : (
          <Row label={t("account.email")}>
            <ThemedText testID="account-email">
              {record?.email ?? t("account.notProvided")}
            </ThemedText>
          </Row>
        )}
        {!record?.email && record?.login ? (
          <Row label={t("account.loginCode")}>
            <ThemedText fontFamily="mono" testID="account-login-code">
              {record.login}
            </ThemedText>
            <ThemedButton
              variant="text"
              testID="account-copy-login-code"
              accessibilityLabel={t("account.loginCode")}
              onPress={() => void copyLoginCode(record.login!)}
            >
              <MaterialIcons name="content-copy" size={IconSize.X4} color={colors.textSecondary} />
            </ThemedButton>
          </Row>
        ) : null}
        <Row label={t("account.status")}>
          <ThemedText
            testID="account-status"
            fontFamily="semiBold"
            color={premium ? "primary" : "textPrimary"}
          >
            {t(premium ? "account.statusPremium" : "account.statusFree")}
          </ThemedText>
        </Row>
      </Section>

      <Divider />

      <Section title={t("account.subscriptions")}>
        {subscriptions.length === 0 ? (
          <ThemedText color="textTertiary">{t("account.noSubscriptions")}</ThemedText>
        ) : (
          subscriptions.map((subscription, index) => (
            <SubscriptionCard key={index} subscription={subscription} />
          ))
        )}
      </Section>

      <Divider />

      <Section title={t("account.quickActions")}>
        {guest ? (
          <ActionButton
            testID="account-add-email"
            icon="email"
            label={t("account.addEmailPassword")}
            onPress={() => router.push("/(tabs)/(account)/assign-email")}
          />
        ) : (
          <ActionButton
            testID="account-change-password"
            icon="vpn-key"
            label={t("account.changePassword")}
            onPress={() => router.push("/(tabs)/(account)/change-password")}
          />
        )}
        <ActionButton
          testID="account-refresh"
          icon="refresh"
          label={t("account.refreshData")}
          busy={refreshing}
          onPress={() => void refresh()}
        />
        <ActionButton
          testID="account-sign-out"
          icon="logout"
          color="textError"
          label={t("account.signOut")}
          busy={signingOut}
          onPress={() => void signOut()}
        />
      </Section>
    </Content>
  );
});

const styles = StyleSheet.create({
  title: { marginTop: Spacing.X8, marginBottom: Spacing.X8 },
  section: { gap: Spacing.X6 },
  row: {
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "space-between",
    gap: Spacing.X4,
    minHeight: IconSize.X10,
  },
  rowValue: { flexDirection: "row", alignItems: "center", gap: Spacing.X2 },
  action: { flexDirection: "row", alignItems: "center", gap: Spacing.X4, alignSelf: "stretch" },
});
